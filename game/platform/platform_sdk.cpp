// The platform bridge: state machine, lifecycle calls, listeners,
// advertisements and their events.
#include "game/platform/platform_sdk.h"

#include <math.h>
#include <string.h>

#include "engine/core/hash.h"
#include "engine/log/log.h"
#include "game/events/game_events.h"

namespace {

// An id of 0 marks a free slot, so a zeroed Listener is an empty one.
struct Listener {
  uint32_t id;
  platform_listener_fn fn;
  void* user;
};

enum { kAdNone = 0, kAdInterstitial = 1, kAdRewarded = 2 };
enum { kOutboxCap = 8 };

// Holds its own copy of the payload, because the callers build theirs on the stack or in a static
// buffer that the next event overwrites.
struct OutboxEntry {
  uint64_t type;
  uint32_t size;
  uint32_t align;
  uint8_t bytes[GAME_EVENTS_PAYLOAD_MAX];
};

// All zeroes is the valid starting state: PLATFORM_STATE_NOT_STARTED, no host, kAdNone and empty
// listener slots. platform_reset relies on this, so a new field must also mean "nothing yet" when
// zero.
struct Bridge {
  int32_t state;
  platform_host host;
  bool has_host;
  void* host_user;
  float last_progress;
  // Tells "nothing reported" apart from a reported 0.0, since last_progress is 0 in both cases.
  bool progress_reported;
  bool loading_finished_sent;
  bool gameplay_ready_sent;
  bool first_input;
  // Stays set after play stops, unlike running.
  bool ever_started;
  bool running;
  int32_t ad_kind;  // kAd*: the advertisement in flight
  platform_ad_callback ad_callback;
  void* ad_user;
  char ad_placement[PLATFORM_PLACEMENT_CAP];
  Listener pause[PLATFORM_LISTENER_CAP];
  Listener resume[PLATFORM_LISTENER_CAP];
  // Shared by the pause and resume lists, so one id names one listener across both.
  uint32_t next_listener_id;
};

Bridge g_bridge;
OutboxEntry g_outbox[kOutboxCap];
int32_t g_outbox_count;

// Indexed by the PLATFORM_AD_* value, so the order must follow that enum: entry 3 is
// "rate_limited" for PLATFORM_AD_RATE_LIMITED.
const char* const kStatusNames[8] = {"none",    "unsupported", "not_ready", "rate_limited",
                                     "failed",  "skipped",     "declined",  "completed"};

uint64_t type_of(const char* name) { return qv_hash64_str(name); }

// >>events
bool bus_open(void) { return game_events_initialized() && !game_events_closed(); }

// Sends the kept events oldest first. While the bus is closed it returns early and leaves the
// queue as it is for a later try.
void flush_outbox(void) {
  if (!bus_open()) return;
  for (int32_t i = 0; i < g_outbox_count; ++i) {
    const OutboxEntry& e = g_outbox[i];
    game_events_emit(e.type, e.bytes, e.size, e.align);
  }
  g_outbox_count = 0;
}

// Emits now when the bus takes events, else keeps the event for the next
// pump; without a bus there is nobody to tell.
void emit(const char* name, const void* payload, uint32_t size, uint32_t align) {
  if (!game_events_initialized()) return;
  // Older kept events go out before this one, otherwise a new event could overtake those made
  // while the bus was closed.
  flush_outbox();
  if (bus_open()) {
    game_events_emit(type_of(name), payload, size, align);
    return;
  }
  // When full, the newest event is the one lost; the eight already kept stay in order.
  if (g_outbox_count >= kOutboxCap) {
    qv_log(QV_LOG_WARN, nullptr, "platform_sdk: event outbox full -> %s dropped", name);
    return;
  }
  OutboxEntry& e = g_outbox[g_outbox_count++];
  e.type = type_of(name);
  e.size = size;
  e.align = align;
  // Fits without a check here because the text payloads were bounded by build_text_payload and the
  // other events carry at most one byte.
  if (size > 0) memcpy(e.bytes, payload, size);
}

// A payload with a fixed part and up to two texts after it (offsets stored
// at `off0` and `off1` of the fixed part). False when it would exceed the
// bus's payload limit.
struct TextPayload {
  uint8_t bytes[GAME_EVENTS_PAYLOAD_MAX];
  uint32_t size;
};

// Lays out the fixed part, then each text with its terminator, and writes each text's byte offset
// back into the fixed part. A null text takes no room and leaves its offset field as given. When
// it returns false, p is untouched and must not be emitted.
bool build_text_payload(TextPayload* p, const void* fixed, uint32_t fixed_size, const char* t0, uint32_t off0,
                        const char* t1, uint32_t off1) {
  size_t n0 = t0 ? strlen(t0) + 1 : 0;
  size_t n1 = t1 ? strlen(t1) + 1 : 0;
  // Summed as size_t before anything is copied, so a very long placement is refused rather than
  // cut.
  if ((size_t)fixed_size + n0 + n1 > GAME_EVENTS_PAYLOAD_MAX) {
    qv_log(QV_LOG_WARN, nullptr, "platform_sdk: event payload string exceeds GAME_EVENT_EMIT_MAX -> dropped");
    return false;
  }
  memcpy(p->bytes, fixed, fixed_size);
  uint32_t at = fixed_size;
  if (t0) {
    memcpy(p->bytes + at, t0, n0);
    // The offset is copied as bytes, which spares the buffer any alignment demand.
    memcpy(p->bytes + off0, &at, sizeof at);
    at += (uint32_t)n0;
  }
  if (t1) {
    memcpy(p->bytes + at, t1, n1);
    memcpy(p->bytes + off1, &at, sizeof at);
    at += (uint32_t)n1;
  }
  p->size = at;
  return true;
}

void emit_ready(bool ok) {
  uint8_t ready = ok ? 1 : 0;
  emit("platform.ready", &ready, 1, 1);
}

const char* request_name(int32_t kind) { return kind == kAdRewarded ? "ad.rewarded.request" : "ad.interstitial.request"; }
const char* result_name(int32_t kind) { return kind == kAdRewarded ? "ad.rewarded.result" : "ad.interstitial.result"; }

// The fixed part is just the placement's offset. For "menu" the text starts at 4, takes 5 bytes
// with its terminator, and the size is 9.
void emit_request(int32_t kind, const char* placement) {
  static TextPayload p;
  uint8_t fixed[4] = {0, 0, 0, 0};
  if (build_text_payload(&p, fixed, sizeof fixed, placement, 0, nullptr, 0)) emit(request_name(kind), p.bytes, p.size, 4);
}

// Fixed part of 12 bytes: supported, shown and rewarded flags, one zero byte, then the offsets of
// placement and status name at 4 and 8. For "menu" and "completed" the texts start at 12 and 17,
// and the size is 27.
void emit_result(int32_t kind, const char* placement, const platform_ad_result* r) {
  static TextPayload p;
  uint8_t fixed[12];
  memset(fixed, 0, sizeof fixed);
  fixed[0] = r->supported ? 1 : 0;
  fixed[1] = r->shown ? 1 : 0;
  if (kind == kAdRewarded) fixed[2] = r->rewarded ? 1 : 0;
  if (build_text_payload(&p, fixed, sizeof fixed, placement, 4, platform_ad_status_name(r->status), 8)) {
    emit(result_name(kind), p.bytes, p.size, 4);
  }
}

// >>listeners
void call_listeners(const Listener* list) {
  // Copied first: a listener may remove itself (or another) while called.
  Listener copy[PLATFORM_LISTENER_CAP];
  // The pass works on this snapshot, so a listener removed during it is still called once more and
  // its user data must live until the pass ends. One added during it waits for the next pass.
  memcpy(copy, list, sizeof copy);
  for (const Listener& l : copy) {
    if (l.id != 0 && l.fn) l.fn(l.user);
  }
}

// Takes the first free slot, so calls follow slot order, which differs from the order of
// registration once a slot has been reused.
uint32_t add_listener(Listener* list, platform_listener_fn fn, void* user) {
  if (!fn || g_bridge.state == PLATFORM_STATE_ENDED) return 0;
  for (int i = 0; i < PLATFORM_LISTENER_CAP; ++i) {
    if (list[i].id != 0) continue;
    // Keeps 0 out of the ids, both on first use and after the counter wraps, because 0 means a
    // free slot and a failed registration.
    if (g_bridge.next_listener_id == 0) g_bridge.next_listener_id = 1;
    list[i].id = g_bridge.next_listener_id++;
    list[i].fn = fn;
    list[i].user = user;
    return list[i].id;
  }
  return 0;
}

// >>advertisements
void complete(int32_t kind, const platform_ad_result* in) {
  // Drops a result of the wrong kind as well as a second result for an advertisement already
  // completed.
  if (g_bridge.ad_kind == kAdNone || g_bridge.ad_kind != kind) return;
  // A null result counts as a failed, supported advertisement that was not shown.
  platform_ad_result r = in ? *in : platform_ad_result{PLATFORM_AD_FAILED, true, false, false};
  if (r.status < 0 || r.status > PLATFORM_AD_COMPLETED) r.status = PLATFORM_AD_FAILED;
  if (kind != kAdRewarded) r.rewarded = false;
  // Everything needed is copied out and the request cleared before any outside code runs. A
  // listener or the callback may then ask for another advertisement without meeting PLATFORM_BUSY
  // or having its request wiped here.
  platform_ad_callback cb = g_bridge.ad_callback;
  void* user = g_bridge.ad_user;
  char placement[PLATFORM_PLACEMENT_CAP];
  memcpy(placement, g_bridge.ad_placement, sizeof placement);
  g_bridge.ad_kind = kAdNone;
  g_bridge.ad_callback = nullptr;
  g_bridge.ad_user = nullptr;
  g_bridge.ad_placement[0] = 0;
  // Fixed order: resume listeners, then the result event, then the caller's callback.
  call_listeners(g_bridge.resume);
  emit_result(kind, placement, &r);
  if (cb) cb(user, &r);
}

// Shared path of both kinds. A request that gets past the checks is recorded, pause listeners run,
// and the host is asked; the result then arrives through complete, either during this call or
// later.
int32_t show(int32_t kind, const char* placement, platform_ad_callback callback, void* user) {
  if (g_bridge.state == PLATFORM_STATE_ENDED) return PLATFORM_ENDED;
  if (!placement) placement = "";
  // Published before the checks, so a request refused as not ready or busy still shows up as a
  // request and result pair.
  emit_request(kind, placement);
  if (g_bridge.state != PLATFORM_STATE_READY) {
    platform_ad_result r = {PLATFORM_AD_NOT_READY, false, false, false};
    emit_result(kind, placement, &r);
    if (callback) callback(user, &r);
    return PLATFORM_NOT_READY;
  }
  // The advertisement in flight keeps its callback and placement. The refused caller learns of it
  // from the PLATFORM_BUSY code and the result event; its callback is not called.
  if (g_bridge.ad_kind != kAdNone) {
    platform_ad_result r = {PLATFORM_AD_RATE_LIMITED, true, false, false};
    emit_result(kind, placement, &r);
    return PLATFORM_BUSY;
  }
  // Recorded before the host is called, since the host may complete the advertisement from inside
  // its own callback and complete compares against ad_kind.
  g_bridge.ad_kind = kind;
  g_bridge.ad_callback = callback;
  g_bridge.ad_user = user;
  // The placement is kept cut to 63 bytes.
  size_t n = strlen(placement);
  // A placement of 70 bytes keeps its first 63; the request event above carried it uncut.
  if (n >= PLATFORM_PLACEMENT_CAP) n = PLATFORM_PLACEMENT_CAP - 1;
  memcpy(g_bridge.ad_placement, placement, n);
  g_bridge.ad_placement[n] = 0;
  call_listeners(g_bridge.pause);

  int32_t (*fn)(void*, const char*) = nullptr;
  if (g_bridge.has_host) fn = kind == kAdRewarded ? g_bridge.host.show_rewarded : g_bridge.host.show_interstitial;
  if (fn) {
    // The host sees the placement as kept.
    char kept[PLATFORM_PLACEMENT_CAP];
    // A separate copy, because a completion during the call empties ad_placement while the host
    // may still be reading its argument.
    memcpy(kept, g_bridge.ad_placement, sizeof kept);
    int32_t code = fn(g_bridge.host_user, kept);
    if (code == PLATFORM_HOST_PENDING) return PLATFORM_DONE;
    // If the host already completed the advertisement itself, ad_kind has been cleared and the
    // returned code must not produce a second result.
    if (g_bridge.ad_kind == kind) {
      platform_ad_result r = platform_ad_result_for_host_code(code);
      complete(kind, &r);
    }
    return code;
  }
  // No host, or a host without this callback: listeners get a pause and a resume, and the callback
  // hears "failed" before this returns.
  platform_ad_result r = {PLATFORM_AD_FAILED, true, false, false};
  complete(kind, &r);
  return PLATFORM_FAILED;
}

}  // namespace

