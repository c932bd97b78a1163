#include "ads/share.h"

#include "engine/platform_bridge.h"
#include "engine/registry.h"

#ifndef LIFESIM_STORE_LINK
#error "the store link is a build setting: configure with CMake (LIFESIM_STORE_LINK)"
#endif

namespace lifesim {

namespace {
constexpr const char* kSubject = "Hi Guys Download This Game At";
constexpr const char* kStoreLink = LIFESIM_STORE_LINK;
}  // namespace

// The link alone is the message body; the invitation is the subject. The intent goes to the
// activity as it is, without a chooser.
void share::shareus() {
    PlatformClass intentClass("android.content.Intent");
    std::shared_ptr<PlatformObject> intentObject = PlatformObject::create(intentClass);
    intentObject->call("setAction", {intentClass.get_static("ACTION_SEND")});
    intentObject->call("setType", {std::string("text/plain")});
    intentObject->call("putExtra", {intentClass.get_static("EXTRA_SUBJECT"), std::string(kSubject)});
    intentObject->call("putExtra", {intentClass.get_static("EXTRA_TEXT"), std::string(kStoreLink)});
    std::shared_ptr<PlatformObject> currentActivity = current_activity();
    currentActivity->call("startActivity", {intentObject});
}

void share::describe(ClassBuilder<share>& c) { c.op("shareus", &share::shareus); }

}  // namespace lifesim
