// The developer inspector (Dear ImGui): the scene hierarchy with active flags, the selected object's
// behaviours and their fields (edited as JSON), the log, the time scale and the frame time.
#pragma once

#include "engine/handle.h"

union SDL_Event;
struct SDL_Window;

namespace lifesim {

class Engine;
class GameObject;

class Inspector {
public:
    ~Inspector();
    // Sets up Dear ImGui on the window's current OpenGL context (once).
    bool init(SDL_Window* window, void* gl_context, bool es);
    // Whether the inspector wants the event for itself (the game does not see it then).
    bool handle_event(const SDL_Event& e);
    // Draws the inspector over the frame.
    void draw(Engine& engine, double frame_seconds);
    bool ready() const { return ready_; }

private:
    void draw_tree(GameObject& obj);
    void draw_selected(Engine& engine);
    bool ready_ = false;
    Handle selected_;
    char edit_buffer_[4096] = {};
    int edit_behaviour_ = -1, edit_field_ = -1;
    char edit_error_[256] = {};
};

}  // namespace lifesim
