// The bridge to the phone platform's own classes and objects, called by name, and the clipboard.
//
// Game code builds platform objects the way it would on the phone: a class by its name, a new object
// of it, method calls with text or object arguments, static text fields, and the app's current
// activity. On the desktop and headless the bridge models the few classes the game uses:
//
//   "android.content.Intent"   static fields ACTION_SEND, EXTRA_SUBJECT, EXTRA_TEXT; methods
//                              setAction(text), setType(text), putExtra(text key, text value)
//   the current activity       startActivity(intent)
//
// A started intent is recorded (started_intents(), for tests and headless runs). A started send
// intent with a text extra also puts that text (the message body) on the clipboard and shows a
// short notice on screen. Anything else the bridge does not know (a class, field or method, or
// arguments of the wrong kind) logs a warning and does nothing: the call simply ends.
//
// All of it runs on the main thread.
//
// Links (a store page) open in the platform's browser or store app through the installed opener;
// the desktop window installs SDL's URL call.
//
// Sections: [Clipboard] [Platform objects] [Records and notice] [Links]
#pragma once

#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace lifesim {

// =============================================================================================
// [Clipboard]
// =============================================================================================

class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual void set_text(std::string_view text) = 0;
};

// Keeps the last text in memory: the clipboard of headless runs and tests.
class MemoryClipboard final : public Clipboard {
public:
    void set_text(std::string_view text) override { text_.assign(text); }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    std::string text_;
};

// The clipboard the bridge writes to: the one installed (the window front end installs the
// system's), else the process's memory clipboard. set_clipboard(nullptr) goes back to the memory one.
// The installed clipboard must outlive its installation.
void set_clipboard(Clipboard* clipboard);
Clipboard& clipboard();
MemoryClipboard& memory_clipboard();

// =============================================================================================
// [Platform objects]
// =============================================================================================

class PlatformObject;
// An argument of a platform call: text or a platform object.
using PlatformValue = std::variant<std::string, std::shared_ptr<PlatformObject>>;

// A platform class by its full name.
class PlatformClass {
public:
    explicit PlatformClass(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    // Whether the bridge knows the class.
    bool known() const;
    // The value of the class's static text field; "" (and a warning) when unknown.
    std::string get_static(std::string_view field) const;

private:
    std::string name_;
};

// An object of a platform class. The desktop bridge keeps what the calls set on it.
class PlatformObject {
public:
    // A new object of `cls` made with its no-argument constructor (of an unknown class: an object
    // whose every call logs a warning).
    static std::shared_ptr<PlatformObject> create(const PlatformClass& cls);
    const std::string& class_name() const { return class_name_; }

    // Calls `method` with `args`.
    void call(std::string_view method, std::initializer_list<PlatformValue> args);

    // What the calls set on an intent.
    const std::string& action() const { return action_; }
    const std::string& type() const { return type_; }
    const std::vector<std::pair<std::string, std::string>>& extras() const { return extras_; }
    // The extra of that key ("" when none); a later putExtra of the same key replaces the value.
    std::string extra(std::string_view key) const;

    explicit PlatformObject(std::string class_name) : class_name_(std::move(class_name)) {}

private:
    std::string class_name_;
    std::string action_;
    std::string type_;
    std::vector<std::pair<std::string, std::string>> extras_;
};

// The app's current activity.
std::shared_ptr<PlatformObject> current_activity();

// =============================================================================================
// [Records and notice]
// =============================================================================================

// An intent handed to startActivity, as it was at that moment.
struct StartedIntent {
    std::string action;
    std::string type;
    std::vector<std::pair<std::string, std::string>> extras;
    std::string extra(std::string_view key) const;
};

// Every intent started since the last clear, oldest first (process-wide).
std::span<const StartedIntent> started_intents();
void clear_started_intents();

// Shows `text` at the bottom of the screen for `seconds` of unscaled time, above everything, on a
// persistent root object "PlatformNotice"; a newer notice replaces the one showing.
void show_platform_notice(std::string_view text, float seconds);
// The notice on screen now ("" when none).
std::string platform_notice();

// =============================================================================================
// [Links]
// =============================================================================================

// Opens a link outside the game. The installed opener must outlive its installation.
class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the platform took the link.
    virtual bool open(const std::string& url) = 0;
};
void set_url_opener(UrlOpener* opener);

// Opens `url` (http, https or market links only; anything else is refused with a warning, so a
// link never becomes a command or a file) through the installed opener, records it (opened_urls())
// and shows a short notice. Without an opener (headless, tests) it is only recorded and noticed.
// Returns whether the link was taken.
bool open_url(std::string_view url);
std::span<const std::string> opened_urls();
void clear_opened_urls();

}  // namespace lifesim
