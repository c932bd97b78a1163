/*
 * Covers the screen with an image whose opacity follows a queue of timed fades. Requests and frame
 * updates take the same path: advance() works out alpha_ from the game clock, then apply() copies
 * it to the image and canvas. begun_ and from_ hold the start time and start opacity of the fade
 * at head_.
 */
#include "engine/screen_fader.h"

#include "engine/engine.h"
#include "engine/log.h"
#include "engine/ui.h"

namespace lifesim {

// Adds only the components the object lacks, so those set up in a scene or template are kept.
// Applying at once makes initialCover count before the first update.
void ScreenFader::awake() {
    GameObject& o = game_object();
    if (!o.get_component<RectTransform>()) o.add_component<RectTransform>().stretch_to_parent();
    Canvas* canvas = o.get_component<Canvas>().try_get();
    if (!canvas) canvas = &o.add_component<Canvas>();
    // Its own layer even when placed under another canvas, always on top.
    canvas->overrideSorting = true;
    canvas->sortingOrder = sortingOrder;
    Image* image = o.get_component<Image>().try_get();
    if (!image) image = &o.add_component<Image>();
    if (image->sprite.empty()) image->set_sprite("white");
    canvas_ = canvas;
    image_ = image;
    alpha_ = clamp01(initialCover);
    apply();
}

// In and out refer to the cover, not the picture: fade_in ends at 1, fully covered, and fade_out
// at 0.
void ScreenFader::fade_in(float seconds) { enqueue(1, seconds); }
void ScreenFader::fade_out(float seconds) { enqueue(0, seconds); }

void ScreenFader::enqueue(float target, float seconds) {
    const double now = game_time().time;
    // An idle fader starts its clock now, from the opacity it has. A busy one just appends, and
    // the new fade starts when its turn comes.
    if (head_ == queue_.size()) {
        queue_.clear();
        head_ = 0;
        begun_ = now;
        from_ = alpha_;
    }
    queue_.push_back({target, seconds});
    advance(now);  // an instant request on an idle fader takes effect at once
    apply();
}

void ScreenFader::update() {
    advance(game_time().time);
    apply();
}

// Each request begins exactly when the one before it ended (not at the frame that noticed), so a
// chain of fades keeps its total length whatever the frame rate.
void ScreenFader::advance(double now) {
    while (head_ < queue_.size()) {
        const Request& r = queue_[head_];
        const double end = begun_ + double(r.seconds);
        // A duration of zero or less skips the division, jumps to its target and uses up no time.
        if (r.seconds > 0 && now < end) {
            // With one-second fades to 1 and then 0 queued at time 10 from opacity 0, a frame at
            // 11.25 finishes the first, moves begun_ to 11 and gives 1 + (0 - 1) * 0.25 = 0.75.
            alpha_ = from_ + (r.target - from_) * float((now - begun_) / double(r.seconds));
            return;
        }
        alpha_ = from_ = r.target;
        if (r.seconds > 0) begun_ = end;
        ++head_;
    }
    queue_.clear();
    head_ = 0;
}

void ScreenFader::apply() {
    // The colour's own alpha caps the cover: 0.8 at half fade gives 0.4.
    if (Image* image = image_.try_get()) image->color = {fadeColor.r, fadeColor.g, fadeColor.b, fadeColor.a * alpha_};
    if (Canvas* canvas = canvas_.try_get()) {
        // At zero cover the canvas is disabled rather than left on with an invisible image.
        const bool covering = alpha_ > 0;
        if (canvas->enabled() != covering) canvas->set_enabled(covering);
    }
}

// The result can be empty, if the template can't be instantiated or its root lacks the component,
// so callers must check it.
Ref<ScreenFader> ScreenFader::find_or_create() {
    if (auto f = world().find_object_of_type<ScreenFader>()) return f;
    GameObject* o = engine().scenes().instantiate_template("ScreenFader", Vec3{}, Quat{}, nullptr);
    if (!o) return {};
    auto f = o->get_component<ScreenFader>();
    if (!f) log::error("The template \"ScreenFader\" has no ScreenFader component on its root object");
    return f;
}

void ScreenFader::describe(ClassBuilder<ScreenFader>& c) {
    c.field("fadeColor", &ScreenFader::fadeColor)
        .field("initialCover", &ScreenFader::initialCover)
        .field("sortingOrder", &ScreenFader::sortingOrder)
        .op("fade_in", &ScreenFader::fade_in)
        .op("fade_out", &ScreenFader::fade_out);
}

}  // namespace lifesim
