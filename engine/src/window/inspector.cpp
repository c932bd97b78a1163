/*
 * Draws a debugging window over the running game and lets a developer change live objects through
 * it. Once init has succeeded, SDL events pass through handle_event, and draw builds the whole
 * window afresh from the engine's current state. The tree stores the clicked object's handle,
 * which the detail pane resolves again on the next drawing. A pair of indices, behaviour and
 * field, marks the one field being edited, so it has meaning only together with the current
 * selection. Changes go straight into the engine's objects; no separate model is kept here.
 */
#include "window/inspector.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/behaviour.h"
#include "engine/engine.h"
#include "engine/game_object.h"
#include "engine/json_view.h"
#include "engine/log.h"
#include "engine/registry.h"
#include "engine/scene_loader.h"
#include "engine/world.h"

namespace lifesim {

// ready_ is set only after both backends have started, so an inspector that was never opened has
// nothing to shut down. The teardown runs in the reverse order of init and needs the OpenGL
// context still alive, so the owner has to destroy the inspector before that context.
Inspector::~Inspector() {
    if (!ready_) return;
    ImGui_ImplOpenGL3_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
}

bool Inspector::init(SDL_Window* window, void* gl_context, bool es) {
    if (ready_) return true;
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;  // no imgui.ini next to the game
    ImGui::StyleColorsDark();
    if (!ImGui_ImplSDL2_InitForOpenGL(window, gl_context)) return false;
    // The shader version has to suit the kind of context: GLSL 3.00 ES for OpenGL ES 3.0, 3.30
    // core for desktop OpenGL 3.3.
    if (!ImGui_ImplOpenGL3_Init(es ? "#version 300 es" : "#version 330 core")) return false;
    ready_ = true;
    return true;
}

// Dear ImGui is given the event first, whatever the answer. The capture flags were worked out when
// its last frame began, so they tell whether the pointer or keyboard focus was on the inspector
// then. Other kinds of event, such as window or finger events, return false and go on to the game.
bool Inspector::handle_event(const SDL_Event& e) {
    if (!ready_) return false;
    ImGui_ImplSDL2_ProcessEvent(&e);
    const ImGuiIO& io = ImGui::GetIO();
    switch (e.type) {
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEWHEEL:
            return io.WantCaptureMouse;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
            return io.WantCaptureKeyboard;
        default:
            return false;
    }
}

void Inspector::draw_tree(GameObject& obj) {
    // Every row uses the same labels, "##active" and "node"; the handle's index on the ID stack is
    // what keeps their widgets apart.
    ImGui::PushID(int(obj.handle().index));
    bool active = obj.active_self();
    if (ImGui::Checkbox("##active", &active)) obj.set_active(active);
    ImGui::SameLine();
    ImGuiTreeNodeFlags flags = ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_SpanAvailWidth;
    if (obj.child_count() == 0) flags |= ImGuiTreeNodeFlags_Leaf;
    if (selected_ == obj.handle()) flags |= ImGuiTreeNodeFlags_Selected;
    if (!obj.active_in_hierarchy()) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.55f, 0.55f, 0.55f, 1));
    const bool open = ImGui::TreeNodeEx("node", flags, "%s", obj.name().c_str());
    // The pop repeats the test made for the push, so nothing between the two may change the
    // object's active state, or the style stack would lose its balance.
    if (!obj.active_in_hierarchy()) ImGui::PopStyleColor();
    // A click on the arrow only opens or closes the node; a click elsewhere on the row selects it.
    // The edit indices count within the old object's behaviours, so they are dropped with the
    // selection.
    if (ImGui::IsItemClicked() && !ImGui::IsItemToggledOpen()) {
        selected_ = obj.handle();
        edit_behaviour_ = edit_field_ = -1;
    }
    // TreeNodeEx pushes a level only when it returns true, so TreePop belongs inside this branch.
    if (open) {
        for (GameObject* c : obj.children()) draw_tree(*c);
        ImGui::TreePop();
    }
    ImGui::PopID();
}

