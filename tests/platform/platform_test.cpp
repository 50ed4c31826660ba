// The platform bridge: states and codes, progress, play start and stop,
// listeners, advertisements with their host codes and events, the mock host.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "engine/log/log.h"
#include "game/events/game_events.h"
#include "game/platform/platform_mock.h"
#include "game/platform/platform_sdk.h"

namespace {

// Registers itself as a log sink for its own lifetime, so a test captures only what is logged
// between its declaration and the end of its scope. The object's address is the sink's user
// pointer and also the key for removal, so a copied or moved LogCapture would not be registered
// itself, yet would still try to remove a sink when destroyed.
struct LogCapture {
  std::vector<std::string> lines;
  static void sink(int level, const char*, const char* message, void* user) {
    // Levels below warning are dropped, so a test can expect an empty list even if the bridge logs
    // ordinary information.
    if (level >= QV_LOG_WARN) static_cast<LogCapture*>(user)->lines.push_back(message);
  }
  LogCapture() { qv_log_add_sink(sink, this); }
  ~LogCapture() { qv_log_remove_sink(sink, this); }
  // Matches whole messages, not substrings, so a reworded warning counts as zero. Each comparison
  // adds 0 or 1 to n.
  int count(const char* text) const {
    int n = 0;
    for (const std::string& l : lines) n += l == text;
    return n;
  }
};

// A scripted host that records what the bridge tells it.
struct FakeHost {
  // What init returns. With no report made inside init, true makes the bridge ready at once and
  // false leaves it initialising until platform_report_ready is called.
  bool init_result = true;
  int report_in_init = -1;  // -1 none, 0 failure, 1 ready
  // The pending code keeps an advertisement in flight after show returns, so by default a test
  // must complete it by hand.
  int32_t show_code = PLATFORM_HOST_PENDING;
  bool complete_in_show = false;
  std::vector<float> progress;
  int loading_finished = 0, gameplay_ready = 0, starts = 0, stops = 0, shutdowns = 0, custom = 0;
  std::vector<std::string> shown;
};

// The report is made while platform_init is still on the stack, before the return value is known.
// The bridge therefore has to let a report win over init_result, which the rows of
// InitCodesFollowTheState check in both directions.
bool host_init(void* u) {
  FakeHost* h = static_cast<FakeHost*>(u);
  if (h->report_in_init >= 0) platform_report_ready(h->report_in_init == 1);
  return h->init_result;
}
void host_progress(void* u, float v) { static_cast<FakeHost*>(u)->progress.push_back(v); }
void host_loading(void* u) { static_cast<FakeHost*>(u)->loading_finished++; }
void host_ready(void* u) { static_cast<FakeHost*>(u)->gameplay_ready++; }
void host_start(void* u, void*) { static_cast<FakeHost*>(u)->starts++; }
void host_stop(void* u) { static_cast<FakeHost*>(u)->stops++; }
void host_custom(void* u, const char*, const char*, const char*) { static_cast<FakeHost*>(u)->custom++; }
// Serves both the interstitial and the rewarded slot of kFullHost, so shown mixes the two kinds.
// The completion inside the call is an interstitial one, so complete_in_show suits
// platform_show_interstitial only. show_code is still returned after it, which lets a test see
// which of the two answers counts.
int32_t host_show(void* u, const char* placement) {
  FakeHost* h = static_cast<FakeHost*>(u);
  h->shown.push_back(placement);
  if (h->complete_in_show) {
    platform_ad_result r = {PLATFORM_AD_COMPLETED, true, true, false};
    platform_complete_interstitial(&r);
  }
  return h->show_code;
}
void host_shutdown(void* u) { static_cast<FakeHost*>(u)->shutdowns++; }

// Filled by position, so the entries must keep the order of the fields in platform_host. The table
// has no user data of its own: the FakeHost pointer travels separately through platform_set_host.
const platform_host kFullHost = {host_init,   host_progress, host_loading, host_ready, host_start,
                                 host_stop,   host_custom,   host_show,    host_show,  host_shutdown};

// Collects advertisement callbacks. Each result is copied out of the pointer, and the size of got
// shows how often the callback ran, so zero and double deliveries are both visible. The object
// must outlive the request that was given its address.
struct Results {
  std::vector<platform_ad_result> got;
  static void cb(void* u, const platform_ad_result* r) { static_cast<Results*>(u)->got.push_back(*r); }
};

// Plain globals because the listeners are registered with a null user pointer. SetUp clears them,
// so no count carries over between tests.
int g_pauses, g_resumes;
void on_pause(void*) { g_pauses++; }
void on_resume(void*) { g_resumes++; }

// A bus event with its payload copied out, so it stays readable after the bus starts a new tick.
struct Event {
  std::string name;
  std::vector<uint8_t> bytes;
};

// The names bus_events looks for. An event published under a name not listed here is invisible to
// these tests, and a new platform event has to be added before a test can count it.
const char* const kNames[] = {"platform.ready",          "game.loading_finished",  "gameplay.start",
                              "gameplay.stop",           "ad.interstitial.request", "ad.interstitial.result",
                              "ad.rewarded.request",     "ad.rewarded.result"};

// The log stores a 64-bit hash of the name instead of the text, so each entry is compared with the
// hash of each known name and the matching name is put back. Entries of other types are skipped,
// and the order of the log is kept, which the tests rely on when they index the result.
std::vector<Event> bus_events() {
  std::vector<Event> out;
  uint32_t n = 0;
  const game_event* log = game_events_log(&n);
  for (uint32_t i = 0; i < n; ++i) {
    for (const char* name : kNames) {
      if (log[i].type != qv_hash64_str(name)) continue;
      const uint8_t* p = static_cast<const uint8_t*>(log[i].payload);
      // A payload of size 0 gives an empty byte vector, as game.loading_finished shows.
      out.push_back({name, std::vector<uint8_t>(p, p + log[i].size)});
    }
  }
  return out;
}

// Strings in a payload are stored as a 32-bit offset, counted from the start of the payload, to
// zero-terminated text. In a result event the placement's offset is at byte 4 and the reason's at
// byte 8, while a request event has its placement's offset at byte 0. The memcpy avoids an
// unaligned read from the byte buffer.
std::string text_at(const Event& e, uint32_t field) {
  uint32_t off;
  memcpy(&off, e.bytes.data() + field, 4);
  return std::string(reinterpret_cast<const char*>(e.bytes.data() + off));
}

class Platform : public ::testing::Test {
 protected:
  // The bus is initialised once and shared by the tests in this process, so ending the tick is
  // what drops events left by the test before. The bridge is also global state, and the reset
  // brings it back to before platform_init.
  void SetUp() override {
    if (!game_events_initialized()) game_events_init();
    game_events_end_tick();
    platform_reset();
    g_pauses = g_resumes = 0;
  }
  void install(FakeHost* h, const platform_host* table = &kFullHost) { platform_set_host(table, h); }
  // Brings the bridge to the ready state and then ends the tick, so the platform.ready event is
  // gone and a test counts its own events from zero. A failed ASSERT here leaves only this helper,
  // not the calling test.
  void ready(FakeHost* h) {
    install(h);
    ASSERT_EQ(platform_init(), PLATFORM_DONE);
    game_events_end_tick();
  }
};

// >>states and init
TEST_F(Platform, InitWithoutHostIsReadyAndPublishes) {
  EXPECT_EQ(platform_init(), PLATFORM_DONE);
  EXPECT_EQ(platform_state(), PLATFORM_STATE_READY);
  std::vector<Event> ev = bus_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].name, "platform.ready");
  // The payload is a single byte: 1 for ready, 0 for a failed start, as LateReadinessReport shows.
  ASSERT_EQ(ev[0].bytes.size(), 1u);
  EXPECT_EQ(ev[0].bytes[0], 1);
}

