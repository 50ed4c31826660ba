// The game event bus: drop and warning rules, reactor cursors and passes,
// sequence numbers and ticks, misuse.
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "engine/log/log.h"
#include "game/events/game_event_names.h"
#include "game/events/game_events.h"

namespace {

// Collects the text of untagged warnings while it is in scope. It registers its own address as the
// sink's user pointer, so an instance must stay where it was built, and the destructor removes the
// same pair.
struct LogCapture {
  std::vector<std::string> lines;
  static void sink(int level, const char* tag, const char* message, void* user) {
    if (level == QV_LOG_WARN && tag[0] == 0) static_cast<LogCapture*>(user)->lines.push_back(message);
  }
  LogCapture() { qv_log_add_sink(sink, this); }
  ~LogCapture() { qv_log_remove_sink(sink, this); }
};

// Gives each test a freshly initialised bus, which is why the expected messages and numbers can
// start from tick 0 and sequence 0. The log level is set to warnings first, as several tests count
// them.
class BusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv_log_set_level(QV_LOG_WARN);
    game_events_init();
  }
  void TearDown() override {
    game_events_shutdown();
    qv_log_set_level(QV_LOG_INFO);
  }
};

const uint64_t kType = 0x1234;

TEST_F(BusTest, LogOverflowDropsWithOneWarningPerFrame) {
  LogCapture log;
  uint32_t v = 7;
  // Four bytes per event make 8192 * 4 = 32768 bytes, far below the arena size, so it is the log's
  // length that overflows here. The warning text below shows both figures.
  for (int i = 0; i < GAME_EVENTS_LOG_CAP; ++i) ASSERT_NE(game_events_emit(kType, &v, 4, 4), nullptr);
  EXPECT_EQ(game_events_emit(kType, &v, 4, 4), nullptr);  // the 8193rd
  // A second drop in the same tick is counted but adds no line to the log.
  EXPECT_EQ(game_events_emit(kType, &v, 4, 4), nullptr);
  EXPECT_EQ(game_events_dropped(), 2u);
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0],
            "game_events: overflow at tick 0 -> event dropped (arena 32768/1048576, log 8192/8192); raise "
            "GAME_EVENTS_ARENA_BYTES/LOG_CAP");

  game_events_end_tick();
  EXPECT_NE(game_events_emit(kType, &v, 4, 4), nullptr);
  // Starts at 1 because the emission just above already took the first slot of the new tick.
  for (int i = 1; i < GAME_EVENTS_LOG_CAP; ++i) game_events_emit(kType, &v, 4, 4);
  EXPECT_EQ(game_events_emit(kType, &v, 4, 4), nullptr);
  EXPECT_EQ(log.lines.size(), 2u);  // a new frame may warn again
  // The drop count runs on across ticks: two from the first and one from this one.
  EXPECT_EQ(game_events_dropped(), 3u);
}

TEST_F(BusTest, PayloadCrossingTheArenaEndIsDropped) {
  LogCapture log;
  static uint8_t block[GAME_EVENTS_PAYLOAD_MAX];
  // 255 full blocks and one of 4095 bytes leave one free byte at the end.
  for (int i = 0; i < 255; ++i) ASSERT_NE(game_events_emit(kType, block, GAME_EVENTS_PAYLOAD_MAX, 8), nullptr);
  // 255 * 4096 + 4095 = 1048575 of 1048576 bytes. The log holds just 256 events at this point, so
  // the drops that follow come from the arena alone.
  ASSERT_NE(game_events_emit(kType, block, GAME_EVENTS_PAYLOAD_MAX - 1, 1), nullptr);
  EXPECT_EQ(game_events_arena_used(), (size_t)GAME_EVENTS_ARENA_BYTES - 1);
  EXPECT_EQ(game_events_emit(kType, block, 2, 1), nullptr);  // would cross the end
  // Offset 1048575 rounded up to a multiple of 2 is 1048576, the arena's end, so not even one byte
  // fits.
  EXPECT_EQ(game_events_emit(kType, block, 1, 2), nullptr);  // aligned past the end
  // This succeeds because the two dropped events took no space: a failed emission must leave the
  // arena's fill level as it was.
  EXPECT_NE(game_events_emit(kType, block, 1, 1), nullptr);  // fits exactly
  EXPECT_EQ(game_events_dropped(), 2u);
  uint32_t count = 0;
  game_events_log(&count);
  EXPECT_EQ(count, 257u);
}