// >>host
void platform_set_host(const platform_host* host, void* user) {
  if (host) {
    g_bridge.host = *host;
    g_bridge.has_host = true;
    g_bridge.host_user = user;
  } else {
    memset(&g_bridge.host, 0, sizeof g_bridge.host);
    g_bridge.has_host = false;
    g_bridge.host_user = nullptr;
  }
}

// >>lifecycle
int32_t platform_init(void) {
  // Only a bridge that has not started goes on; repeated calls just report where it stands and do
  // not run the host's init again.
  switch (g_bridge.state) {
    case PLATFORM_STATE_INITIALISING: return PLATFORM_NOT_READY;
    case PLATFORM_STATE_READY: return PLATFORM_DONE;
    case PLATFORM_STATE_FAILED: return PLATFORM_FAILED;
    case PLATFORM_STATE_ENDED: return PLATFORM_ENDED;
    default: break;
  }
  // Set before the host's init runs, because platform_report_ready is ignored in any other state.
  g_bridge.state = PLATFORM_STATE_INITIALISING;
  if (!g_bridge.has_host || !g_bridge.host.init) {
    g_bridge.state = PLATFORM_STATE_READY;
    emit_ready(true);
    return PLATFORM_DONE;
  }
  bool ready = g_bridge.host.init(g_bridge.host_user);
  // The host may have reported through platform_report_ready meanwhile; that
  // report has already been published.
  if (g_bridge.state == PLATFORM_STATE_FAILED) return PLATFORM_FAILED;
  if (g_bridge.state == PLATFORM_STATE_READY) return PLATFORM_DONE;
  if (g_bridge.state != PLATFORM_STATE_INITIALISING) return PLATFORM_ENDED;  // ended from inside init
  if (ready) {
    g_bridge.state = PLATFORM_STATE_READY;
    emit_ready(true);
    return PLATFORM_DONE;
  }
  // Still initialising: the bridge waits for platform_report_ready.
  return PLATFORM_NOT_READY;
}