// Runs platform_init twice for each mix of return value and report. The second call must repeat
// the code that fits the state without publishing again, so ready_events stays at 1 even after two
// calls.
TEST_F(Platform, InitCodesFollowTheState) {
  struct Row {
    bool init_result;
    int report_in_init;
    int32_t first, second, state;
    int ready_events;
  };
  // The first two rows have no report, so the return value decides. In the third, init returns
  // false but has reported ready, and the bridge is ready. In the fourth, init returns true but
  // has reported failure, and the failure stands and is published too.
  const Row rows[] = {
      {true, -1, PLATFORM_DONE, PLATFORM_DONE, PLATFORM_STATE_READY, 1},
      {false, -1, PLATFORM_NOT_READY, PLATFORM_NOT_READY, PLATFORM_STATE_INITIALISING, 0},
      {false, 1, PLATFORM_DONE, PLATFORM_DONE, PLATFORM_STATE_READY, 1},
      {true, 0, PLATFORM_FAILED, PLATFORM_FAILED, PLATFORM_STATE_FAILED, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(testing::Message() << "init " << r.init_result << " report " << r.report_in_init);
    // Each row needs a fresh bridge and an empty bus, because SetUp runs once for the whole table.
    platform_reset();
    game_events_end_tick();
    FakeHost h;
    h.init_result = r.init_result;
    h.report_in_init = r.report_in_init;
    install(&h);
    EXPECT_EQ(platform_init(), r.first);
    EXPECT_EQ(platform_init(), r.second);
    EXPECT_EQ(platform_state(), r.state);
    EXPECT_EQ((int)bus_events().size(), r.ready_events);
    platform_set_host(nullptr, nullptr);  // the host lives only in this loop
  }
  // Ending outranks the other states: init now answers with the ended code and does not start
  // again.
  platform_end();
  EXPECT_EQ(platform_init(), PLATFORM_ENDED);
}

TEST_F(Platform, LateReadinessReport) {
  FakeHost h;
  h.init_result = false;
  install(&h);
  EXPECT_EQ(platform_init(), PLATFORM_NOT_READY);
  // While the host is still initialising, lifecycle calls are refused instead of being kept for
  // later.
  EXPECT_EQ(platform_loading_finished(), PLATFORM_NOT_READY);
  platform_report_ready(false);
  EXPECT_EQ(platform_state(), PLATFORM_STATE_FAILED);
  std::vector<Event> ev = bus_events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].bytes[0], 0);
  platform_report_ready(true);  // only while initialising
  EXPECT_EQ(platform_state(), PLATFORM_STATE_FAILED);
}

