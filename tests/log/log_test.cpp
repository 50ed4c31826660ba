/*
 * Tests the logger by registering a sink that copies each line it receives into a list, then
 * comparing that list with what the calls should have produced. The level, the sinks and the
 * remembered unique texts belong to the whole process, so the fixture sets the level, clears the
 * texts and adds its sink before each test, and afterwards removes the sink and restores the
 * level. The console format is checked on captured output streams instead, and misuse that aborts
 * is checked in death tests.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/log/log.h"

namespace {

struct Line {
  int level;
  std::string tag;
  std::string text;
};

// Its address is the sink's user pointer, and so also part of the pair that identifies the
// registration.
struct Capture {
  std::vector<Line> lines;
};

// Building the tag string needs a non-null pointer; the logger passes "" for an untagged message,
// as SinkGetsEmptyTagForUntagged checks.
void capture_sink(int level, const char* tag, const char* message, void* user) {
  static_cast<Capture*>(user)->lines.push_back({level, tag, message});
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qv_log_set_level(QV_LOG_INFO);
    qv_log_reset_unique_for_tests();
    qv_log_add_sink(capture_sink, &cap);
  }
  void TearDown() override {
    // Must name the same function and pointer as in SetUp. The capture is destroyed with the
    // fixture, and a sink left registered would write into it during a later test.
    qv_log_remove_sink(capture_sink, &cap);
    qv_log_set_level(QV_LOG_INFO);
  }
  Capture cap;
};

TEST_F(LogTest, FilterByMinimumLevel) {
  struct Case {
    int min_level;
    bool info, warn, error;
  };
  const Case cases[] = {
      {QV_LOG_INFO, true, true, true},
      {QV_LOG_WARN, false, true, true},
      {QV_LOG_ERROR, false, false, true},
      {QV_LOG_NONE, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.min_level);
    cap.lines.clear();
    qv_log_set_level(c.min_level);
    qv_log(QV_LOG_INFO, "core", "i");
    qv_log(QV_LOG_WARN, "core", "w");
    qv_log(QV_LOG_ERROR, nullptr, "e");
    std::string got;
    // One letter per message makes the result readable as a whole: at the warn level the three
    // calls give "we".
    for (const Line& l : cap.lines) got += l.text;
    std::string want = std::string(c.info ? "i" : "") + (c.warn ? "w" : "") + (c.error ? "e" : "");
    EXPECT_EQ(got, want);
  }
}

TEST_F(LogTest, LevelsOutsideRangeAreDropped) {
  qv_log(3, "core", "none");
  qv_log(-1, "core", "negative");
  EXPECT_TRUE(cap.lines.empty());
}

TEST_F(LogTest, SinkGetsEmptyTagForUntagged) {
  qv_log(QV_LOG_WARN, nullptr, "game_save: %s %d", "x", 7);
  ASSERT_EQ(cap.lines.size(), 1u);
  EXPECT_EQ(cap.lines[0].tag, "");
  EXPECT_EQ(cap.lines[0].text, "game_save: x 7");
  EXPECT_EQ(cap.lines[0].level, QV_LOG_WARN);
}

// Info goes to standard output, warnings and errors to standard error. Without a tag the brackets
// disappear too.
TEST_F(LogTest, ConsoleLineFormat) {
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  qv_log(QV_LOG_ERROR, "window", "GLFW: glfwInit() failed");
  qv_log(QV_LOG_WARN, nullptr, "plain");
  qv_log(QV_LOG_INFO, "core", "hello");
  std::string out = testing::internal::GetCapturedStdout();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "ERROR [window] GLFW: glfwInit() failed\nWARN plain\n");
  EXPECT_EQ(out, "INFO [core] hello\n");
}

// Cuts: each message is filler bytes, a character that may straddle the cut
// point, and padding.
TEST_F(LogTest, LongMessagesAreCutAtUtf8Boundary) {
  struct Case {
    const char* name;
    size_t filler;
    const char* tail;
    size_t pad;
    size_t expect_kept;  // bytes kept before "..."; 0 = not cut
  };
  // A message may have 510 bytes; a longer one keeps at most 508 and gains "...". A character that
  // reaches the cut is dropped whole: with the lead at 507 its second byte would be at 508, so 507
  // bytes stay. The two-byte character at 506 goes as well, although it ends just before 508.
  const Case cases[] = {
      {"ascii 600", 600, "", 0, 508},
      {"two-byte lead at 507", 507, "\xD0\x96", 40, 507},
      {"two-byte lead at 506", 506, "\xD0\x96", 40, 506},
      {"three-byte lead at 506", 506, "\xE2\x80\x94", 40, 506},
      {"four-byte lead at 505", 505, "\xF0\x9F\x98\x80", 40, 505},
      {"510 bytes fit", 510, "", 0, 0},
      {"511 bytes are cut", 511, "", 0, 508},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cap.lines.clear();
    // The padding takes the message over the limit: 507 + 2 + 40 = 549 bytes.
    std::string text = std::string(c.filler, 'a') + c.tail + std::string(c.pad, 'b');
    qv_log(QV_LOG_INFO, nullptr, "%s", text.c_str());
    ASSERT_EQ(cap.lines.size(), 1u);
    const std::string& got = cap.lines[0].text;
    if (c.expect_kept == 0) {
      EXPECT_EQ(got, text);
      continue;
    }
    ASSERT_EQ(got.size(), c.expect_kept + 3);
    EXPECT_EQ(got.substr(0, c.expect_kept), text.substr(0, c.expect_kept));
    EXPECT_EQ(got.substr(c.expect_kept), "...");
  }
}

// Looking back for the start of a character finds none here, so the search has to stop at the
// start of the buffer, and only the dots remain.
TEST_F(LogTest, CutOfOnlyContinuationBytesKeepsNothing) {
  char buf[QV_LOG_MESSAGE_CAP];
  memset(buf, 0x80, sizeof buf);
  buf[sizeof buf - 1] = '\0';
  qv_log_cut_utf8(buf);
  EXPECT_STREQ(buf, "...");
}

// Texts are compared after formatting: "a" and "b" share a format but count as two messages. The
// result tells whether the message was emitted.
TEST_F(LogTest, UniqueEmitsEachTextOnce) {
  EXPECT_TRUE(qv_log_unique(QV_LOG_WARN, "gfx", "missing %s", "a"));
  EXPECT_FALSE(qv_log_unique(QV_LOG_WARN, "gfx", "missing %s", "a"));
  EXPECT_TRUE(qv_log_unique(QV_LOG_WARN, "gfx", "missing %s", "b"));
  // Plain logging does not record texts.
  qv_log(QV_LOG_WARN, "gfx", "missing c");
  EXPECT_TRUE(qv_log_unique(QV_LOG_WARN, "gfx", "missing c"));
  // The lines are a, b, the plain c and the unique c; the refused repeat of a adds none.
  ASSERT_EQ(cap.lines.size(), 4u);
  EXPECT_EQ(cap.lines[0].text, "missing a");
  EXPECT_EQ(cap.lines[0].tag, "gfx");
}

// The filter comes before the record. If a filtered message were remembered, it would stay
// suppressed after the level is lowered.
TEST_F(LogTest, UniqueFilteredMessageIsNotRecorded) {
  qv_log_set_level(QV_LOG_ERROR);
  EXPECT_FALSE(qv_log_unique(QV_LOG_WARN, nullptr, "later"));
  qv_log_set_level(QV_LOG_INFO);
  EXPECT_TRUE(qv_log_unique(QV_LOG_WARN, nullptr, "later"));
}

TEST_F(LogTest, UniqueSaturatesAt1024) {
  for (int i = 0; i < QV_LOG_UNIQUE_CAP; ++i) ASSERT_TRUE(qv_log_unique(QV_LOG_INFO, nullptr, "text %d", i));
  // Drops the 1024 lines of the filling loop, leaving only what happens once the store is full.
  cap.lines.clear();
  EXPECT_FALSE(qv_log_unique(QV_LOG_INFO, nullptr, "text %d", 1024));
  EXPECT_FALSE(qv_log_unique(QV_LOG_INFO, nullptr, "text %d", 1025));
  EXPECT_FALSE(qv_log_unique(QV_LOG_INFO, nullptr, "text %d", 3));
  // Three refused calls give a single warning, and it comes at the warn level although the
  // messages were info.
  ASSERT_EQ(cap.lines.size(), 1u);
  EXPECT_EQ(cap.lines[0].level, QV_LOG_WARN);
  EXPECT_EQ(cap.lines[0].text, "qv_log: unique-dedup saturated at 1024 messages, suppressing further");
}

TEST_F(LogTest, SaturationWarningRespectsFilter) {
  qv_log_set_level(QV_LOG_NONE);
  for (int i = 0; i < QV_LOG_UNIQUE_CAP + 2; ++i) qv_log_unique(QV_LOG_ERROR, nullptr, "t %d", i);
  EXPECT_TRUE(cap.lines.empty());
}

void other_sink(int, const char*, const char*, void*) {}

// Both calls return the number of sinks now registered, which starts at 1 for the fixture's own.
// The same function with another user pointer is a separate sink.
TEST_F(LogTest, SinkRegistration) {
  int a = 0, b = 0;
  EXPECT_EQ(qv_log_add_sink(other_sink, &a), 2);
  EXPECT_EQ(qv_log_add_sink(other_sink, &a), 2);  // same pair: kept once
  EXPECT_EQ(qv_log_add_sink(other_sink, &b), 3);
  EXPECT_EQ(qv_log_remove_sink(other_sink, &a), 2);
  EXPECT_EQ(qv_log_remove_sink(other_sink, &a), 2);  // not registered: no change
  // Order of the rest stays: the capture sink still receives first.
  qv_log(QV_LOG_INFO, nullptr, "x");
  EXPECT_EQ(cap.lines.size(), 1u);
  EXPECT_EQ(qv_log_remove_sink(other_sink, &b), 1);
}

// Each death test runs its statement in a child process, so the sinks added there do not remain in
// this one. Without the fixture no capture sink takes a place: four users fit and the fifth
// aborts.
TEST(LogDeathTest, RegistrationMisuseAborts) {
  EXPECT_DEATH(qv_log_add_sink(nullptr, nullptr), "null sink");
  EXPECT_DEATH(qv_log_remove_sink(nullptr, nullptr), "null sink");
  EXPECT_DEATH(
      {
        static int users[5];
        for (int& u : users) qv_log_add_sink(other_sink, &u);
      },
      "more than 4 sinks");
}

}  // namespace