// The first report decides; later ones find another state and are ignored.
void platform_report_ready(bool ok) {
  if (g_bridge.state != PLATFORM_STATE_INITIALISING) return;
  g_bridge.state = ok ? PLATFORM_STATE_READY : PLATFORM_STATE_FAILED;
  emit_ready(ok);
}

void platform_progress(float value) {
  // NaN is turned away first, as it would pass both clamps below unchanged.
  if (g_bridge.state == PLATFORM_STATE_ENDED || isnan(value)) return;
  if (value < 0.0f) value = 0.0f;
  if (value > 1.0f) value = 1.0f;
  // Progress only moves forward: after 0.5, both 0.3 and 0.5 are dropped and 0.7 is passed on. The
  // first report goes through even at 0.
  if (g_bridge.progress_reported && !(value > g_bridge.last_progress)) return;
  g_bridge.progress_reported = true;
  g_bridge.last_progress = value;
  if (g_bridge.has_host && g_bridge.host.progress) g_bridge.host.progress(g_bridge.host_user, value);
}

// Shared gate of the lifecycle calls: PLATFORM_DONE means ready, anything else is the code to
// return.
static int32_t ready_check(void) {
  if (g_bridge.state == PLATFORM_STATE_ENDED) return PLATFORM_ENDED;
  if (g_bridge.state != PLATFORM_STATE_READY) return PLATFORM_NOT_READY;
  return PLATFORM_DONE;
}

