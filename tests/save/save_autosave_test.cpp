// Autosave timing with the simulated clock, failure and recovery logging,
// the shut-down save, New Game, and export/import/validate.
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/log/log.h"
#include "tests/save/save_fixture.h"
#include "tests/save/save_platform.h"

namespace save_test {
namespace {

// The autosave writes in the frame (the headless runner) or on the save's
// I/O thread (the game): the same saves at the same simulated times, the
// same outcomes once the write in flight is settled.
class AutosaveTest : public SaveTest, public testing::WithParamInterface<bool> {
 public:
  void SetUp() override {
    SaveTest::SetUp();
    background = GetParam();
  }
};
INSTANTIATE_TEST_SUITE_P(Writes, AutosaveTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "InTheBackground" : "InTheFrame"; });

TEST_P(AutosaveTest, AutosaveWritesTwoSecondsAfterTheFirstChange) {
  start();
  ASSERT_EQ(load().state, GAME_SAVE_LOAD_NEW_GAME);
  ASSERT_EQ(seq_on_disk(), 1);

  now_ms = 10000;
  g_docs[0].value = 5;
  game_save_mark_dirty();
  tick_until(11500);
  g_docs[0].value = 6;
  game_save_mark_dirty();  // already dirty: the burst keeps its start
  tick_until(11900);
  EXPECT_EQ(seq_on_disk(), 1);
  tick_until(12000);
  EXPECT_FALSE(game_save_is_dirty());
  settle();
  EXPECT_EQ(seq_on_disk(), 2);
  EXPECT_NE(read_file(primary()).find("\"settings\":{\"value\":6"), std::string::npos);

  // Nothing to do while clean.
  int encodes = total_encode_calls();
  tick_until(20000);
  EXPECT_EQ(total_encode_calls(), encodes);

  // The first change after 30 s of quiet is written on the next tick.
  now_ms = 50000;
  game_save_mark_dirty();
  game_save_tick();
  settle();
  EXPECT_EQ(seq_on_disk(), 3);
}

TEST_P(AutosaveTest, WithoutClocksADirtySaveIsWrittenOnTheNextTick) {
  start();
  load();
  game_save_set_clocks(nullptr, nullptr, nullptr);
  game_save_mark_dirty();
  game_save_tick();
  settle();
  EXPECT_EQ(seq_on_disk(), 2);
  EXPECT_NE(read_file(primary()).find("\"saved_at\":0,"), std::string::npos);
  game_save_tick();
  EXPECT_EQ(seq_on_disk(), 2);  // clean: nothing to write
}

// The orphan is a fragment that no registered handler owns; the load keeps it and the reset must
// drop it from memory. The file text is taken after the load, so that only the reset and the
// shut-down could change it.
TEST_F(SaveTest, FreshStateResetsWithoutTouchingTheFile) {
  write_file(primary(), make_save(4, features_with(1, 2, 3, 4) + ",\"orphan\":{}"));
  start();
  load();
  const std::string before = read_file(primary());
  g_calls.clear();
  game_save_reset_documents();
  EXPECT_EQ(g_docs[0].value, 0);
  EXPECT_EQ(game_save_orphan_count(), 0);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"reset:settings", "reset:items", "reset:gameplay_boxes", "reset:game"}));
  // True means autosave is disabled, so the shut-down writes nothing and the reset state stays out
  // of the file. Clearing `started` keeps TearDown from shutting down a second time.
  EXPECT_TRUE(game_save_shutdown(true));
  started = false;
  EXPECT_EQ(read_file(primary()), before);
}

// Replaces the save folder by a plain file, so that every write fails.
void break_folder(const std::string& root) {
  // With a plain file at the root path, opening anything below it fails with ENOTDIR, the errno 20
  // in the expected messages. Unlike permission bits, this also stops a root user. The real folder
  // waits under the .away name.
  std::filesystem::rename(root, root + ".away");
  write_file(root, "in the way");
}

// The plain file has to go first, because a directory cannot be renamed onto a file. The folder
// returns with the saves it held before the break.
void mend_folder(const std::string& root) {
  std::filesystem::remove(root);
  std::filesystem::rename(root + ".away", root);
}