TEST_F(BusTest, ArenaWarningOncePerRun) {
  LogCapture log;
  static uint8_t block[GAME_EVENTS_PAYLOAD_MAX];
  for (int frame = 0; frame < 3; ++frame) {
    // 75% of the arena is 786432 bytes, or 192 full payloads, so 193 is the smallest count that
    // crosses the mark. Each of the three frames crosses it, yet one warning is expected.
    for (int i = 0; i < 193; ++i) game_events_emit(kType, block, GAME_EVENTS_PAYLOAD_MAX, 8);  // 790528 bytes
    game_events_end_tick();
  }
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "game_events: arena over 75% (790528/1048576 B) at tick 0; consider raising GAME_EVENTS_ARENA_BYTES");
}

// A reactor that counts what it sees and emits one new event per pass.
struct ChainReactor {
  game_event_cursor cursor{};
  int seen = 0;
  int passes = 0;
  // Takes before it emits, so a pass never reads its own event. That event is left for the next
  // pass, which keeps the chain going until the bus stops it.
  void pass() {
    passes += 1;
    game_event_span s = game_events_cursor_take(&cursor);
    seen += (int)(s.end - s.begin);
    uint32_t v = (uint32_t)passes;
    game_events_emit(kType, &v, 4, 4);
  }
};

TEST_F(BusTest, ReactorChainStopsAtTheGenerationCap) {
  LogCapture log;
  ChainReactor r;
  uint32_t v = 0;
  game_events_emit(kType, &v, 4, 4);
  // Opens the reaction phase before the first pass; game_events_react_more then decides whether
  // another pass runs. With a reactor that always leaves something unread, the generation cap is
  // what ends the loop.
  game_events_react_begin();
  r.pass();
  while (game_events_react_more()) r.pass();
  game_events_set_closed(true);
  // The seed event plus one from each of 16 passes gives the 17 events of the warning. Pass 1
  // reads the seed and pass 16 reads the event of pass 15.
  EXPECT_EQ(r.passes, GAME_EVENTS_REACT_GENERATION_CAP);
  EXPECT_EQ(r.seen, 16);  // the event of the last pass stays unread
  ASSERT_EQ(log.lines.size(), 1u);
  EXPECT_EQ(log.lines[0], "game_events: react generation cap 16 hit at tick 0 (17 events)");
  game_events_end_tick();
  // The log was closed by hand above, and ending the tick has to open it again for the next
  // frame's events.
  EXPECT_FALSE(game_events_closed());
}

TEST_F(BusTest, ReactorCursorSeesEachEventOnceAndRestartsNextFrame) {
  game_event_cursor c{};
  uint32_t v = 1;
  game_events_emit(kType, &v, 4, 4);
  game_events_emit(kType, &v, 4, 4);
  game_event_span s = game_events_cursor_take(&c);
  EXPECT_EQ(s.end - s.begin, 2u);
  s = game_events_cursor_take(&c);
  // Begin and end are log indices with end excluded, so an empty span has them equal.
  EXPECT_EQ(s.end - s.begin, 0u);
  game_events_emit(kType, &v, 4, 4);
  s = game_events_cursor_take(&c);
  EXPECT_EQ(s.begin, 2u);
  EXPECT_EQ(s.end, 3u);

  game_events_end_tick();
  game_events_emit(kType, &v, 4, 4);
  s = game_events_cursor_take(&c);
  EXPECT_EQ(c.tick, 1u);
  // The cursor had reached index 3 in the previous tick. It notices the new tick and starts again
  // at 0; keeping the old index would skip the first events of the frame.
  EXPECT_EQ(s.begin, 0u);
  EXPECT_EQ(s.end, 1u);

  // A reactor that resets ignores what is already logged.
  game_event_cursor fresh{};
  game_events_cursor_skip_to_now(&fresh);
  EXPECT_EQ(game_events_cursor_take(&fresh).end - game_events_cursor_take(&fresh).begin, 0u);
}