int32_t platform_loading_finished(void) {
  int32_t code = ready_check();
  // A repeat while ready returns PLATFORM_DONE without telling the host or the bus again.
  if (code != PLATFORM_DONE || g_bridge.loading_finished_sent) return code;
  g_bridge.loading_finished_sent = true;
  if (g_bridge.has_host && g_bridge.host.loading_finished) g_bridge.host.loading_finished(g_bridge.host_user);
  emit("game.loading_finished", nullptr, 0, 1);
  return PLATFORM_DONE;
}

// Once only, like platform_loading_finished, but told to the host alone with no bus event.
int32_t platform_gameplay_ready(void) {
  int32_t code = ready_check();
  if (code != PLATFORM_DONE || g_bridge.gameplay_ready_sent) return code;
  g_bridge.gameplay_ready_sent = true;
  if (g_bridge.has_host && g_bridge.host.gameplay_ready) g_bridge.host.gameplay_ready(g_bridge.host_user);
  return PLATFORM_DONE;
}

// Accepted in any state, so input seen before the bridge is ready still counts later.
void platform_note_first_input(void) { g_bridge.first_input = true; }

int32_t platform_gameplay_start(void* argument) {
  int32_t code = ready_check();
  if (code != PLATFORM_DONE) return code;
  if (!g_bridge.first_input) {
    qv_log(QV_LOG_WARN, nullptr, "platform_sdk: gameplay_start ignored before first input");
    return PLATFORM_NO_INPUT;
  }
  if (g_bridge.running) return PLATFORM_ALREADY_RUNNING;
  g_bridge.running = true;
  g_bridge.ever_started = true;
  // The argument goes to the host as it is; the event carries no payload.
  if (g_bridge.has_host && g_bridge.host.gameplay_start) g_bridge.host.gameplay_start(g_bridge.host_user, argument);
  emit("gameplay.start", nullptr, 0, 1);
  return PLATFORM_DONE;
}

