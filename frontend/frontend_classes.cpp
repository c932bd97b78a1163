/*
 * Hands each front end behaviour class to the engine's registry under a name spelled exactly like
 * the class, together with its describe function, through which the class lists its own fields and
 * operations. A behaviour added to the front end needs its own line here.
 */
#include "frontend/frontend_classes.h"

#include "engine/registry.h"

#include "frontend/levelpopup.h"
#include "frontend/loading_bar.h"
#include "frontend/menu.h"
#include "frontend/selectmode.h"
#include "frontend/settings.h"
#include "frontend/setting_switches.h"

namespace lifesim {

void register_frontend_classes() {
    Registry& r = Registry::get();
    // levelmanager is registered with the level play core, whose levels keep the progress with it.
    r.add<menu>("menu", &menu::describe);
    r.add<selectmode>("selectmode", &selectmode::describe);
    r.add<levelpopup>("levelpopup", &levelpopup::describe);
    r.add<LoadingBarScript>("LoadingBarScript", &LoadingBarScript::describe);
    // Inside namespace lifesim the plain name finds the class lifesim::exit, which hides the C
    // library function of that name.
    r.add<exit>("exit", &exit::describe);
    r.add<exit1>("exit1", &exit1::describe);
    r.add<CursorLockHide>("CursorLockHide", &CursorLockHide::describe);
    r.add<trafficonoff>("trafficonoff", &trafficonoff::describe);
    r.add<trafficiniffmain>("trafficiniffmain", &trafficiniffmain::describe);
    r.add<controlinstructions>("controlinstructions", &controlinstructions::describe);
    r.add<forbtnslidercheck>("forbtnslidercheck", &forbtnslidercheck::describe);
    r.add<FrontEndSound>("FrontEndSound", &FrontEndSound::describe);
    r.add<SettingSwitch>("SettingSwitch", &SettingSwitch::describe);
    r.add<ControlModeChoice>("ControlModeChoice", &ControlModeChoice::describe);
}

}  // namespace lifesim