TEST_F(BusTest, SequenceAndTickKeepRising) {
  uint32_t v = 0;
  EXPECT_EQ(game_events_tick(), 0u);
  for (int frame = 0; frame < 3; ++frame) {
    game_events_emit(kType, &v, 4, 4);
    game_events_emit(kType, &v, 4, 4);
    uint32_t count = 0;
    const game_event* log = game_events_log(&count);
    ASSERT_EQ(count, 2u);
    // Sequence numbers go on across ticks although the log itself starts empty: frame 2 holds
    // numbers 4 and 5.
    EXPECT_EQ(log[0].seq, (uint64_t)frame * 2);
    EXPECT_EQ(log[1].seq, (uint64_t)frame * 2 + 1);
    EXPECT_EQ(log[1].tick, (uint32_t)frame);
    game_events_end_tick();
  }
  for (int i = 0; i < 5; ++i) game_events_end_tick();  // frames before the game starts
  // Three ticks with events and five empty ones make 8, while the empty ones use up no sequence
  // numbers, leaving the next at 3 * 2 = 6.
  EXPECT_EQ(game_events_tick(), 8u);
  EXPECT_EQ(game_events_next_seq(), 6u);
}

TEST_F(BusTest, PayloadsAreCopiedAligned) {
  uint8_t one = 9;
  // A single byte first leaves the arena at an odd offset, so the 8-byte payload is aligned only
  // if the bus pads.
  game_events_emit(kType, &one, 1, 1);
  uint64_t wide = 0x1122334455667788ull;
  const void* copy = game_events_emit(kType, &wide, 8, 8);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ((uintptr_t)copy % 8, 0u);
  // Clearing the source shows that the returned pointer refers to the bus's own copy.
  wide = 0;
  uint64_t read = 0;
  memcpy(&read, copy, 8);
  EXPECT_EQ(read, 0x1122334455667788ull);
}

TEST_F(BusTest, LogEventCarriesItsTextAfterTheOffset) {
  std::string long_text(5000, 'a');
  const uint8_t* p = (const uint8_t*)game_events_emit_log(long_text.c_str());
  ASSERT_NE(p, nullptr);
  uint32_t count = 0;
  const game_event* log = game_events_log(&count);
  EXPECT_EQ(log[0].type, qv_hash64_str("log"));
  EXPECT_EQ(log[0].size, 4096u);
  uint32_t offset = 0;
  memcpy(&offset, p, 4);
  EXPECT_EQ(offset, 4u);
  // The text is cut to fit the payload limit: 4 bytes of offset, 4091 characters and the
  // terminator make 4096.
  EXPECT_EQ(strlen((const char*)p + 4), 4091u);
}

TEST(BusCatalogue, NamesInAnnouncementOrder) {
  const char* const* names = game_event_names();
  EXPECT_STREQ(names[0], "game.shape_changed");
  EXPECT_STREQ(names[10], "crowd.kill");
  EXPECT_STREQ(names[12], "boxes.destroyed");
  EXPECT_STREQ(names[GAME_EVENT_NAME_COUNT - 1], "log");
  game_events_init();
  game_events_register_game_names();  // checks every id against its name
  game_events_shutdown();
}

TEST(BusDeathTest, MisuseAborts) {
  // In this style each death statement runs in a newly started process. The bus it initialises is
  // gone with that process, so the parent never has one, and the last case can meet a bus that was
  // not initialised.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint32_t v = 0;
  EXPECT_DEATH(
      {
        game_events_init();
        game_events_set_closed(true);
        game_events_emit(kType, &v, 4, 4);
      },
      "game_events_emit: the event log is closed");
  EXPECT_DEATH(
      {
        game_events_init();
        game_events_emit(kType, &v, 4, 3);
      },
      "alignment must be 1, 2, 4 or 8");
  EXPECT_DEATH(
      {
        static uint8_t big[GAME_EVENTS_PAYLOAD_MAX + 1];
        game_events_init();
        game_events_emit(kType, big, sizeof big, 1);
      },
      "payload larger than 4096 bytes");
  EXPECT_DEATH(game_events_emit(kType, &v, 4, 4), "not initialized");
}

}  // namespace