void Inspector::draw_selected(Engine& engine) {
    // Only the handle survives between frames, never a pointer. A lookup that gives null or
    // something other than a GameObject ends in the hint below.
    auto* obj = dynamic_cast<GameObject*>(object_table::lookup(selected_));
    if (!obj) {
        ImGui::TextDisabled("Select an object in the hierarchy.");
        return;
    }
    ImGui::Text("%s", obj->path().c_str());
    ImGui::TextDisabled("tag \"%s\"  %s", obj->tag_name().c_str(), obj->active_in_hierarchy() ? "active" : "inactive");
    const Vec3 p = obj->position();
    ImGui::Text("position %.2f %.2f %.2f", double(p.x), double(p.y), double(p.z));
    int bi = 0;
    for (Behaviour* b : obj->behaviours()) {
        // The position serves as ID, so two behaviours of the same class keep separate widgets. It
        // advances for collapsed headers too, which keeps edit_behaviour_ pointing at the same
        // entry.
        ImGui::PushID(bi);
        const ClassInfo& cls = b->class_info();
        if (ImGui::CollapsingHeader(cls.name.c_str(), ImGuiTreeNodeFlags_DefaultOpen)) {
            bool enabled = b->enabled();
            if (ImGui::Checkbox("enabled", &enabled)) b->set_enabled(enabled);
            int fi = 0;
            for (const auto& f : cls.fields) {
                ImGui::PushID(fi);
                std::string value;
                // A field that cannot be written as JSON shows its exception text in angle
                // brackets, and the rest of the list is still drawn.
                try {
                    value = f->write(*b).dump();
                } catch (const std::exception& e) {
                    value = std::string("<") + e.what() + ">";
                }
                const bool editing = edit_behaviour_ == bi && edit_field_ == fi;
                if (editing) {
                    ImGui::SetNextItemWidth(-1);
                    ImGui::Text("%s", f->name.c_str());
                    const bool enter = ImGui::InputText("##edit", edit_buffer_, sizeof edit_buffer_,
                                                        ImGuiInputTextFlags_EnterReturnsTrue);
                    ImGui::SameLine();
                    if (enter || ImGui::Button("set")) {
                        // The same path a scenario's `set` step takes: read as JSON, bound through
                        // the scene loader so references resolve from the current scene.
                        JsonDocument doc;
                        std::string parse_error;
                        edit_error_[0] = 0;
                        if (!doc.parse(edit_buffer_, parse_error)) {
                            std::snprintf(edit_error_, sizeof edit_error_, "%s", parse_error.c_str());
                        } else {
                            std::vector<LoadError> errors;
                            SceneLoader::bind_now(engine.world(), *b, *f, doc.root(), errors, "inspector");
                            // On failure the first error is shown and the edit box stays open with
                            // its text, ready to be corrected; success closes it.
                            if (!errors.empty())
                                std::snprintf(edit_error_, sizeof edit_error_, "%s", errors.front().message.c_str());
                            else
                                edit_behaviour_ = edit_field_ = -1;
                        }
                    }
                    ImGui::SameLine();
                    if (ImGui::Button("cancel")) edit_behaviour_ = edit_field_ = -1;
                    if (edit_error_[0]) ImGui::TextColored(ImVec4(1, 0.4f, 0.4f, 1), "%s", edit_error_);
                } else {
                    ImGui::Text("%s%s = %s", f->name.c_str(), f->scene ? "" : " (run time)", value.c_str());
                    // The click seeds the buffer with the value's JSON text. The edit box itself
                    // appears from the next frame, as this row was already drawn as plain text.
                    if (ImGui::IsItemClicked()) {
                        edit_behaviour_ = bi, edit_field_ = fi, edit_error_[0] = 0;
                        std::snprintf(edit_buffer_, sizeof edit_buffer_, "%s", value.c_str());
                    }
                }
                ImGui::PopID();
                ++fi;
            }
        }
        ImGui::PopID();
        ++bi;
    }
}

// Has to run with the OpenGL context current and before the buffers are swapped. Both backends
// begin their frame before ImGui::NewFrame, which uses the display size and input they supply.
void Inspector::draw(Engine& engine, double frame_seconds) {
    if (!ready_) return;
    ImGui_ImplOpenGL3_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();

    // FirstUseEver places the window once; as no settings file is kept, a position the user drags
    // it to lasts only for this run.
    ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(420, 640), ImGuiCond_FirstUseEver);
    if (ImGui::Begin("Inspector (F1)")) {
        Time& t = engine.time();
        // For 0.02 seconds this prints 20.00 ms and 50 fps; a zero frame time prints 0 fps instead
        // of dividing by it.
        ImGui::Text("frame %llu   %.2f ms (%.0f fps)", static_cast<unsigned long long>(t.frame),
                    frame_seconds * 1000.0, frame_seconds > 0 ? 1.0 / frame_seconds : 0.0);
        ImGui::SliderFloat("time scale", &t.time_scale, 0.0f, 4.0f, "%.2f");
        ImGui::Text("scene: %s", engine.scenes().active_scene().c_str());
        if (ImGui::BeginTabBar("tabs")) {
            if (ImGui::BeginTabItem("Hierarchy")) {
                ImGui::BeginChild("tree", ImVec2(0, 240), true);
                for (GameObject* root : engine.world().roots()) draw_tree(*root);
                ImGui::EndChild();
                ImGui::BeginChild("selected", ImVec2(0, 0), true);
                draw_selected(engine);
                ImGui::EndChild();
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Log")) {
                ImGui::BeginChild("log");
                const auto lines = log::captured();
                // Shows the last 500 lines at most: of 1200 it starts at 700. The comparison comes
                // first because the unsigned subtraction would wrap round for a shorter log.
                const size_t from = lines.size() > 500 ? lines.size() - 500 : 0;
                for (size_t i = from; i < lines.size(); ++i) {
                    const log::Line& l = lines[i];
                    const ImVec4 colour = l.level == log::Level::error     ? ImVec4(1, 0.4f, 0.4f, 1)
                                          : l.level == log::Level::warning ? ImVec4(1, 0.85f, 0.3f, 1)
                                                                           : ImVec4(0.85f, 0.85f, 0.85f, 1);
                    ImGui::TextColored(colour, "[%llu] %s", static_cast<unsigned long long>(l.frame), l.text.c_str());
                }
                // Follows new lines only while the view is already at the bottom, so scrolling up
                // to read is not disturbed.
                if (ImGui::GetScrollY() >= ImGui::GetScrollMaxY()) ImGui::SetScrollHereY(1.0f);
                ImGui::EndChild();
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    }
    // End is owed even when Begin returned false (a collapsed window), unlike the tab calls, whose
    // ends belong only to a true result.
    ImGui::End();
    ImGui::Render();
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
}

}  // namespace lifesim
