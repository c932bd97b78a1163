// Lookups the activities make on the scene objects their fields name. Each returns the component or
// raises MissingReference (naming the field) when the object or the component is missing, so the
// operation that needed it ends and the engine logs it.
#pragma once

#include "engine/animator.h"
#include "engine/game_object.h"
#include "engine/handle.h"

namespace lifesim {

template <class T>
T& component_on(const Ref<GameObject>& holder, const char* what) {
    Ref<T> found{what};
    found = holder->get_component<T>();
    return found.get();
}

inline Animator& animator_on(const Ref<GameObject>& holder, const char* what) {
    return component_on<Animator>(holder, what);
}

}  // namespace lifesim