TEST_P(AutosaveTest, FailingStorageLogsOnceRetriesAndRecoversOnce) {
  start();
  ASSERT_EQ(load().state, GAME_SAVE_LOAD_NEW_GAME);
  break_folder(root);

  now_ms = 1000;
  g_docs[2].value = 42;
  game_save_mark_dirty();
  std::vector<long long> attempts;
  int encodes = total_encode_calls();
  while (now_ms < 7400) {
    now_ms += 100;
    game_save_tick();
    if (total_encode_calls() != encodes) attempts.push_back(now_ms);
    encodes = total_encode_calls();
  }
  EXPECT_EQ(attempts, (std::vector<long long>{3000, 5000, 7000}));
  settle();
  EXPECT_TRUE(game_save_failed());
  EXPECT_EQ(game_save_status(), 1);
  EXPECT_TRUE(game_save_is_dirty());
  EXPECT_EQ(g_docs[2].value, 42);  // nothing in memory was lost
  const std::string failure = "failed to open storage temp file for write " +
                              os_error_suffix(save_platform().err_not_a_folder);
  ASSERT_EQ(warnings(), std::vector<std::string>{"game_save: save failed (" + failure +
                                                 "); data kept in memory, will retry"});

  mend_folder(root);
  tick_until(9000);
  settle();
  EXPECT_FALSE(game_save_failed());
  EXPECT_EQ(game_save_status(), 0);
  EXPECT_EQ(seq_on_disk(), 2);
  EXPECT_NE(read_file(primary()).find("\"gameplay_boxes\":{\"value\":42"), std::string::npos);
  const std::vector<std::string> want = {
      "game_save: save failed (" + failure + "); data kept in memory, will retry",
      "game_save: save recovered after an earlier failure (" + failure + ")"};
  EXPECT_EQ(warnings(), want);

  // A later failure is a new episode with its own single line.
  break_folder(root);
  game_save_mark_dirty();
  tick_until(20000);
  settle();
  EXPECT_EQ(warnings().size(), 3u);
}

// A save that keeps failing is shown to the player until one succeeds, and
// the quit says what is lost even when that reason was logged long before.
TEST_P(AutosaveTest, FailedSavesAreShownUntilOneSucceedsAndTheQuitSaysSo) {
  start();
  ASSERT_EQ(load().state, GAME_SAVE_LOAD_NEW_GAME);
  EXPECT_EQ(game_save_notice(), GAME_SAVE_NOTICE_NONE);
  break_folder(root);
  g_docs[2].value = 42;
  game_save_mark_dirty();
  tick_until(now_ms + 2500);
  settle();
  EXPECT_EQ(game_save_notice(), GAME_SAVE_NOTICE_FAILING);
  mend_folder(root);
  tick_until(now_ms + 2500);
  settle();
  EXPECT_EQ(game_save_notice(), GAME_SAVE_NOTICE_NONE);

  break_folder(root);
  g_docs[2].value = 43;
  game_save_mark_dirty();
  tick_until(now_ms + 2500);
  settle();
  g_docs[2].value = 44;
  game_save_mark_dirty();
  lines.clear();
  EXPECT_FALSE(game_save_shutdown(false));
  started = false;
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, QV_LOG_ERROR);
  EXPECT_EQ(lines[0].text,
            "game_save: quitting with unsaved progress (failed to open storage temp file for write " +
                os_error_suffix(save_platform().err_not_a_folder) + ")");
  mend_folder(root);
}

