// The screen fader: a full-screen layer of one colour drawn over everything else.
//
// fade_in(s) covers the screen (alpha to 1) over s seconds; fade_out(s) uncovers it (alpha to 0).
// Requests queue and run one after the other, each from the alpha at the moment it begins to its
// target over its full duration (s <= 0 jumps at once). They run on scaled game time: each begins
// exactly when the previous one ended, and a time scale of 0 freezes them. The alpha is worked out in
// the fader's update, so an inactive fader holds still and catches up once it is active again. While
// the alpha is 0 the layer is off and lets clicks through; otherwise it takes them.
//
// The fader's object carries a RectTransform stretched over the screen, a Canvas (its own layer,
// `sortingOrder` on top) and an Image tinted with `fadeColor` × alpha; awake() adds the ones that are
// missing.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/behaviour.h"
#include "engine/handle.h"
#include "engine/math.h"

namespace lifesim {

class Canvas;
class Image;

class ScreenFader : public Behaviour {
public:
    Color fadeColor{0, 0, 0, 1};
    float initialCover = 0;  // alpha when the fader wakes, 0..1
    int32_t sortingOrder = 32767;

    void fade_in(float seconds);
    void fade_out(float seconds);
    // 0 (clear) .. 1 (covered), as of the last update.
    float alpha() const { return alpha_; }
    bool is_fading() const { return head_ < queue_.size(); }
    // Requests not finished yet, the running one included.
    size_t pending() const { return queue_.size() - head_; }

    // The first fader on an active object of the current scene, else a new instance of the template
    // "ScreenFader" (scenes/templates/ScreenFader.json) at the scene root. Empty (logged) when the
    // template cannot be built.
    static Ref<ScreenFader> find_or_create();

    void awake() override;
    void update() override;
    static void describe(ClassBuilder<ScreenFader>& c);

private:
    struct Request {
        float target;
        float seconds;
    };
    void enqueue(float target, float seconds);
    void advance(double now);
    void apply();

    std::vector<Request> queue_;
    size_t head_ = 0;
    double begun_ = 0;      // scaled time at which queue_[head_] began
    float from_ = 0;        // alpha when queue_[head_] began
    float alpha_ = 0;
    Ref<Image> image_;
    Ref<Canvas> canvas_;
};

}  // namespace lifesim
