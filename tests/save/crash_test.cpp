// Crash safety of the save: a child process that saves in a loop is killed
// at random moments (SIGKILL, TerminateProcess on Windows); after every kill
// the next load must find a complete save (primary or backup) at least as
// new as the last one the child reported written.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/log/log.h"
#include "game/save/save.h"
#include "game/save/storage.h"
#include "tests/save/crash_doc.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace {

const int kTargetKills = 150;
const int kMinimumKills = 100;
const auto kTimeBudget = std::chrono::seconds(25);

// The highest save_seq among the complete lines the child printed.
long long last_reported(const std::string& out, long long floor_value, int* saves) {
  long long last = floor_value;
  size_t start = 0;
  for (size_t nl; (nl = out.find('\n', start)) != std::string::npos; start = nl + 1) {
    std::string line = out.substr(start, nl - start);
    if (line.rfind("loaded", 0) == 0 || line.empty()) continue;
    last = std::max(last, std::stoll(line));
    ++*saves;
  }
  return last;
}

struct Verdict {
  bool ok;
  int state;
  long long seq;
  int failed;
};

// What the next start of the game would find.
Verdict load_as_next_start(const std::string& root) {
  game_save_init();
  game_storage_set_root_override(root.c_str(), nullptr, 0);
  game_save_register(&crash_doc::g_handler);
  game_save_load_report report;
  game_save_load(&report);
  Verdict v = {report.state == GAME_SAVE_LOAD_LOADED || report.state == GAME_SAVE_LOAD_RECOVERED, report.state,
               (long long)game_save_last_save_seq(), report.failed_count};
  v.ok = v.ok && report.failed_count == 0;
  game_save_shutdown(true);
  return v;
}

// Starts the child on a folder that holds a new game and kills it at random
// moments until the kills or the time run out; every next load must find a
// complete save at least as new as the last one the child reported written.
void kill_at_random_moments(const char* mode, int target_kills, int minimum_kills, std::chrono::seconds budget) {
  TestTempDir folder("save_crash_");
  ASSERT_FALSE(folder.path().empty());
  const std::string root = folder.file("saves");
  qv_log_set_level(QV_LOG_ERROR);

  // The first start writes a new game, as the game would.
  Verdict first = load_as_next_start(root);
  ASSERT_EQ(first.state, GAME_SAVE_LOAD_NEW_GAME);
  ASSERT_TRUE(std::filesystem::exists(test_fs_path(root + "/autosave.json")));

  unsigned seed = 20240611u;
  if (const char* s = getenv("SAVE_CRASH_SEED")) seed = (unsigned)strtoul(s, nullptr, 10);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delay_us(0, 60000);

  const auto begin = std::chrono::steady_clock::now();
  long long reported = 0;
  int kills = 0, survived = 0, temp_left = 0, saves = 0, recovered = 0;
  while (kills < target_kills && std::chrono::steady_clock::now() - begin < budget) {
    ChildProcess child;
    std::vector<std::string> args = {root};
    if (mode[0]) args.push_back(mode);
    ASSERT_TRUE(child.start(SAVE_CRASH_CHILD, args)) << child.start_error();
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    child.kill();
    ChildExit e = child.wait(60.0);
    ASSERT_TRUE(e.killed) << "the child ended on its own, exit code " << e.code << ": " << child.err();
    reported = last_reported(child.out(), reported, &saves);
    ++kills;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(test_fs_path(root), ec))
      if (e.path().filename().string().find(".tmp.") != std::string::npos) {
        ++temp_left;
        break;
      }

    Verdict v = load_as_next_start(root);
    if (v.state == GAME_SAVE_LOAD_RECOVERED) ++recovered;
    if (v.ok && v.seq >= reported) {
      ++survived;
    } else {
      ADD_FAILURE() << "kill " << kills << ": state " << v.state << ", save_seq " << v.seq << ", last reported "
                    << reported << ", failed fragments " << v.failed;
    }
  }
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  printf("crash test%s%s: %d kills survived / %d kills (seed %u, %d saves reported, %d kills left a temporary file, "
         "%d loads recovered from the backup, %.1f s)\n",
         mode[0] ? ", " : "", mode, survived, kills, seed, saves, temp_left, recovered, seconds);
  EXPECT_GE(kills, minimum_kills);
  EXPECT_EQ(survived, kills);
}

TEST(SaveCrashTest, SigkillAtRandomMomentsNeverLosesAWrittenSave) {
  kill_at_random_moments("", kTargetKills, kMinimumKills, kTimeBudget);
}

// The same with the game's autosave: the kill also lands while the I/O
// thread writes, syncs or renames.
TEST(SaveCrashTest, SigkillDuringBackgroundWritesNeverLosesAWrittenSave) {
  kill_at_random_moments("background", kTargetKills / 2, kMinimumKills / 2, kTimeBudget / 2);
}

}  // namespace

namespace {

int saves_in(const std::string& out) {
  int saves = 0;
  last_reported(out, 0, &saves);
  return saves;
}

// Two running copies on one save folder: the one that started first owns it
// and saves; the second loads, plays and never writes, however long it runs.
// The primary is never damaged and none of the first copy's progress is
// overwritten, also after the first copy is gone.
TEST(SaveCrashTest, ASecondProcessOnTheSameFolderNeverWrites) {
  TestTempDir folder("save_two_");
  ASSERT_FALSE(folder.path().empty());
  const std::string root = folder.file("saves");
  qv_log_set_level(QV_LOG_ERROR);
  ASSERT_EQ(load_as_next_start(root).state, GAME_SAVE_LOAD_NEW_GAME);

  ChildProcess first, second;
  ASSERT_TRUE(first.start(SAVE_CRASH_CHILD, {root})) << first.start_error();
  for (int i = 0; i < 500 && saves_in(first.out()) < 5; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(saves_in(first.out()), 5) << first.out();

  ASSERT_TRUE(second.start(SAVE_CRASH_CHILD, {root})) << second.start_error();
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  first.kill();
  first.wait(60.0);
  const std::string first_out = first.out();
  // The second copy goes on alone for a while: still nothing written.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  second.kill();
  second.wait(60.0);
  const std::string second_out = second.out();

  EXPECT_EQ(second_out.rfind("loaded ", 0), 0u) << second_out;
  EXPECT_EQ(saves_in(second_out), 0) << second_out;
  int saves = 0;
  long long first_last = last_reported(first_out, 0, &saves);
  Verdict v = load_as_next_start(root);
  EXPECT_EQ(v.state, GAME_SAVE_LOAD_LOADED);
  EXPECT_EQ(v.failed, 0);
  EXPECT_GE(v.seq, first_last);
  EXPECT_LE(v.seq, first_last + 1);  // at most the one save in flight when it was killed
}

}  // namespace