// During play the backup follows the primary, at most every two minutes and
// only from a primary read back intact, so a primary lost to a disk fault
// costs minutes of play, not the session.
TEST_P(AutosaveTest, TheBackupFollowsThePrimaryDuringPlay) {
  write_file(primary(), make_save(10, features_with(1, 2, 3, 4)));
  start();
  ASSERT_EQ(load().state, GAME_SAVE_LOAD_LOADED);
  auto backup_seq = [&] {
    std::string text = read_file(backup());
    size_t at = text.find("\"save_seq\":");
    return at == std::string::npos ? -1 : std::stoll(text.substr(at + 11));
  };
  EXPECT_EQ(backup_seq(), 10);
  // Ten minutes of play with a change every second.
  std::vector<long long> refreshed;
  long long last = backup_seq();
  for (int s = 1; s <= 600; ++s) {
    g_docs[1].value = s;
    game_save_mark_dirty();
    tick_until(now_ms + 1000);
    settle();
    if (backup_seq() != last) {
      refreshed.push_back(now_ms);
      last = backup_seq();
    }
  }
  ASSERT_GE(refreshed.size(), 4u);
  for (size_t i = 1; i < refreshed.size(); ++i) EXPECT_GE(refreshed[i] - refreshed[i - 1], GAME_SAVE_BACKUP_REFRESH_MS);
  EXPECT_LE(now_ms - refreshed.back(), GAME_SAVE_BACKUP_REFRESH_MS + 3000);
  EXPECT_LE(seq_on_disk() - backup_seq(), 63);

  // The primary is lost to a disk fault: the backup brings back all but the last minutes.
  long long lost_at = seq_on_disk();
  game_save_shutdown(true);
  started = false;
  write_file(primary(), "{\"format\":1,\"sa\u0000");
  start();
  ASSERT_EQ(load().state, GAME_SAVE_LOAD_RECOVERED);
  EXPECT_GE(game_save_last_save_seq(), lost_at - 62);
}

// A session whose load lost a fragment never refreshes the backup: the
// backup may be the only place that still holds it.
TEST_F(SaveTest, TheBackupIsNotRefreshedInASessionThatLostAFragment) {
  const std::string backup_text = make_save(9, R"("items":{"value":"broken too","v":1})");
  write_file(primary(), make_save(10, R"("settings":{"value":1,"v":1},"items":{"value":"broken","v":1})"));
  write_file(backup(), backup_text);
  start();
  testing::internal::CaptureStderr();
  game_save_load_report report = load();
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(report.failed_count, 1);
  for (int s = 1; s <= 300; ++s) {
    g_docs[0].value = s;
    game_save_mark_dirty();
    tick_until(now_ms + 1000);
  }
  EXPECT_GT(seq_on_disk(), 100);
  EXPECT_EQ(read_file(backup()), backup_text);
}

