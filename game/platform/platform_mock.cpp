// The mock platform host and the answers of the mock advertisement screen.
#include "game/platform/platform_mock.h"

#include <stdio.h>
#include <string.h>

namespace {

// Stands in for a real advertisement platform by holding at most one pending ad in g_mock. A show
// call records the kind and placement and reports pending; nothing completes until
// platform_mock_answer is given a button that fits that kind. The answer is then written to
// last_result and passed on through the platform_complete functions.
struct MockHost {
  int32_t kind;  // PLATFORM_MOCK_KIND_*
  char placement[PLATFORM_PLACEMENT_CAP];
  char last_result[PLATFORM_MOCK_STATUS_CAP];
};

MockHost g_mock = {PLATFORM_MOCK_KIND_NONE, "", "none"};

bool mock_init(void*) { return true; }

int32_t mock_show(int32_t kind, const char* placement) {
  // The kind doubles as the busy flag, and a refused call leaves the pending ad and its placement
  // untouched.
  if (g_mock.kind != PLATFORM_MOCK_KIND_NONE) return PLATFORM_HOST_BUSY;
  g_mock.kind = kind;
  // A null or empty placement becomes "default", and a long one is cut to the array size.
  snprintf(g_mock.placement, sizeof g_mock.placement, "%s", placement && placement[0] ? placement : "default");
  return PLATFORM_HOST_PENDING;
}

int32_t mock_show_interstitial(void*, const char* placement) {
  return mock_show(PLATFORM_MOCK_KIND_INTERSTITIAL, placement);
}

int32_t mock_show_rewarded(void*, const char* placement) { return mock_show(PLATFORM_MOCK_KIND_REWARDED, placement); }

// Drops a pending ad without completing it, and keeps last_result.
void mock_shutdown(void*) {
  g_mock.kind = PLATFORM_MOCK_KIND_NONE;
  g_mock.placement[0] = 0;
}

// The initialisers are positional, so their order must follow the members of platform_host.
const platform_host kMockHost = {
    mock_init, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, mock_show_interstitial, mock_show_rewarded,
    mock_shutdown,
};

}  // namespace

const platform_host* platform_mock_host(void) { return &kMockHost; }

void platform_mock_install(void) {
  mock_shutdown(nullptr);
  // Reset separately because mock_shutdown leaves this text alone.
  snprintf(g_mock.last_result, sizeof g_mock.last_result, "%s", "none");
  platform_set_host(&kMockHost, nullptr);
}

int32_t platform_mock_pending_kind(void) { return g_mock.kind; }

const char* platform_mock_pending_placement(void) { return g_mock.kind ? g_mock.placement : ""; }

bool platform_mock_answer(int32_t button) {
  // Starts as supported but failed, not shown and not rewarded; each button changes only what
  // differs.
  platform_ad_result r = {PLATFORM_AD_FAILED, true, false, false};
  int32_t kind = PLATFORM_MOCK_KIND_REWARDED;
  switch (button) {
    case PLATFORM_MOCK_CLOSE_INTERSTITIAL:
      kind = PLATFORM_MOCK_KIND_INTERSTITIAL;
      r.status = PLATFORM_AD_COMPLETED;
      r.shown = true;
      break;
    case PLATFORM_MOCK_REWARD_SUCCESS:
      r.status = PLATFORM_AD_COMPLETED;
      r.shown = true;
      r.rewarded = true;
      break;
    case PLATFORM_MOCK_REWARD_SKIP:
      r.status = PLATFORM_AD_SKIPPED;
      r.shown = true;
      break;
    case PLATFORM_MOCK_REWARD_DECLINE: r.status = PLATFORM_AD_DECLINED; break;
    case PLATFORM_MOCK_REWARD_FAIL: r.status = PLATFORM_AD_FAILED; break;
    default: return false;
  }
  // A button for the other kind, or with nothing pending, changes nothing: the ad stays open and
  // last_result keeps its text.
  if (g_mock.kind != kind) return false;
  const char* reason = platform_ad_status_name(r.status);
  if (kind == PLATFORM_MOCK_KIND_REWARDED) {
    snprintf(g_mock.last_result, sizeof g_mock.last_result, "rewarded: supported=%d shown=%d rewarded=%d reason=%s",
             r.supported ? 1 : 0, r.shown ? 1 : 0, r.rewarded ? 1 : 0, reason);
  } else {
    snprintf(g_mock.last_result, sizeof g_mock.last_result, "interstitial: supported=%d shown=%d reason=%s",
             r.supported ? 1 : 0, r.shown ? 1 : 0, reason);
  }
  // Cleared before the bridge is told: its callback may ask for the next one.
  g_mock.kind = PLATFORM_MOCK_KIND_NONE;
  g_mock.placement[0] = 0;
  if (kind == PLATFORM_MOCK_KIND_REWARDED) {
    // The result is a local, so the pointer is valid only during this call.
    platform_complete_rewarded(&r);
  } else {
    platform_complete_interstitial(&r);
  }
  return true;
}

const char* platform_mock_last_result(void) { return g_mock.last_result; }
