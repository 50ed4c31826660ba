// Clock and sleep over the platform layer, replaceable for tests.
#include "engine/core/core.h"
#include "engine/platform/platform.h"

namespace {

double g_seconds_per_tick;  // cached on first use
qv_time_source g_source;
bool g_has_source;
bool g_timer_raised;

}  // namespace

// The struct is copied, so the caller's copy may go away after the call, but whatever `user`
// points to must outlive the replacement.
void qv_time_set_source(const qv_time_source* source) {
  if (source) {
    g_source = *source;
    g_has_source = true;
  } else {
    g_source = qv_time_source{};
    g_has_source = false;
  }
}

double qv_time_now(void) {
  if (g_has_source && g_source.now) return g_source.now(g_source.user);
  if (g_seconds_per_tick == 0.0) g_seconds_per_tick = 1.0 / (double)qv_platform_clock_frequency();
  return (double)qv_platform_clock_ticks() * g_seconds_per_tick;
}

uint64_t qv_time_now_ns(void) {
  if (g_has_source && g_source.now) return (uint64_t)(g_source.now(g_source.user) * 1e9);
  // At 10 MHz, 25,000,000 ticks give 2 whole seconds plus a remainder of 5,000,000 ticks, so
  // 2,000,000,000 + 500,000,000 ns.
  uint64_t ticks = qv_platform_clock_ticks();
  uint64_t freq = qv_platform_clock_frequency();
  // Split to keep the multiplication inside 64 bits.
  return ticks / freq * 1000000000ull + ticks % freq * 1000000000ull / freq;
}

uint32_t qv_sleep_ms_for(double seconds) {
  // Written as a negated test so that NaN also returns 0.
  if (!(seconds > 0.0)) return 0;
  double ms = seconds * 1000.0;
  if (ms >= 4294967295.0) return UINT32_MAX;
  return (uint32_t)ms;
}

void qv_sleep(double seconds) {
  if (!(seconds > 0.0)) return;
  // The resolution is raised once, on the first positive request, even if that request then rounds
  // down to 0 ms.
  if (!g_timer_raised) {
    qv_platform_timer_resolution_1ms();
    g_timer_raised = true;
  }
  uint32_t ms = qv_sleep_ms_for(seconds);
  if (ms == 0) return;
  if (g_has_source && g_source.sleep_ms) g_source.sleep_ms(ms, g_source.user);
  else qv_platform_sleep_ms(ms);
}
