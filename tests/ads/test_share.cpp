// The share button and the desktop side of the platform bridge it goes through.
#include <gtest/gtest.h>

#include "ads/share.h"
#include "core/game_classes.h"
#include "engine/platform_bridge.h"
#include "support/engine_fixture.h"

namespace lifesim {
namespace {

class ShareTest : public test::EngineTest {
protected:
    ShareTest() {
        register_game_classes();
        clear_started_intents();
        memory_clipboard().clear();
    }
    ~ShareTest() override { set_clipboard(nullptr); }
};

// Two presses send two identical send intents straight to the activity: the invitation in the
// subject, the store link alone as the body, which lands on the clipboard with a short notice.
TEST_F(ShareTest, EachPressSendsTheSubjectAndTheBareLink) {
    share& s = w().create("ShareButton").add_component<share>();
    s.shareus();
    s.shareus();
    ASSERT_EQ(started_intents().size(), 2u);
    for (const StartedIntent& i : started_intents()) {
        EXPECT_EQ(i.action, "android.intent.action.SEND");
        EXPECT_EQ(i.type, "text/plain");
        ASSERT_EQ(i.extras.size(), 2u);
        EXPECT_EQ(i.extra("android.intent.extra.SUBJECT"), "Hi Guys Download This Game At");
        EXPECT_EQ(i.extra("android.intent.extra.TEXT"), LIFESIM_STORE_LINK);
    }
    EXPECT_EQ(memory_clipboard().text(), LIFESIM_STORE_LINK);
    EXPECT_EQ(logged_containing("platform bridge"), 0u);

    // The notice stays two seconds of real time, also while the game is paused.
    e().time().time_scale = 0;
    frames(1);
    EXPECT_EQ(platform_notice(), "link copied");
    frames(125);
    EXPECT_EQ(platform_notice(), "");
}

// The window front end installs the system clipboard; the bridge then writes there.
TEST_F(ShareTest, InstalledClipboardReceivesTheLink) {
    struct System : Clipboard {
        std::vector<std::string> got;
        void set_text(std::string_view t) override { got.emplace_back(t); }
    } system;
    set_clipboard(&system);
    w().create("ShareButton").add_component<share>().shareus();
    EXPECT_EQ(system.got, std::vector<std::string>{LIFESIM_STORE_LINK});
    EXPECT_EQ(memory_clipboard().text(), "");
}

// What the bridge does not know ends the call with a warning: no record, no clipboard, no notice.
TEST_F(ShareTest, UnknownPlatformCallsWarnAndDoNothing) {
    PlatformClass missing("android.content.Nothing");
    auto odd = PlatformObject::create(missing);
    odd->call("setAction", {std::string("x")});
    EXPECT_EQ(missing.get_static("ACTION_SEND"), "");
    auto intent = PlatformObject::create(PlatformClass("android.content.Intent"));
    intent->call("putExtra", {std::string("only a key")});
    current_activity()->call("startActivity", {std::string("not an intent")});
    current_activity()->call("startActivity", {odd});
    EXPECT_EQ(logged_containing("platform bridge: "), 6u);
    EXPECT_TRUE(started_intents().empty());
    EXPECT_EQ(memory_clipboard().text(), "");
    EXPECT_EQ(platform_notice(), "");
}

// Rate us: store links go to the platform's opener; anything that is not a web or store link is
// refused before it reaches the platform.
TEST_F(ShareTest, OpenUrlTakesWebAndStoreLinksOnly) {
    struct Opener final : UrlOpener {
        std::vector<std::string> got;
        bool open(const std::string& url) override {
            got.push_back(url);
            return true;
        }
    } opener;
    set_url_opener(&opener);
    clear_opened_urls();
    EXPECT_TRUE(open_url(LIFESIM_STORE_LINK));
    EXPECT_TRUE(open_url("market://details?id=lifesim"));
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "/bin/sh", "https://a b", ""})
        EXPECT_FALSE(open_url(bad)) << bad;
    set_url_opener(nullptr);
    EXPECT_EQ(opener.got, (std::vector<std::string>{LIFESIM_STORE_LINK, "market://details?id=lifesim"}));
    EXPECT_EQ(opened_urls().size(), 2u);
    EXPECT_EQ(platform_notice(), "Opening the store page");
}

}  // namespace
}  // namespace lifesim