// >>lifecycle
TEST_F(Platform, ProgressOnlyRisesAndIsClamped) {
  FakeHost h;
  ready(&h);
  // 0.5 is passed on, 0.4 is lower and dropped, 0.6 is passed on, and the repeated 0.6 is no rise
  // and is dropped. 7.0 is clamped to 1.0 and passed on, and -1.0 cannot rise above that. The host
  // sees three values.
  for (float v : {0.5f, 0.4f, 0.6f, 0.6f, 7.0f, -1.0f}) platform_progress(v);
  EXPECT_EQ(h.progress, (std::vector<float>{0.5f, 0.6f, 1.0f}));
  platform_end();
  // After the end the host gets no further progress, so the count stays at three.
  platform_progress(2.0f);
  EXPECT_EQ(h.progress.size(), 3u);
}

TEST_F(Platform, LoadingFinishedAndGameplayReadyHappenOnce) {
  FakeHost h;
  ready(&h);
  EXPECT_EQ(platform_loading_finished(), PLATFORM_DONE);
  // A repeated call still answers done, so callers need not remember whether they made it, but the
  // host is told a single time.
  EXPECT_EQ(platform_loading_finished(), PLATFORM_DONE);
  EXPECT_EQ(platform_gameplay_ready(), PLATFORM_DONE);
  EXPECT_EQ(platform_gameplay_ready(), PLATFORM_DONE);
  EXPECT_EQ(h.loading_finished, 1);
  EXPECT_EQ(h.gameplay_ready, 1);
  std::vector<Event> ev = bus_events();
  ASSERT_EQ(ev.size(), 1u);  // gameplay_ready publishes nothing
  EXPECT_EQ(ev[0].name, "game.loading_finished");
  EXPECT_TRUE(ev[0].bytes.empty());
}

