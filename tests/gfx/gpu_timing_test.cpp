// GPU timing rings over fake timer queries: reclaiming, the ring-full
// warning and its once-only rule, read order, enabling and misuse.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/gfx/gpu_timing.h"
#include "gfx_test_util.h"

namespace {

// Fake queries: ids count up; a query's result is its id x 1000 ns and is
// available once the test says so.
struct FakeQueries {
  // Counting starts at 1, so the first ring made in a test holds queries 1 to 8 and a test can
  // name them directly.
  uint32_t next_id = 1;
  // Looking up an id that was never entered yields false, so queries are unfinished until a test
  // marks them.
  std::map<uint32_t, bool> available;
  std::vector<std::string> calls;
  uint32_t open = 0;
};
// The operations are plain function pointers without a context argument, so the fakes reach the
// current test's state through this global.
FakeQueries* g_fake;

void fake_gen(uint32_t n, uint32_t* ids) {
  for (uint32_t i = 0; i < n; ++i) ids[i] = g_fake->next_id++;
}
void fake_del(uint32_t n, const uint32_t*) { g_fake->calls.push_back("del " + std::to_string(n)); }
void fake_begin(uint32_t id) {
  g_fake->open = id;
  g_fake->calls.push_back("begin " + std::to_string(id));
}
void fake_end(void) { g_fake->calls.push_back("end"); }
bool fake_available(uint32_t id) { return g_fake->available[id]; }
uint64_t fake_result(uint32_t id) { return (uint64_t)id * 1000u; }
void fake_push(uint32_t, const char* name) { g_fake->calls.push_back(std::string("push ") + name); }
void fake_pop(void) { g_fake->calls.push_back("pop"); }

// Positional initialisation: the order must match the fields of qv_timing_ops.
const qv_timing_ops kOps = {fake_gen, fake_del, fake_begin, fake_end, fake_available, fake_result, fake_push, fake_pop};

// GoogleTest builds a new fixture object for each test, so ids and recorded calls start afresh,
// and g_fake is pointed at the new object before the module can call a fake.
class Timing : public ::testing::Test {
 protected:
  void SetUp() override {
    g_fake = &fake;
    // The two flags say that timer queries are available and debug groups are not; some tests
    // start again with other values.
    qv_timing_init(&timing, &kOps, true, false);
  }
  // Runs even after a test that has already shut down, so shutdown must accept a second call.
  void TearDown() override { qv_timing_shutdown(&timing); }
  void segment(const char* name) {
    qv_timing_begin(&timing, name);
    qv_timing_end(&timing);
  }
  FakeQueries fake;
  qv_timing timing;
  gfxtest::LogCapture log;
};

// Compared character for character with the logged text, including the long dash.
const char kWarning[] = "gpu_timing: segment ring full and oldest query not ready — dropping pipeline";

TEST_F(Timing, ResultsComeBackOldestFirst) {
  for (int i = 0; i < 3; ++i) segment("scene");
  uint64_t ns = 0;
  EXPECT_FALSE(qv_timing_read(&timing, "scene", &ns)) << "nothing available yet";
  // Eight queries are marked ready although only three were begun: reading must stop at the last
  // pending one, not at the last available one.
  for (uint32_t id = 1; id <= 8; ++id) fake.available[id] = true;
  std::vector<uint64_t> got;
  while (qv_timing_read(&timing, "scene", &ns)) got.push_back(ns);
  EXPECT_EQ(got, (std::vector<uint64_t>{1000, 2000, 3000}));
  EXPECT_FALSE(qv_timing_read(&timing, "other", &ns));
}

TEST_F(Timing, NinthBeginReclaimsTheOldestWhenReady) {
  for (int i = 0; i < 8; ++i) segment("ui");
  fake.available[1] = true;
  segment("ui");  // ninth: query 1 is reclaimed and reused
  EXPECT_TRUE(log.lines.empty());
  // The last recorded call is "end", so the one before it shows which query the ninth segment
  // used.
  EXPECT_EQ(fake.calls[fake.calls.size() - 2], "begin 1");
  uint64_t ns = 0;
  fake.available[2] = true;
  ASSERT_TRUE(qv_timing_read(&timing, "ui", &ns));
  EXPECT_EQ(ns, 2000u) << "the reclaimed result was consumed; reading goes on with the next";
}

TEST_F(Timing, RingFullWarningOnceUntilAReadSucceeds) {
  for (int i = 0; i < 8; ++i) segment("post");
  segment("post");  // oldest not ready: warn and empty the ring
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0].level, QV_LOG_WARN);
  EXPECT_EQ(log.lines[0].tag, "gfx");
  EXPECT_EQ(log.lines[0].text, kWarning);
  // Overflows must not repeat the message while no result has been read.
  for (int i = 0; i < 8; ++i) segment("post");  // full again
  EXPECT_EQ(log.lines.size(), 1u) << "warned once";
  // The ring restarted at query 1 (write index 0); after the reset, query 1
  // holds the ninth begin and query 2 the next one.
  fake.available[1] = true;
  uint64_t ns = 0;
  ASSERT_TRUE(qv_timing_read(&timing, "post", &ns));
  // Nine begins cannot fit into eight slots. Query 1 has been read, so the oldest pending one is
  // query 2, which was never made ready, and the overflow has to warn again.
  for (int i = 0; i < 9; ++i) segment("post");  // fills the ring, then overflows it
  EXPECT_EQ(log.lines.size(), 2u) << "a successful read re-arms the warning";
}

