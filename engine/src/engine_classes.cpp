#include "engine/engine_classes.h"

#include "engine/registry.h"
#include "engine/ui.h"

namespace lifesim {

void register_engine_classes() {
    auto& r = Registry::get();
    r.add<Text>("Text", &Text::describe);
    r.add<Image>("Image", &Image::describe);
    r.add<Button>("Button", &Button::describe);
}

}  // namespace lifesim