TEST_F(Platform, GameplayStartNeedsFirstInput) {
  LogCapture log;
  FakeHost h;
  // Before init the missing readiness is reported first. The missing input is only looked at once
  // the bridge is ready.
  EXPECT_EQ(platform_gameplay_start(nullptr), PLATFORM_NOT_READY);
  ready(&h);
  const char* warning = "platform_sdk: gameplay_start ignored before first input";
  EXPECT_EQ(platform_gameplay_start(nullptr), PLATFORM_NO_INPUT);
  EXPECT_EQ(platform_gameplay_start(nullptr), PLATFORM_NO_INPUT);
  EXPECT_EQ(log.count(warning), 2);  // once per call
  EXPECT_FALSE(platform_gameplay_running());
  EXPECT_TRUE(bus_events().empty());
  // The refused starts left nothing running, so there is nothing to stop.
  EXPECT_EQ(platform_gameplay_stop(), PLATFORM_NOT_RUNNING);

  platform_note_first_input();
  EXPECT_EQ(platform_gameplay_start(nullptr), PLATFORM_DONE);
  EXPECT_EQ(platform_gameplay_start(nullptr), PLATFORM_ALREADY_RUNNING);
  EXPECT_TRUE(platform_gameplay_running());
  EXPECT_TRUE(platform_gameplay_ever_started());
  EXPECT_EQ(platform_gameplay_stop(), PLATFORM_DONE);
  EXPECT_EQ(platform_gameplay_stop(), PLATFORM_NOT_RUNNING);
  EXPECT_EQ(h.starts, 1);
  EXPECT_EQ(h.stops, 1);
  std::vector<Event> ev = bus_events();
  // Two events from the whole sequence: the refused starts, the repeated start and the repeated
  // stop publish nothing.
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].name, "gameplay.start");
  EXPECT_EQ(ev[1].name, "gameplay.stop");
  platform_end();
  EXPECT_EQ(platform_gameplay_start(nullptr), PLATFORM_ENDED);
  EXPECT_EQ(platform_gameplay_stop(), PLATFORM_ENDED);
  EXPECT_EQ(h.shutdowns, 1);
}

// The first argument says whether the game wants to be in play, the second whether input came in
// this frame. The call is meant for each frame, so unlike platform_gameplay_start it does not warn
// while input is missing.
TEST_F(Platform, PerFramePlayDecision) {
  LogCapture log;
  FakeHost h;
  ready(&h);
  platform_update_play(true, false);  // no input yet: waits quietly
  EXPECT_FALSE(platform_gameplay_running());
  EXPECT_TRUE(log.lines.empty());
  platform_update_play(true, true);
  EXPECT_TRUE(platform_gameplay_running());
  // Already running, so this frame starts nothing. The stop comes from the next call, where play
  // is no longer wanted.
  platform_update_play(true, false);
  platform_update_play(false, false);
  EXPECT_FALSE(platform_gameplay_running());
  platform_update_play(true, false);  // input was seen in this run
  EXPECT_TRUE(platform_gameplay_running());
  // The second and the fifth call start play, and the fourth stops it.
  EXPECT_EQ(h.starts, 2);
  EXPECT_EQ(h.stops, 1);
}