// The shut-down save: a change made just before quitting reaches the disk,
// unless autosave is off or the save must not be written; progress left
// unsaved at quit is reported (false and an error line).
TEST_P(AutosaveTest, ShutdownWritesADirtySaveOnce) {
  enum Setup { kNormal, kAwaitingNewGame, kHeld };
  struct Case {
    const char* what;
    Setup setup;
    bool change;
    bool autosave_disabled;
    bool want_written;
  };
  const Case cases[] = {
      {"dirty, autosave on", kNormal, true, false, true},
      {"dirty, autosave disabled", kNormal, true, true, false},
      {"clean", kNormal, false, false, false},
      {"read-only, awaiting New Game", kAwaitingNewGame, true, false, false},
      {"writes held", kHeld, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clear_root();
    if (c.setup == kNormal) write_file(primary(), make_save(10, features_with(1, 2, 3, 4)));
    if (c.setup != kNormal) {
      write_file(primary(), "{corrupt");
      write_file(backup(), "{corrupt");
    }
    if (c.setup == kHeld)
      for (const char* name : {"autosave.corrupt", "autosave.corrupt-1", "autosave.corrupt-2"}) write_file(path(name), name);
    start();
    load();
    std::string before = exists(primary()) ? read_file(primary()) : "";
    if (c.change) {
      now_ms += 500;
      g_docs[0].value = 321;
      game_save_mark_dirty();
      game_save_tick();  // within the debounce: nothing written yet
    }
    lines.clear();
    bool lost = c.change && !c.autosave_disabled && !c.want_written;
    EXPECT_EQ(game_save_shutdown(c.autosave_disabled), !lost);
    started = false;
    bool said = false;
    for (const LogLine& l : lines) said |= l.level == QV_LOG_ERROR && l.text.rfind("game_save: quitting with unsaved progress (", 0) == 0;
    EXPECT_EQ(said, lost);
    std::string after = exists(primary()) ? read_file(primary()) : "";
    EXPECT_EQ(after != before, c.want_written);
    if (c.want_written) {
      EXPECT_NE(after.find("\"settings\":{\"value\":321"), std::string::npos);
    }
  }
}

// Background writes are taken in order: each one is recorded before the
// next is handed over, and the file always holds the latest recorded save
// or the one after it.
TEST_F(SaveTest, BackgroundWritesKeepTheirOrder) {
  background = true;
  start();
  ASSERT_EQ(load().state, GAME_SAVE_LOAD_NEW_GAME);
  for (int i = 1; i <= 20; ++i) {
    g_docs[0].value = i;
    game_save_mark_dirty();
    tick_until(now_ms + 2000);  // handed over at the last tick
    EXPECT_FALSE(game_save_is_dirty());
    EXPECT_EQ(game_save_last_save_seq(), i);  // the one before, recorded first
    long long on_disk = seq_on_disk();
    EXPECT_TRUE(on_disk == i || on_disk == i + 1) << "save " << i << ": " << on_disk << " on disk";
  }
  EXPECT_TRUE(game_save_shutdown(false));
  started = false;
  EXPECT_EQ(seq_on_disk(), 21);
  EXPECT_NE(read_file(primary()).find("\"settings\":{\"value\":20"), std::string::npos);
}

// The quit waits for the write in flight: written, it is the last save; failed,
// the quit tries once more and says what is lost.
TEST_F(SaveTest, ShutdownWaitsForTheBackgroundWriteInFlight) {
  background = true;
  for (bool broken : {false, true}) {
    SCOPED_TRACE(broken ? "the write fails" : "the write succeeds");
    clear_root();
    start();
    ASSERT_EQ(load().state, GAME_SAVE_LOAD_NEW_GAME);
    if (broken) break_folder(root);
    g_docs[0].value = 77;
    game_save_mark_dirty();
    tick_until(now_ms + 2000);
    EXPECT_FALSE(game_save_is_dirty());
    lines.clear();
    EXPECT_EQ(game_save_shutdown(false), !broken);
    started = false;
    if (broken) {
      const std::string failure = "failed to open storage temp file for write " +
                                  os_error_suffix(save_platform().err_not_a_folder);
      ASSERT_EQ(lines.size(), 2u);
      EXPECT_EQ(lines[0].text, "game_save: save failed (" + failure + "); data kept in memory, will retry");
      EXPECT_EQ(lines[1].level, QV_LOG_ERROR);
      EXPECT_EQ(lines[1].text, "game_save: quitting with unsaved progress (" + failure + ")");
      mend_folder(root);
      continue;
    }
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(seq_on_disk(), 2);
    EXPECT_NE(read_file(primary()).find("\"settings\":{\"value\":77"), std::string::npos);
    for (const std::string& name : list_dir(root)) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

// The named document is left out of both passes: it gets neither a reset nor a new_game call and
// keeps its 1. The other three are all reset before the first one is seeded, which is why the
// calls come in two groups. The result is saved at once, as save 11 after 10, without the orphan.
TEST_F(SaveTest, NewGameKeepsTheNamedDocument) {
  write_file(primary(), make_save(10, features_with(1, 2, 3, 4) + ",\"orphan\":{}"));
  start();
  load();
  ASSERT_EQ(game_save_orphan_count(), 1);
  g_calls.clear();
  char msg[128];
  game_save_new_game_result r = game_save_new_game("settings", msg, sizeof msg);
  EXPECT_TRUE(r.applied);
  EXPECT_TRUE(r.saved);
  EXPECT_EQ(g_docs[0].value, 1);
  EXPECT_EQ(g_docs[1].value, 100);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"reset:items", "reset:gameplay_boxes", "reset:game", "new_game:items",
                                               "new_game:gameplay_boxes", "new_game:game"}));
  EXPECT_EQ(game_save_orphan_count(), 0);
  EXPECT_EQ(seq_on_disk(), 11);
  EXPECT_EQ(read_file(primary()).find("orphan"), std::string::npos);

  // The settings sheet's request runs on the driver's next frame.
  g_docs[0].value = 2;
  g_docs[1].value = 3;
  // The request only sets a flag, and the documents change when the run call picks it up. That
  // call also clears the flag, so the second run below finds nothing to do and reports applied as
  // false.
  game_save_request_new_game("settings");
  EXPECT_TRUE(game_save_new_game_requested());
  r = game_save_run_new_game_request(msg, sizeof msg);
  EXPECT_TRUE(r.applied);
  EXPECT_TRUE(r.saved);
  EXPECT_FALSE(game_save_new_game_requested());
  EXPECT_EQ(g_docs[0].value, 2);
  EXPECT_EQ(g_docs[1].value, 100);
  r = game_save_run_new_game_request(msg, sizeof msg);
  EXPECT_FALSE(r.applied);

  // Without a kept document everything starts over.
  game_save_new_game(nullptr, msg, sizeof msg);
  EXPECT_EQ(g_docs[0].value, 100);
}

