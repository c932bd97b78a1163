/*
 * Forwards advertisement requests to whichever manager is registered, through one unowned global
 * pointer that starts null and has no locking of its own.
 */
#include "ads/ad_requests.h"

namespace lifesim::ads {

namespace {
AdRequests* g_started = nullptr;
}

void set_started(AdRequests* manager) { g_started = manager; }
AdRequests* started() { return g_started; }

void showinterstialad() {
    if (g_started) g_started->showinterstialad();
}

void Showbanerad() {
    if (g_started) g_started->Showbanerad();
}

void ShowVideoRewardAd() {
    if (g_started) g_started->ShowVideoRewardAd();
}

}  // namespace lifesim::ads
