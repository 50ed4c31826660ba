/*
 * Translates the mock platform's pending request into the text and buttons of the modal, and a
 * pressed button back into an answer. Nothing is stored here: each call asks the platform again,
 * so the modal vanishes once no request is pending.
 */
#include "game/screens/mock_ad_model.h"

#include "game/platform/platform_mock.h"

namespace {

// The count equals MOCK_AD_BUTTON_CAP, the size of the array these are copied into; a fifth button
// needs both raised, and the loop below too.
const MockAdButton kRewarded[4] = {
    {"platform_sdk/mock_ad/reward_success", "Grant reward", PLATFORM_MOCK_REWARD_SUCCESS},
    {"platform_sdk/mock_ad/reward_skip", "Skip/close", PLATFORM_MOCK_REWARD_SKIP},
    {"platform_sdk/mock_ad/reward_decline", "Decline", PLATFORM_MOCK_REWARD_DECLINE},
    {"platform_sdk/mock_ad/reward_fail", "Fail ad", PLATFORM_MOCK_REWARD_FAIL},
};
const MockAdButton kInterstitial = {"platform_sdk/mock_ad/close_interstitial", "Close interstitial",
                                    PLATFORM_MOCK_CLOSE_INTERSTITIAL};

}  // namespace

MockAdModal mock_ad_modal(void) {
  // Zeroed, so any other pending kind returns shown as false and no buttons.
  MockAdModal m = {};
  int32_t kind = platform_mock_pending_kind();
  if (kind == PLATFORM_MOCK_KIND_REWARDED) {
    m.shown = true;
    m.rewarded = true;
    m.title = "MOCK REWARDED AD";
    m.note = "Reward is granted only by explicit success.";
    m.button_count = 4;
    for (int i = 0; i < 4; ++i) m.button[i] = kRewarded[i];
  } else if (kind == PLATFORM_MOCK_KIND_INTERSTITIAL) {
    m.shown = true;
    m.title = "MOCK INTERSTITIAL AD";
    m.button_count = 1;
    m.button[0] = kInterstitial;
  }
  return m;
}

bool mock_ad_press(const MockAdButton* button) { return platform_mock_answer(button->answer); }
