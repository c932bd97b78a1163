// Lookups the activities make on the scene objects their fields name. Each returns the component or
// raises MissingReference (naming the field) when the object or the component is missing, so the
// operation that needed it ends and the engine logs it.
#pragma once

#include "engine/animator.h"
#include "engine/game_object.h"
#include "engine/handle.h"

#include <vector>

namespace lifesim {

template <class T>
T& component_on(const Ref<GameObject>& holder, const char* what) {
    Ref<T> found{what};
    found = holder->get_component<T>();
    return found.get();
}

// Entry `i` of a reference list; a list too short for it counts as a missing reference named `what`
// (for instance "forcePT.btns[3]").
template <class T>
T& entry(const std::vector<Ref<T>>& list, size_t i, const char* what) {
    if (i >= list.size()) throw_missing_reference(what, false);
    return list[i].get();
}

inline Animator& animator_on(const Ref<GameObject>& holder, const char* what) {
    return component_on<Animator>(holder, what);
}

}  // namespace lifesim