int32_t platform_gameplay_stop(void) {
  int32_t code = ready_check();
  if (code != PLATFORM_DONE) return code;
  if (!g_bridge.running) return PLATFORM_NOT_RUNNING;
  g_bridge.running = false;
  if (g_bridge.has_host && g_bridge.host.gameplay_stop) g_bridge.host.gameplay_stop(g_bridge.host_user);
  emit("gameplay.stop", nullptr, 0, 1);
  return PLATFORM_DONE;
}

int32_t platform_custom_event(const char* a, const char* b, const char* c) {
  // Names are checked before the state, so a bad name gives PLATFORM_FAILED even when the bridge
  // is not ready.
  if (!platform_valid_name(a) || !platform_valid_name(b) || !platform_valid_name(c)) return PLATFORM_FAILED;
  if (g_bridge.state != PLATFORM_STATE_READY) return PLATFORM_NOT_READY;
  if (!g_bridge.has_host || !g_bridge.host.custom_event) return PLATFORM_NO_HOST;
  g_bridge.host.custom_event(g_bridge.host_user, a, b, c);
  return PLATFORM_DONE;
}

void platform_end(void) {
  if (g_bridge.state == PLATFORM_STATE_ENDED) return;
  // Runs before the state changes, so the host can still complete a pending advertisement from its
  // shutdown. One left after that is dropped below with no result event or callback.
  if (g_bridge.has_host && g_bridge.host.shutdown) g_bridge.host.shutdown(g_bridge.host_user);
  g_bridge.state = PLATFORM_STATE_ENDED;
  g_bridge.running = false;
  memset(g_bridge.pause, 0, sizeof g_bridge.pause);
  memset(g_bridge.resume, 0, sizeof g_bridge.resume);
  g_bridge.ad_kind = kAdNone;
  g_bridge.ad_callback = nullptr;
  g_bridge.ad_user = nullptr;
  g_bridge.ad_placement[0] = 0;
}