TEST_F(Platform, CustomEventNames) {
  FakeHost h;
  // Readiness is checked before the name, since this same shape of name is accepted later.
  EXPECT_EQ(platform_custom_event("a", "b", "c"), PLATFORM_NOT_READY);
  ready(&h);
  struct Row {
    const char* name;
    int32_t code;
  } rows[] = {
      {"level_up", PLATFORM_DONE},
      {"a-b_c-0123456789", PLATFORM_DONE},
      {"abcdefghijabcdefghijabcdefghij12", PLATFORM_DONE},  // 32
      {"abcdefghijabcdefghijabcdefghij123", PLATFORM_FAILED},
      {"", PLATFORM_FAILED},
      {"Level", PLATFORM_FAILED},
      {"a b", PLATFORM_FAILED},
      {"a.b", PLATFORM_FAILED},
      {nullptr, PLATFORM_FAILED},
  };
  // Only the middle argument varies. The accepted names have 1 to 32 characters from lower-case
  // letters, digits, underscore and hyphen. Upper case, space, dot, empty and null are refused.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name ? r.name : "(null)");
    EXPECT_EQ(platform_custom_event("ok", r.name, "ok"), r.code);
  }
  // The three accepted rows reached the host, and the refused ones were stopped in the bridge.
  EXPECT_EQ(h.custom, 3);
  // A host may leave a callback null. The bridge is still ready then, and the call answers that
  // there is no host for it.
  platform_host no_custom = kFullHost;
  no_custom.custom_event = nullptr;
  platform_set_host(&no_custom, &h);
  EXPECT_EQ(platform_custom_event("a", "b", "c"), PLATFORM_NO_HOST);
}

// >>listeners
TEST_F(Platform, ListenerIdsAndCapacity) {
  // Identifiers start at 1 because 0 is the answer for a refused registration, whether for a null
  // callback, a full list or an ended bridge.
  uint32_t a = platform_on_pause(on_pause, nullptr);
  uint32_t b = platform_on_resume(on_resume, nullptr);
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(b, 2u);  // one counter for both lists
  EXPECT_EQ(platform_on_pause(nullptr, nullptr), 0u);
  // Starts at 1 because listener a already holds one pause slot. The resume listener takes no room
  // in the pause list, so exactly PLATFORM_LISTENER_CAP pause listeners fit.
  for (int i = 1; i < PLATFORM_LISTENER_CAP; ++i) EXPECT_NE(platform_on_pause(on_pause, nullptr), 0u);
  EXPECT_EQ(platform_on_pause(on_pause, nullptr), 0u);  // full
  // Removing one frees its slot, so the next registration succeeds although the list was full.
  platform_remove_listener(a);
  EXPECT_NE(platform_on_pause(on_pause, nullptr), 0u);
  platform_end();
  EXPECT_EQ(platform_on_pause(on_pause, nullptr), 0u);
  EXPECT_EQ(platform_on_resume(on_resume, nullptr), 0u);
}

// >>advertisements
TEST_F(Platform, HostCodesMapToResults) {
  struct Row {
    int32_t code;
    int32_t status;
    bool supported;
    const char* reason;
  } rows[] = {
      {1, PLATFORM_AD_NOT_READY, true, "not_ready"},     {2, PLATFORM_AD_FAILED, true, "failed"},
      {5, PLATFORM_AD_FAILED, true, "failed"},           {6, PLATFORM_AD_UNSUPPORTED, false, "unsupported"},
      {7, PLATFORM_AD_RATE_LIMITED, true, "rate_limited"}, {9, PLATFORM_AD_FAILED, true, "failed"},
      {-3, PLATFORM_AD_FAILED, true, "failed"},
  };
  FakeHost h;
  ready(&h);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    // Clears the events of the row before, so each row sees exactly its own request and result.
    game_events_end_tick();
    h.show_code = r.code;
    Results res;
    // The caller gets the host's raw code back, while the callback gets the mapped status. For
    // example, code 9 is returned as 9 but arrives as PLATFORM_AD_FAILED. The callback has already
    // run when the call returns.
    EXPECT_EQ(platform_show_interstitial("menu", Results::cb, &res), r.code);
    ASSERT_EQ(res.got.size(), 1u);
    EXPECT_EQ(res.got[0].status, r.status);
    EXPECT_EQ(res.got[0].supported, r.supported);
    EXPECT_FALSE(platform_ad_in_flight());
    std::vector<Event> ev = bus_events();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].name, "ad.interstitial.request");
    EXPECT_EQ(text_at(ev[0], 0), "menu");
    EXPECT_EQ(ev[1].name, "ad.interstitial.result");
    EXPECT_EQ(ev[1].bytes[0], r.supported ? 1 : 0);
    EXPECT_EQ(text_at(ev[1], 8), r.reason);
  }
  // These are status numbers, not host codes: status 5 is named skipped, while host code 5 above
  // maps to failed.
  EXPECT_STREQ(platform_ad_status_name(8), "failed");
  EXPECT_STREQ(platform_ad_status_name(5), "skipped");
}

