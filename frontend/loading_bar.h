// The loading screen (scene "Loading"): loads the level scene in the background behind a progress
// bar and lets it take over as soon as it is ready.
#pragma once

#include "engine/behaviour.h"
#include "engine/ui.h"

namespace lifesim {

class LoadingBarScript : public Behaviour {
public:
    Ref<Text> m_Text;       // the screen's label; never written
    Ref<Image> loadingbar;  // the progress bar: fill amount 3 × progress

    void start() override;
    static void describe(ClassBuilder<LoadingBarScript>& c);

private:
    // Starts the same load as start(); nothing calls it.
    void LoadButton();
    Sequence LoadScene();
};

}  // namespace lifesim
