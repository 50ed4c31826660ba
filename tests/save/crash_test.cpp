// Crash safety of the save: a child process that saves in a loop is killed
// with SIGKILL at random moments; after every kill the next load must find a
// complete save (primary or backup) at least as new as the last one the
// child reported written.
//
// Process control (fork, exec, kill, pipes) is POSIX here on purpose: the
// test is about what survives a killed process on this system.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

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

namespace {

const int kTargetKills = 150;
const int kMinimumKills = 100;
const auto kTimeBudget = std::chrono::seconds(25);

struct Child {
  pid_t pid;
  int out_fd;
};

Child spawn_child(const std::string& root) {
  int fds[2];
  if (pipe(fds) != 0) return {-1, -1};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    const char* argv[] = {SAVE_CRASH_CHILD, root.c_str(), nullptr};
    execv(SAVE_CRASH_CHILD, const_cast<char* const*>(argv));
    _exit(127);
  }
  close(fds[1]);
  return {pid, fds[0]};
}

std::string drain(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  close(fd);
  return out;
}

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

// A temporary folder for one test, removed at its end; the save root inside.
struct TempFolder {
  std::string path;
  explicit TempFolder(const char* name) {
    std::string tmpl = std::string("/tmp/") + name + "_XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (mkdtemp(buf.data())) path = buf.data();
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::string saves() const { return path + "/saves"; }
};

TEST(SaveCrashTest, SigkillAtRandomMomentsNeverLosesAWrittenSave) {
  TempFolder folder("save_crash");
  ASSERT_FALSE(folder.path.empty());
  const std::string root = folder.saves();
  qv_log_set_level(QV_LOG_ERROR);

  // The first start writes a new game, as the game would.
  Verdict first = load_as_next_start(root);
  ASSERT_EQ(first.state, GAME_SAVE_LOAD_NEW_GAME);
  ASSERT_TRUE(std::filesystem::exists(root + "/autosave.json"));

  unsigned seed = 20240611u;
  if (const char* s = getenv("SAVE_CRASH_SEED")) seed = (unsigned)strtoul(s, nullptr, 10);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> delay_us(0, 60000);

  const auto begin = std::chrono::steady_clock::now();
  long long reported = 0;
  int kills = 0, survived = 0, temp_left = 0, saves = 0, recovered = 0;
  while (kills < kTargetKills && std::chrono::steady_clock::now() - begin < kTimeBudget) {
    Child child = spawn_child(root);
    ASSERT_GT(child.pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds(delay_us(rng)));
    kill(child.pid, SIGKILL);
    int status = 0;
    waitpid(child.pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own, status " << status;
    reported = last_reported(drain(child.out_fd), reported, &saves);
    ++kills;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(root, ec))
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
  printf("crash test: %d kills survived / %d kills (seed %u, %d saves reported, %d kills left a temporary file, "
         "%d loads recovered from the backup, %.1f s)\n",
         survived, kills, seed, saves, temp_left, recovered, seconds);
  EXPECT_GE(kills, kMinimumKills);
  EXPECT_EQ(survived, kills);
}

}  // namespace

namespace {

// Reads what the child has printed so far, without waiting for more.
std::string read_available(int fd, std::string* so_far) {
  char buf[4096];
  for (;;) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(fd, &set);
    timeval none = {0, 0};
    if (select(fd + 1, &set, nullptr, nullptr, &none) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    so_far->append(buf, (size_t)n);
  }
  return *so_far;
}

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
  TempFolder folder("save_two");
  ASSERT_FALSE(folder.path.empty());
  const std::string root = folder.saves();
  qv_log_set_level(QV_LOG_ERROR);
  ASSERT_EQ(load_as_next_start(root).state, GAME_SAVE_LOAD_NEW_GAME);

  Child first = spawn_child(root);
  ASSERT_GT(first.pid, 0);
  std::string first_out, second_out;
  for (int i = 0; i < 500 && saves_in(read_available(first.out_fd, &first_out)) < 5; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_GE(saves_in(first_out), 5) << first_out;

  Child second = spawn_child(root);
  ASSERT_GT(second.pid, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  read_available(second.out_fd, &second_out);
  kill(first.pid, SIGKILL);
  waitpid(first.pid, nullptr, 0);
  first_out += drain(first.out_fd);
  // The second copy goes on alone for a while: still nothing written.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  kill(second.pid, SIGKILL);
  waitpid(second.pid, nullptr, 0);
  second_out += drain(second.out_fd);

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