TEST_F(Platform, PendingAdPausesAndCompletes) {
  FakeHost h;
  ready(&h);
  platform_on_pause(on_pause, nullptr);
  platform_on_resume(on_resume, nullptr);
  Results res;
  // The host's pending code reaches the caller as done: the request was taken, and its outcome
  // comes later through the callback.
  EXPECT_EQ(platform_show_rewarded("shop", Results::cb, &res), PLATFORM_DONE);
  EXPECT_TRUE(platform_ad_in_flight());
  EXPECT_EQ(g_pauses, 1);
  EXPECT_EQ(g_resumes, 0);
  platform_ad_result wrong = {PLATFORM_AD_COMPLETED, true, true, false};
  platform_complete_interstitial(&wrong);  // not the kind in flight
  EXPECT_TRUE(platform_ad_in_flight());

  // A second request while one shows: rate limited at once, no callback.
  Results second;
  EXPECT_EQ(platform_show_interstitial("again", Results::cb, &second), PLATFORM_BUSY);
  EXPECT_TRUE(second.got.empty());
  EXPECT_TRUE(platform_ad_in_flight());

  platform_ad_result done = {PLATFORM_AD_COMPLETED, true, true, true};
  platform_complete_rewarded(&done);
  EXPECT_FALSE(platform_ad_in_flight());
  EXPECT_EQ(g_resumes, 1);
  ASSERT_EQ(res.got.size(), 1u);
  EXPECT_TRUE(res.got[0].rewarded);
  platform_complete_rewarded(&done);  // nothing in flight: nothing happens
  EXPECT_EQ(res.got.size(), 1u);

  // The refused second request still publishes its own request and result, and both fall between
  // the two events of the rewarded advertisement that is showing.
  std::vector<Event> ev = bus_events();
  ASSERT_EQ(ev.size(), 4u);
  EXPECT_EQ(ev[0].name, "ad.rewarded.request");
  EXPECT_EQ(ev[1].name, "ad.interstitial.request");
  EXPECT_EQ(ev[2].name, "ad.interstitial.result");
  EXPECT_EQ(text_at(ev[2], 4), "again");
  EXPECT_EQ(text_at(ev[2], 8), "rate_limited");
  // Rate limited still counts as supported, since the host could show advertisements at another
  // time.
  EXPECT_EQ(ev[2].bytes[0], 1);
  EXPECT_EQ(ev[3].name, "ad.rewarded.result");
  // The fixed part is 12 bytes: flags at bytes 0 to 2, then two 4-byte string offsets at 4 and 8.
  // The check keeps the reads below inside the payload.
  ASSERT_GE(ev[3].bytes.size(), 12u);
  EXPECT_EQ(ev[3].bytes[0], 1);  // supported
  EXPECT_EQ(ev[3].bytes[1], 1);  // shown
  EXPECT_EQ(ev[3].bytes[2], 1);  // rewarded
  EXPECT_EQ(text_at(ev[3], 4), "shop");
  EXPECT_EQ(text_at(ev[3], 8), "completed");
}

