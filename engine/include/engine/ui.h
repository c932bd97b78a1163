// User-interface widgets as components (the data model that scenes fill and the front end draws).
#pragma once

#include <string>

#include "engine/behaviour.h"
#include "engine/event.h"
#include "engine/math.h"

namespace lifesim {

// A text label.
class Text : public Behaviour {
public:
    std::string text;
    int32_t fontSize = 14;
    Color color{0.2f, 0.2f, 0.2f, 1};
    static void describe(ClassBuilder<Text>& c);
};

// An image; `fillAmount` is kept within 0..1.
class Image : public Behaviour {
public:
    std::string sprite;
    Color color{1, 1, 1, 1};
    float fill_amount() const { return clamp01(fillAmount); }
    void set_fill_amount(float v) { fillAmount = clamp01(v); }
    static void describe(ClassBuilder<Image>& c);

    float fillAmount = 1;  // read through fill_amount(), which clamps
};

// A button. A click reaches onClick only while the button's object is active in the hierarchy
// and the button is interactable (and enabled).
class Button : public Behaviour {
public:
    bool interactable = true;
    Event onClick;
    // Returns whether the click was delivered.
    bool click();
    static void describe(ClassBuilder<Button>& c);
};

}  // namespace lifesim
