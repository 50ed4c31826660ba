// platform_sdk: the bridge between the game and an embedding platform (a web
// portal or a store shell). It reports loading progress, the end of loading,
// when active play starts and stops, and asks the platform to show
// interstitial and rewarded advertisements. The platform side is a table of
// host callbacks (platform_host); the desktop build installs the mock host of
// platform_mock.h. Every lifecycle step is also published on the game event
// bus ("platform.ready", "game.loading_finished", "gameplay.start",
// "gameplay.stop", "ad.*.request", "ad.*.result"), and pause/resume listeners
// are told while an advertisement is showing.
//
// Not here: drawing the mock advertisement screen, deciding when play is
// active (the game frame does that), a real platform's SDK.
//
// Capacities: 8 pause and 8 resume listeners; one advertisement in flight
// with a placement of at most 63 bytes; an outbox of 8 events for emissions
// made while the bus cannot take them (see platform_pump_events).
//
// Error policy: every call returns a code and nothing aborts. A missing host
// makes lifecycle calls silent successes and advertisements fail with
// "failed". An event whose payload would exceed the bus's 4096-byte limit is
// dropped with a warning ("platform_sdk: ..."); the call carries on.
// Main thread only; host callbacks are called synchronously.
#pragma once

#include <stdint.h>

// >>codes
enum {
  PLATFORM_STATE_NOT_STARTED = 0,
  PLATFORM_STATE_INITIALISING = 1,
  PLATFORM_STATE_READY = 2,
  PLATFORM_STATE_FAILED = 3,
  PLATFORM_STATE_ENDED = 4,
};

// Results of the bridge's calls.
enum {
  PLATFORM_DONE = 0,
  PLATFORM_NOT_READY = 1,  // also "pending": the host answers later
  PLATFORM_ENDED = 2,
  PLATFORM_NO_INPUT = 3,        // gameplay_start before the first input
  PLATFORM_ALREADY_RUNNING = 4,  // gameplay_start while running
  PLATFORM_NOT_RUNNING = 5,      // gameplay_stop while stopped
  PLATFORM_NO_HOST = 6,
  PLATFORM_BUSY = 7,
  PLATFORM_FAILED = 8,  // failed or invalid
};

// Codes a host returns from show_interstitial / show_rewarded.
enum {
  PLATFORM_HOST_PENDING = 0,
  PLATFORM_HOST_NOT_READY = 1,
  PLATFORM_HOST_FAILED_FIRST = 2,
  PLATFORM_HOST_FAILED_LAST = 5,
  PLATFORM_HOST_UNSUPPORTED = 6,
  PLATFORM_HOST_BUSY = 7,
};

// Advertisement result status, by value.
enum {
  PLATFORM_AD_NONE = 0,
  PLATFORM_AD_UNSUPPORTED = 1,
  PLATFORM_AD_NOT_READY = 2,
  PLATFORM_AD_RATE_LIMITED = 3,
  PLATFORM_AD_FAILED = 4,
  PLATFORM_AD_SKIPPED = 5,
  PLATFORM_AD_DECLINED = 6,
  PLATFORM_AD_COMPLETED = 7,
};

enum {
  PLATFORM_LISTENER_CAP = 8,
  PLATFORM_PLACEMENT_CAP = 64,  // 63 bytes and the terminator
  PLATFORM_NAME_MAX = 32,       // custom event names: 1..32 of a-z 0-9 _ -
};

typedef struct platform_ad_result {
  int32_t status;  // PLATFORM_AD_*; above 7 is reported as "failed"
  bool supported;
  bool shown;
  bool rewarded;  // rewarded advertisements only
} platform_ad_result;

typedef void (*platform_ad_callback)(void* user, const platform_ad_result* result);
typedef void (*platform_listener_fn)(void* user);

// >>host
// Ten optional callbacks; a null member is simply not called.
typedef struct platform_host {
  bool (*init)(void* user);  // true: ready at once; false: readiness comes later
  void (*progress)(void* user, float value);
  void (*loading_finished)(void* user);
  void (*gameplay_ready)(void* user);
  void (*gameplay_start)(void* user, void* argument);
  void (*gameplay_stop)(void* user);
  void (*custom_event)(void* user, const char* a, const char* b, const char* c);
  int32_t (*show_interstitial)(void* user, const char* placement);
  int32_t (*show_rewarded)(void* user, const char* placement);
  void (*shutdown)(void* user);
} platform_host;

// Installs a host (copied) with its user data; null removes it.
void platform_set_host(const platform_host* host, void* user);

// >>lifecycle
int32_t platform_init(void);
// The host reports readiness later (only while initialising).
void platform_report_ready(bool ok);
void platform_progress(float value);
int32_t platform_loading_finished(void);
int32_t platform_gameplay_ready(void);
void platform_note_first_input(void);
int32_t platform_gameplay_start(void* argument);
int32_t platform_gameplay_stop(void);
int32_t platform_custom_event(const char* a, const char* b, const char* c);
// Calls the host's shutdown, ends the bridge, clears listeners and the
// advertisement in flight.
void platform_end(void);
// The game's per-frame play decision: notes an input of this frame, starts
// play when it is active and the user has interacted (so the start warning
// never fires from here), stops it when it is not active.
void platform_update_play(bool active, bool input_this_frame);

// >>listeners
// Listener id (from 1) or 0: no function, the bridge has ended, or the list
// is full.
uint32_t platform_on_pause(platform_listener_fn fn, void* user);
uint32_t platform_on_resume(platform_listener_fn fn, void* user);
void platform_remove_listener(uint32_t id);

// >>advertisements
int32_t platform_show_interstitial(const char* placement, platform_ad_callback callback, void* user);
int32_t platform_show_rewarded(const char* placement, platform_ad_callback callback, void* user);
// Called by the host (the mock advertisement screen) when the advertisement
// ends; nothing when none of that kind is in flight.
void platform_complete_interstitial(const platform_ad_result* result);
void platform_complete_rewarded(const platform_ad_result* result);

// >>queries
int32_t platform_state(void);
bool platform_gameplay_ever_started(void);
bool platform_gameplay_running(void);
bool platform_first_input_seen(void);
bool platform_ad_in_flight(void);
const char* platform_name(void);       // "local"
const char* platform_host_name(void);  // "mock"
// "none", "unsupported", ... "completed"; above 7 (or negative) "failed".
const char* platform_ad_status_name(int32_t status);
// A custom event name: 1..32 of a-z 0-9 _ - (null is not one).
bool platform_valid_name(const char* s);
// The result a host call code maps to (codes other than 0).
platform_ad_result platform_ad_result_for_host_code(int32_t code);

// >>events
// Emits the events that were made while the bus could not take them (not
// initialised, or its log closed for the frame, as during the interface pass
// where the mock advertisement screen answers). The frame calls it at its
// start; every bridge call that emits flushes first, so order is kept.
void platform_pump_events(void);
int32_t platform_outbox_count(void);

// Back to the state before any call (tests, and a fresh start).
void platform_reset(void);
