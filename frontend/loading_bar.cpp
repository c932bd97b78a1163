#include "frontend/loading_bar.h"

#include <memory>
#include <string>

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/text_form.h"

#include "core/scene_names.h"

namespace lifesim {

namespace {
// The bar is full once a third of the load is done.
constexpr float kFillPerProgress = 3;
}  // namespace

void LoadingBarScript::start() { start_sequence(LoadScene()); }

void LoadingBarScript::LoadButton() { start_sequence(LoadScene()); }

Sequence LoadingBarScript::LoadScene() {
    co_await next_frame();  // the screen is drawn once before the load starts
    std::shared_ptr<AsyncLoad> load = engine().scenes().load_async(kLevelScene);
    log::info("Pro :" + float_text(load->progress()));
    while (!load->is_done()) {
        loadingbar->set_fill_amount(kFillPerProgress * load->progress());
        co_await next_frame();
    }
}

void LoadingBarScript::describe(ClassBuilder<LoadingBarScript>& c) {
    c.field("m_Text", &LoadingBarScript::m_Text).field("loadingbar", &LoadingBarScript::loadingbar);
}

}  // namespace lifesim
