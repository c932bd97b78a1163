// The player's settings that shape a level: road traffic on or off, its density, and extra scene
// detail. The settings panel stores them; the level applies them once when it starts. Also the
// control display: the instructions for the chosen vehicle control mode, and hiding the controls.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/behaviour.h"
#include "engine/game_object.h"
#include "engine/ui_layout.h"

namespace lifesim {

// Preference keys of the settings.
inline constexpr const char* kTrafficKey = "traffic";  // 1 on, 0 off
inline constexpr const char* kDensityKey = "lh";       // 0 low, 1 high, 2 medium
inline constexpr const char* kDetailKey = "dt";        // 1 on, 0 off

inline constexpr int32_t kLowDensity = 0, kHighDensity = 1, kMediumDensity = 2;

// The settings panel. It starts from the stored choices and shows them (o/f, deton/detoff).
class trafficonoff : public Behaviour {
public:
    int32_t trafficonofff = 0;     // mirror of "traffic"
    int32_t lowhigh = 0;           // mirror of "lh"
    int32_t details = 0;           // mirror of "dt"
    Ref<GameObject> o;             // shown while traffic is off
    Ref<GameObject> f;             // shown while traffic is on
    Ref<GameObject> t;             // the traffic choice panel
    Ref<GameObject> lowhighpopup;  // the density choice popup
    Ref<GameObject> deton;         // shown while detail is off
    Ref<GameObject> detoff;        // shown while detail is on
    static inline Ref<trafficonoff> insatnce{"trafficonoff.insatnce"};

    void trafic();
    void traficon();
    void traficoff();
    void lowtrafic();
    void hightrafic();
    void traficmedium();
    void detailon();
    void detailoff();

    void start() override;
    static void describe(ClassBuilder<trafficonoff>& c);

private:
    void set_density(int32_t density);
};

// Applies the traffic and detail settings to the level's groups of objects when the level starts.
class trafficiniffmain : public Behaviour {
public:
    Ref<GameObject> traffic1;                  // the main traffic group
    Ref<GameObject> trafficcont;               // the second traffic group, from medium density up
    Ref<GameObject> obj1, obj2, obj3, obj4;    // the detail objects
    std::vector<Ref<GameObject>> halftrafic1;  // extra traffic for medium and high density
    std::vector<Ref<GameObject>> halftrafic2;  // extra traffic for high density only

    void start() override;
    static void describe(ClassBuilder<trafficiniffmain>& c);
};

// Shows the instructions for the controls on screen when the level starts: the driving instructions
// that match the vehicle control mode, or, with `walking` set and a level that starts on foot, the
// walking instructions. Once closed with close() a level's tip stays closed on later starts of that
// level (the preference "tip" + level number). The tip goes with the controls: it is drawn only while
// the HUD shows the walking or the driving controls, so it never sits over the mission, a cutscene or
// the end of the level.
class controlinstructions : public Behaviour {
public:
    Ref<GameObject> btncontrol;  // touch buttons
    Ref<GameObject> staering;    // steering wheel
    Ref<GameObject> tiltcont;    // tilt steering
    Ref<GameObject> walking;     // the walking controls; optional

    // The preference key that remembers a closed tip of `level`.
    static std::string closed_key(int32_t level);
    // Hides every tip and remembers that this level's tip was closed.
    void close();

    void start() override;
    void update() override;
    static void describe(ClassBuilder<controlinstructions>& c);

private:
    Ref<Canvas> canvas_{"controlinstructions' own canvas"};
};

// Hides the player's on-screen controls when its object starts.
class forbtnslidercheck : public Behaviour {
public:
    void start() override;
    static void describe(ClassBuilder<forbtnslidercheck>& c);
};

}  // namespace lifesim