TEST_F(Timing, DisablingEndsTheOpenQueryAndEmptiesRings) {
  segment("a");
  // Left open on purpose, so that disabling has a running query to end.
  qv_timing_begin(&timing, "a");
  qv_timing_set_enabled(&timing, false);
  EXPECT_EQ(fake.calls.back(), "end");
  size_t calls = fake.calls.size();
  segment("a");  // no-op while disabled
  EXPECT_EQ(fake.calls.size(), calls);
  // Query 1 would now deliver a result, so the failing read can only come from the emptied ring.
  fake.available[1] = true;
  uint64_t ns = 0;
  EXPECT_FALSE(qv_timing_read(&timing, "a", &ns)) << "pending flags were cleared";
  qv_timing_set_enabled(&timing, true);
  segment("a");
  // Exactly one begin and one end: the segment works again after enabling, without any delete in
  // between.
  EXPECT_EQ(fake.calls.size(), calls + 2);
}

TEST_F(Timing, DebugGroupsWrapSegmentsWhenAvailable) {
  // The setup started without debug groups. Shutting down before a segment exists records no call,
  // so the list below can be compared whole.
  qv_timing_shutdown(&timing);
  qv_timing_init(&timing, &kOps, true, true);
  segment("shadow");
  EXPECT_EQ(fake.calls, (std::vector<std::string>{"push shadow", "begin 1", "end", "pop"}));
}

TEST_F(Timing, UnavailableQueriesDoNothing) {
  qv_timing_shutdown(&timing);
  // Debug groups are on here but queries are not: a segment then does not even push its name.
  qv_timing_init(&timing, &kOps, false, true);
  segment("x");
  uint64_t ns = 0;
  EXPECT_FALSE(qv_timing_read(&timing, "x", &ns));
  EXPECT_TRUE(fake.calls.empty());
}

TEST_F(Timing, ContextLossForgetsSegmentsWithoutDeleting) {
  segment("a");
  segment("b");
  // After a loss the query objects are gone with their context, so the segments are dropped first
  // and the later shutdown finds nothing to delete.
  qv_timing_context_lost(&timing);
  EXPECT_EQ(timing.segment_count, 0u);
  qv_timing_shutdown(&timing);
  // A search from the back limited to position 0 is a "starts with" test.
  for (const std::string& c : fake.calls) EXPECT_NE(c.rfind("del", 0), 0u) << "dead queries are not deleted";
}

TEST_F(Timing, Misuse) {
  qv_timing_begin(&timing, "a");
  EXPECT_DEATH(qv_timing_begin(&timing, "b"), "a timing segment is already open");
  qv_timing_end(&timing);
  char name[16];
  for (int i = 0; i < 15; ++i) {  // with "a": 16 segments
    snprintf(name, sizeof name, "s%d", i);
    segment(name);
  }
  EXPECT_DEATH(segment("s16"), "more than 16 timing segments");
}

}  // namespace
