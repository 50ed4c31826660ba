// The mock platform host of the desktop build: always ready at init, shows
// advertisements on the game's own mock advertisement screen (drawn by the
// screens; this module keeps what that screen needs) and refuses a second
// advertisement while one is showing. The screen's buttons answer through
// platform_mock_answer, which writes the status line and hands the result to
// the bridge.
//
// One request at a time; the placement is kept up to 63 bytes ("default" when
// absent or empty). Nothing here aborts. Main thread only.
#pragma once

#include <stdint.h>

#include "game/platform/platform_sdk.h"

enum {
  PLATFORM_MOCK_KIND_NONE = 0,
  PLATFORM_MOCK_KIND_INTERSTITIAL = 1,
  PLATFORM_MOCK_KIND_REWARDED = 2,
};

// The mock screen's buttons.
enum {
  PLATFORM_MOCK_CLOSE_INTERSTITIAL = 0,  // "completed", shown, supported
  PLATFORM_MOCK_REWARD_SUCCESS = 1,      // "completed", shown, rewarded, supported
  PLATFORM_MOCK_REWARD_SKIP = 2,         // "skipped", shown, supported
  PLATFORM_MOCK_REWARD_DECLINE = 3,      // "declined", supported
  PLATFORM_MOCK_REWARD_FAIL = 4,         // "failed", supported
};

enum { PLATFORM_MOCK_STATUS_CAP = 128 };

// The host table of the mock (init, show_interstitial, show_rewarded,
// shutdown).
const platform_host* platform_mock_host(void);
// Installs the mock as the bridge's host and clears its request.
void platform_mock_install(void);

// The pending request: its kind (PLATFORM_MOCK_KIND_NONE when none) and its
// placement ("" when none).
int32_t platform_mock_pending_kind(void);
const char* platform_mock_pending_placement(void);
// A button of the mock screen: completes the pending advertisement of the
// matching kind with that outcome and writes the status line
// ("rewarded: supported=%d shown=%d rewarded=%d reason=%s" or
// "interstitial: supported=%d shown=%d reason=%s"). False when no request of
// that kind is pending (nothing happens then).
bool platform_mock_answer(int32_t button);
// The last status line; "none" before the first answer.
const char* platform_mock_last_result(void);