void platform_update_play(bool active, bool input_this_frame) {
  // Noted before the start check, so the first input can start play in the same frame.
  if (input_this_frame) platform_note_first_input();
  if (g_bridge.state != PLATFORM_STATE_READY) return;
  if (active && !g_bridge.running && g_bridge.first_input) {
    platform_gameplay_start(nullptr);
  } else if (!active && g_bridge.running) {
    platform_gameplay_stop();
  }
}

// >>listeners
uint32_t platform_on_pause(platform_listener_fn fn, void* user) { return add_listener(g_bridge.pause, fn, user); }

uint32_t platform_on_resume(platform_listener_fn fn, void* user) { return add_listener(g_bridge.resume, fn, user); }

// Searches both lists, as the id does not say which one it came from; an unknown id changes
// nothing.
void platform_remove_listener(uint32_t id) {
  if (id == 0) return;
  for (Listener& l : g_bridge.pause) {
    if (l.id == id) memset(&l, 0, sizeof l);
  }
  for (Listener& l : g_bridge.resume) {
    if (l.id == id) memset(&l, 0, sizeof l);
  }
}

// >>advertisements
int32_t platform_show_interstitial(const char* placement, platform_ad_callback callback, void* user) {
  return show(kAdInterstitial, placement, callback, user);
}

int32_t platform_show_rewarded(const char* placement, platform_ad_callback callback, void* user) {
  return show(kAdRewarded, placement, callback, user);
}

void platform_complete_interstitial(const platform_ad_result* result) { complete(kAdInterstitial, result); }

void platform_complete_rewarded(const platform_ad_result* result) { complete(kAdRewarded, result); }

// "level_1" passes; "Level" fails on its capital and "" on its length.
bool platform_valid_name(const char* s) {
  if (!s) return false;
  size_t n = strlen(s);
  if (n < 1 || n > PLATFORM_NAME_MAX) return false;
  for (size_t i = 0; i < n; ++i) {
    char c = s[i];
    bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

platform_ad_result platform_ad_result_for_host_code(int32_t code) {
  // The default covers the host's failure codes 2 to 5 and any code not handled below.
  platform_ad_result r = {PLATFORM_AD_FAILED, true, false, false};
  if (code == PLATFORM_HOST_NOT_READY) r.status = PLATFORM_AD_NOT_READY;
  if (code == PLATFORM_HOST_UNSUPPORTED) {
    r.status = PLATFORM_AD_UNSUPPORTED;
    r.supported = false;
  }
  if (code == PLATFORM_HOST_BUSY) r.status = PLATFORM_AD_RATE_LIMITED;
  return r;
}

// >>queries
int32_t platform_state(void) { return g_bridge.state; }
bool platform_gameplay_ever_started(void) { return g_bridge.ever_started; }
bool platform_gameplay_running(void) { return g_bridge.running; }
bool platform_first_input_seen(void) { return g_bridge.first_input; }
bool platform_ad_in_flight(void) { return g_bridge.ad_kind != kAdNone; }
const char* platform_name(void) { return "local"; }
const char* platform_host_name(void) { return "mock"; }

const char* platform_ad_status_name(int32_t status) {
  if (status < 0 || status > PLATFORM_AD_COMPLETED) return "failed";
  return kStatusNames[status];
}

// >>events
void platform_pump_events(void) { flush_outbox(); }

int32_t platform_outbox_count(void) { return g_outbox_count; }

// Also removes the host without calling its shutdown and discards kept events, so a host must be
// installed again before platform_init.
void platform_reset(void) {
  memset(&g_bridge, 0, sizeof g_bridge);
  g_outbox_count = 0;
}