TEST_F(Platform, NotReadyAndNoHostRequests) {
  Results res;
  // Unlike the busy case, a request made too early does run the callback, and it publishes both
  // events. Supported is false because no host is ready to say otherwise.
  EXPECT_EQ(platform_show_interstitial(nullptr, Results::cb, &res), PLATFORM_NOT_READY);
  ASSERT_EQ(res.got.size(), 1u);
  EXPECT_EQ(res.got[0].status, PLATFORM_AD_NOT_READY);
  EXPECT_FALSE(res.got[0].supported);
  std::vector<Event> ev = bus_events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(text_at(ev[0], 0), "");  // an absent placement counts as empty

  EXPECT_EQ(platform_init(), PLATFORM_DONE);  // no host at all
  Results res2;
  // Ready without a host fails instead of reporting unsupported, so the supported flag stays true.
  EXPECT_EQ(platform_show_rewarded("x", Results::cb, &res2), PLATFORM_FAILED);
  ASSERT_EQ(res2.got.size(), 1u);
  EXPECT_EQ(res2.got[0].status, PLATFORM_AD_FAILED);
  EXPECT_TRUE(res2.got[0].supported);
  platform_end();
  EXPECT_EQ(platform_show_rewarded("x", Results::cb, &res2), PLATFORM_ENDED);
  // After the end the return code is the only answer: res2 still holds just the earlier result.
  EXPECT_EQ(res2.got.size(), 1u);
}

TEST_F(Platform, HostThatCompletesInsideShow) {
  FakeHost h;
  h.complete_in_show = true;
  h.show_code = 3;
  ready(&h);
  Results res;
  // The completion arrives while the bridge is still inside the host's show call. The code
  // returned afterwards is passed to the caller but must not produce a second result.
  EXPECT_EQ(platform_show_interstitial("p", Results::cb, &res), 3);
  ASSERT_EQ(res.got.size(), 1u);  // the host's own completion, not the mapped code
  EXPECT_EQ(res.got[0].status, PLATFORM_AD_COMPLETED);
}

TEST_F(Platform, OversizedPlacementIsDroppedFromEventsOnly) {
  LogCapture log;
  FakeHost h;
  ready(&h);
  std::string big(5000, 'p');
  Results res;
  // The full string is too long for an event, so the request event is dropped whole with one
  // warning. The show itself goes on, and the host receives the placement cut to 63 characters.
  EXPECT_EQ(platform_show_interstitial(big.c_str(), Results::cb, &res), PLATFORM_DONE);
  EXPECT_EQ(log.count("platform_sdk: event payload string exceeds GAME_EVENT_EMIT_MAX -> dropped"), 1);
  EXPECT_TRUE(bus_events().empty());
  ASSERT_EQ(h.shown.size(), 1u);
  EXPECT_EQ(h.shown[0], std::string(63, 'p'));  // the kept placement
  platform_ad_result done = {PLATFORM_AD_COMPLETED, true, true, false};
  platform_complete_interstitial(&done);
  std::vector<Event> ev = bus_events();
  // The result event is built from the cut placement, so it fits and is published although its
  // request never was.
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(text_at(ev[0], 4), std::string(63, 'p'));
}

// Events made while the frame's log is closed wait for the next frame.
TEST_F(Platform, ClosedBusKeepsEventsInOrder) {
  FakeHost h;
  ready(&h);
  platform_note_first_input();
  game_events_set_closed(true);
  EXPECT_EQ(platform_gameplay_start(nullptr), PLATFORM_DONE);
  EXPECT_EQ(platform_gameplay_stop(), PLATFORM_DONE);
  // Both calls took effect at once; only their events wait in the outbox.
  EXPECT_EQ(platform_outbox_count(), 2);
  // The pump has to come after the tick ends: the new frame's log takes events again, and the
  // outbox is emptied into it with the start still ahead of the stop.
  game_events_end_tick();
  platform_pump_events();
  EXPECT_EQ(platform_outbox_count(), 0);
  std::vector<Event> ev = bus_events();
  ASSERT_EQ(ev.size(), 2u);
  EXPECT_EQ(ev[0].name, "gameplay.start");
  EXPECT_EQ(ev[1].name, "gameplay.stop");
}