// Reversing twice restores the text, so the same function serves for both directions in the table.
// The result is a new malloc buffer with room for the terminator, handed over to the caller.
char* reverse_text(const char* text) {
  size_t n = strlen(text);
  char* out = (char*)malloc(n + 1);
  for (size_t i = 0; i < n; ++i) out[i] = text[n - 1 - i];
  out[n] = '\0';
  return out;
}

// Despite the name, nothing is put in upper case. The swap undoes itself, so it too serves both
// directions: "x marks" becomes "# marks" and then "x marks" again.
char* upper_x(const char* text) {  // swaps 'x' and '#': a second, distinct step
  char* out = strdup(text);
  for (char* c = out; *c; ++c) *c = *c == 'x' ? '#' : *c == '#' ? 'x' : *c;
  return out;
}

// The file starts with a 15-character header that names the steps in table order. The swap step
// leaves braces alone, so the JSON's opening brace ends up as the last character of the file.
TEST_F(SaveTest, TextTransformsWrapTheFileAndReadBack) {
  static const game_save_transform table[] = {{"rev", reverse_text, reverse_text}, {"swap", upper_x, upper_x}};
  start();
  game_save_set_transforms(table, 2);
  load();
  g_docs[3].note = "x marks";
  ASSERT_TRUE(game_save_save_now(nullptr, 0, false));
  std::string text = read_file(primary());
  ASSERT_EQ(text.substr(0, 15), "QVSV1:rev,swap:");
  EXPECT_EQ(text.back(), '{');  // reversed JSON

  start();
  // The table is set again after the restart and before the load, because the load needs the steps
  // to unwrap the file.
  game_save_set_transforms(table, 2);
  EXPECT_EQ(load().state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(g_docs[3].note, "x marks");
}

// The validator is installed here, so items above 500 are refused both by validation and by
// import. The export belongs to the caller and goes back through game_save_free_text.
TEST_F(SaveTest, ExportValidateAndImport) {
  write_file(primary(), make_save(20, features_with(1, 2, 3, 4)));
  start(true);
  load();
  char msg[128] = "";
  char* text = game_save_export(msg, sizeof msg);
  ASSERT_NE(text, nullptr);
  EXPECT_NE(std::string(text).find("\"save_seq\":20,"), std::string::npos);  // not advanced
  game_save_free_text(text);
  EXPECT_TRUE(game_save_validate_now(msg, sizeof msg));
  g_docs[1].value = 900;
  EXPECT_FALSE(game_save_validate_now(msg, sizeof msg));
  EXPECT_STREQ(msg, "items exceed the wallet");
  g_docs[1].value = 2;

  struct Refusal {
    std::string text;
    const char* message;
  };
  // Each text gets past the checks before it and stops at a different one: not an object, not
  // JSON, no features, fragment version 2 against the handler's 1, items of 600 against the limit
  // of 500, and one byte over the size limit.
  const Refusal refusals[] = {
      {"[]", "import is not a valid save"},
      {"{nope", "import is not a valid save"},
      {R"({"format":1})", "import has no features"},
      {make_save(1, R"("items":{"value":1,"v":2})"), "import is newer than this build"},
      {make_save(1, features_with(1, 600, 3, 4)), "items exceed the wallet"},
      {std::string(GAME_STORAGE_TEXT_MAX + 1, ' '), "import exceeds storage size limit"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.message);
    EXPECT_FALSE(game_save_import(r.text.c_str(), msg, sizeof msg));
    EXPECT_STREQ(msg, r.message);
    EXPECT_EQ(g_docs[1].value, 2);
  }
  EXPECT_FALSE(game_save_import(nullptr, msg, sizeof msg));
  EXPECT_STREQ(msg, "import text is required");

  // A bad fragment rolls the whole import back, orphans and counters included.
  testing::internal::CaptureStderr();
  // Settings of 7 would decode on its own, but the text in items makes doc_decode fail. Settings
  // must therefore be back at 1, the stray fragment gone and the counter at 20 rather than 99. The
  // captured stderr keeps the expected log lines out of the test output.
  EXPECT_FALSE(game_save_import(make_save(99, R"("settings":{"value":7},"items":{"value":"bad"},"stray":{})").c_str(),
                                msg, sizeof msg));
  testing::internal::GetCapturedStderr();
  EXPECT_STREQ(msg, "import has an invalid fragment");
  EXPECT_EQ(g_docs[0].value, 1);
  EXPECT_EQ(game_save_orphan_count(), 0);
  EXPECT_EQ(game_save_last_save_seq(), 20);

  // A good import replaces the state; the counter never goes back.
  ASSERT_TRUE(game_save_import(make_save(5, features_with(7, 8, 9, 10)).c_str(), msg, sizeof msg)) << msg;
  EXPECT_EQ(g_docs[0].value, 7);
  // The imported counter of 5 is below the current 20, so 20 stays. The import only marks the
  // state dirty; the explicit save then writes it as 21.
  EXPECT_EQ(game_save_last_save_seq(), 20);
  EXPECT_TRUE(game_save_is_dirty());
  ASSERT_TRUE(game_save_save_now(nullptr, 0, false));
  EXPECT_EQ(seq_on_disk(), 21);
}

// Counters that a JSON number cannot carry exactly go out as strings, so the
// next load still reads them; at the last possible counter saving goes on
// with the counter saturated.
TEST_F(SaveTest, LargeCountersSurviveAndTheLastOneSaturates) {
  // The counter is put in quotes because 9007199254740993 is 2^53 + 1, which a double would round
  // to 9007199254740992.
  auto save_with_seq_text = [](const char* seq) {
    return std::string(R"({"format":1,"save_version":3,"saved_at":1,"app":"game-lurrow","build":"0","save_seq":")") +
           seq + "\",\"features\":{" + features_with(1, 2, 3, 4) + "}}";
  };
  write_file(primary(), save_with_seq_text("9007199254740993"));
  start();
  ASSERT_EQ(load().state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(game_save_last_save_seq(), 9007199254740993ll);
  ASSERT_TRUE(game_save_save_now(nullptr, 0, false));
  // The test searches the raw text because seq_on_disk reads only JSON numbers and would give -1
  // for a quoted counter.
  EXPECT_NE(read_file(primary()).find("\"save_seq\":\"9007199254740994\""), std::string::npos);
  start();
  ASSERT_EQ(load().state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(game_save_last_save_seq(), 9007199254740994ll);

  write_file(primary(), save_with_seq_text("9223372036854775807"));
  start();
  ASSERT_EQ(load().state, GAME_SAVE_LOAD_LOADED);
  // The counter can no longer show that a write took place, as it stays at INT64_MAX. The changed
  // value does, once it is read back after the restart.
  g_docs[0].value = 42;
  char msg[128];
  EXPECT_TRUE(game_save_save_now(msg, sizeof msg, false)) << msg;
  EXPECT_NE(read_file(primary()).find("\"save_seq\":\"9223372036854775807\""), std::string::npos);
  EXPECT_EQ(game_save_last_save_seq(), INT64_MAX);
  start();
  ASSERT_EQ(load().state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(g_docs[0].value, 42);
}

}  // namespace
}  // namespace save_test