// >>mock host
TEST_F(Platform, MockHostAnswers) {
  // One mock button press: the button, the kind of advertisement it belongs to, and the result and
  // text line it must give. The line for an interstitial has no rewarded field.
  struct Row {
    int32_t button;
    bool rewarded_ad;
    int32_t status;
    bool shown, rewarded;
    const char* line;
  } rows[] = {
      {PLATFORM_MOCK_CLOSE_INTERSTITIAL, false, PLATFORM_AD_COMPLETED, true, false,
       "interstitial: supported=1 shown=1 reason=completed"},
      {PLATFORM_MOCK_REWARD_SUCCESS, true, PLATFORM_AD_COMPLETED, true, true,
       "rewarded: supported=1 shown=1 rewarded=1 reason=completed"},
      {PLATFORM_MOCK_REWARD_SKIP, true, PLATFORM_AD_SKIPPED, true, false,
       "rewarded: supported=1 shown=1 rewarded=0 reason=skipped"},
      {PLATFORM_MOCK_REWARD_DECLINE, true, PLATFORM_AD_DECLINED, false, false,
       "rewarded: supported=1 shown=0 rewarded=0 reason=declined"},
      {PLATFORM_MOCK_REWARD_FAIL, true, PLATFORM_AD_FAILED, false, false,
       "rewarded: supported=1 shown=0 rewarded=0 reason=failed"},
  };
  // The mock must be installed before init, or the bridge would become ready with no host and the
  // show calls would fail.
  platform_mock_install();
  EXPECT_STREQ(platform_mock_last_result(), "none");
  ASSERT_EQ(platform_init(), PLATFORM_DONE);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.line);
    Results res;
    int32_t code = r.rewarded_ad ? platform_show_rewarded("", Results::cb, &res)
                                 : platform_show_interstitial("", Results::cb, &res);
    EXPECT_EQ(code, PLATFORM_DONE);
    EXPECT_EQ(platform_mock_pending_kind(), r.rewarded_ad ? PLATFORM_MOCK_KIND_REWARDED : PLATFORM_MOCK_KIND_INTERSTITIAL);
    // The empty placement passed above is shown by the mock as "default".
    EXPECT_STREQ(platform_mock_pending_placement(), "default");
    // A button of the other kind does nothing.
    EXPECT_FALSE(platform_mock_answer(r.rewarded_ad ? PLATFORM_MOCK_CLOSE_INTERSTITIAL : PLATFORM_MOCK_REWARD_SUCCESS));
    // Succeeds only because the wrong button before it left the advertisement pending. Answering
    // clears the pending kind and delivers the callback before returning.
    EXPECT_TRUE(platform_mock_answer(r.button));
    EXPECT_EQ(platform_mock_pending_kind(), PLATFORM_MOCK_KIND_NONE);
    EXPECT_STREQ(platform_mock_last_result(), r.line);
    ASSERT_EQ(res.got.size(), 1u);
    EXPECT_EQ(res.got[0].status, r.status);
    EXPECT_EQ(res.got[0].shown, r.shown);
    EXPECT_EQ(res.got[0].rewarded, r.rewarded);
    EXPECT_TRUE(res.got[0].supported);
  }
  EXPECT_FALSE(platform_mock_answer(PLATFORM_MOCK_REWARD_SUCCESS));  // nothing pending
  EXPECT_FALSE(platform_mock_answer(42));
}

}  // namespace
