// The headless runner end to end: bad options, two identical runs, a
// scripted run that kills people and pays the wallet, and the agreement of
// its report with the saved documents.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>

#include "engine/platform/platform.h"
#include "tests/json/json_text.h"
#include "tests/support/child_process.h"
#include "tests/support/special_output.h"
#include "tests/support/temp_dir.h"

namespace {

// A fresh folder of the test's own, emptied of an earlier run's files.
std::string temp_dir(const char* name) {
  std::string dir = std::string(::testing::TempDir()) + "lurrow_sim_" + name + "_" +
                    std::to_string(qv_platform_process_id());
  std::error_code ec;
  std::filesystem::remove_all(test_fs_path(dir), ec);
  EXPECT_TRUE(std::filesystem::create_directories(test_fs_path(dir), ec)) << dir;
  return dir;
}

// A file that cannot be opened gives an empty string, not an error; tests that compare two files
// therefore check first that the text is not empty.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// Runs the runner with `args` (words as split_command_line reads them);
// returns the exit status, stderr in `err`.
int run(const std::string& args, std::string* err = nullptr) {
  ChildResult r = run_child(LURROW_SIM_PATH, split_command_line(args));
  if (err) *err = r.err;
  return exit_code(r);
}

// Input for both the identical-runs test and the wallet test. Its first line is a script comment,
// and the indented entries form the body of the repeat, which has to be closed by an end.
const char* kKillScript =
    "# Start the tram, keep it pumped, and drop people on the rails.\n"
    "0 lever\n"
    "0.2 repeat 20 6\n"
    "  0 lever\n"
    "  0.5 drag -8 3.5 -5.9 -0.6 1.2\n"
    "  2.0 drag 8 3.5 5.9 -0.6 1.2\n"
    "  3.5 drag 3 -3.5 0 3.4 1.0\n"
    "end\n";

long long number(const qv_json_value* obj, const char* name) {
  const qv_json_value* item = qv_json_get(obj, name);
  if (qv_json_is_string(item)) return atoll(qv_json_string(item));
  return qv_json_is_number(item) ? (long long)qv_json_number(item) : -1;
}

TEST(RunnerTest, BadOptionsExitWithStatusTwo) {
  struct Case {
    const char* args;
    const char* message;
  };
  // A missing value and a value out of range give the same message for --seconds, while --report
  // without a value has a general one. A script that cannot be opened also counts as a usage
  // error.
  const Case cases[] = {
      {"--bogus", "lurrow-sim: unknown command-line option: --bogus (see --help)\n"},
      {"--seconds", "lurrow-sim: invalid --seconds, expected a number of seconds from 0 to 2592000 (see --help)\n"},
      {"--seconds -3", "lurrow-sim: invalid --seconds, expected a number of seconds from 0 to 2592000 (see --help)\n"},
      {"--dt 0",
       "lurrow-sim: invalid --dt, expected seconds from 0.0001 to 0.0666667 (a frame runs at most four fixed steps "
       "of 1/60 s) (see --help)\n"},
      // Above four fixed steps per frame the simulation would fall behind.
      {"--dt 0.07",
       "lurrow-sim: invalid --dt, expected seconds from 0.0001 to 0.0666667 (a frame runs at most four fixed steps "
       "of 1/60 s) (see --help)\n"},
      {"--wall-clock-ms 1.5", "lurrow-sim: invalid --wall-clock-ms, expected whole milliseconds since 1970 (see --help)\n"},
      {"--log-level INFO", "lurrow-sim: invalid --log-level, expected info|warn|error|none (see --help)\n"},
      {"--report", "lurrow-sim: option value is missing or too long (see --help)\n"},
      {"--script /nonexistent/script.txt", "lurrow-sim: cannot open script /nonexistent/script.txt\n"},
  };
  for (const Case& c : cases) {
    std::string err;
    EXPECT_EQ(run(c.args, &err), 2) << c.args;
    // Compares the whole of standard error, so an extra log line would fail the test as well.
    EXPECT_EQ(err, c.message) << c.args;
  }
}

// The largest dt runs four fixed ticks per frame and keeps up with time.
TEST(RunnerTest, LargestDtKeepsUp) {
  std::string dir = temp_dir("dt");
  ASSERT_EQ(run("--fresh-state --save-root '" + dir + "/save' --seconds 2 --dt 0.0666666667 --report '" + dir +
                "/report.json'"),
            0);
  JsonDoc doc(read_file(dir + "/report.json"));
  const qv_json_value* report = doc.root();
  ASSERT_NE(report, nullptr);
  EXPECT_EQ(number(report, "frames"), 30);
  EXPECT_EQ(number(report, "fixed_tick"), 120);
}

// A report into a device or a FIFO (a script reading it through a pipe) is
// written into it; the target stays what it was.
TEST(RunnerTest, AReportIntoADeviceOrAFifoLeavesItInPlace) {
  if (!SpecialOutput::supported()) GTEST_SKIP() << "devices and FIFOs made at a path are POSIX only";
  std::string dir = temp_dir("special");
  for (SpecialOutput::Kind kind : {SpecialOutput::kDevice, SpecialOutput::kFifo}) {
    const std::string path = dir + "/" + SpecialOutput::name(kind);
    SpecialOutput report;
    if (!report.make(kind, path)) {
      ASSERT_EQ(kind, SpecialOutput::kDevice) << "a FIFO can always be made";
      continue;  // not root: no device
    }
    EXPECT_EQ(run("--fresh-state --save-root '" + dir + "/save' --seconds 0.1 --report '" + path + "'"), 0)
        << path;
    EXPECT_TRUE(report.intact()) << path;
    if (kind == SpecialOutput::kFifo) {
      JsonDoc parsed(report.received());
      EXPECT_NE(parsed.root(), nullptr);
    }
  }
}

// Without --report the report is all of standard output (info lines go to
// standard error), so the output parses as JSON.
TEST(RunnerTest, ReportOnStandardOutputIsJsonAlone) {
  std::string dir = temp_dir("stdout");
  ChildResult r = run_child(LURROW_SIM_PATH, {"--save-root", dir + "/save", "--seconds", "1", "--log-level", "info"});
  ASSERT_EQ(exit_code(r), 0) << r.err;
  const std::string& out = r.out;
  JsonDoc doc(out);
  ASSERT_NE(doc.root(), nullptr) << out.substr(0, 200);
  EXPECT_EQ(number(doc.root(), "frames"), 60);
  EXPECT_NE(r.err.find("INFO game_save: "), std::string::npos);
}

TEST(RunnerTest, BadScriptNamesTheLine) {
  std::string dir = temp_dir("badscript");
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"0 lever\n1 jump 2 3\n", "lurrow-sim: script line 2: unknown entry (press, move, release, tap, drag, lever, command, repeat)\n"},
      {"0 press 1\n", "lurrow-sim: script line 1: expected TIME press|move X Z\n"},
      {"0 repeat 2 1\n0 lever\n", "lurrow-sim: script line 2: \"repeat\" without \"end\"\n"},
      {"end\n", "lurrow-sim: script line 1: \"end\" without \"repeat\"\n"},
      {"0 command 18\n", "lurrow-sim: script line 1: command kind must be 1 to 17\n"},
      {"-1 lever\n", "lurrow-sim: script line 1: an entry begins with its time in seconds\n"},
  };
  for (const Case& c : cases) {
    write_file(dir + "/s.txt", c.text);
    std::string err;
    EXPECT_EQ(run("--fresh-state --save-root '" + dir + "/save' --seconds 1 --script '" + dir + "/s.txt'", &err), 2)
        << c.text;
    EXPECT_EQ(err, c.message) << c.text;
  }
}

// Two runs from empty folders with the same inputs write the same bytes.
TEST(RunnerTest, TwoRunsAreByteIdentical) {
  std::string a = temp_dir("det_a"), b = temp_dir("det_b");
  write_file(a + "/script.txt", kKillScript);
  const std::string common = " --seconds 600 --wall-clock-ms 1767225600000 --log-level error --script '" + a + "/script.txt'";
  ASSERT_EQ(run("--save-root '" + a + "/save' --report '" + a + "/report.json'" + common), 0);
  ASSERT_EQ(run("--save-root '" + b + "/save' --report '" + b + "/report.json'" + common), 0);
  std::string ra = read_file(a + "/report.json"), rb = read_file(b + "/report.json");
  ASSERT_FALSE(ra.empty());
  EXPECT_EQ(ra, rb);
  std::string sa = read_file(a + "/save/autosave.json"), sb = read_file(b + "/save/autosave.json");
  ASSERT_FALSE(sa.empty());
  EXPECT_EQ(sa, sb);
}

TEST(RunnerTest, ScriptedKillsPayTheWalletAndTheSaveAgrees) {
  std::string dir = temp_dir("kills");
  write_file(dir + "/script.txt", kKillScript);
  ASSERT_EQ(run("--save-root '" + dir + "/save' --seconds 60 --wall-clock-ms 1767225600000 --log-level error --script '" +
                    dir + "/script.txt' --report '" + dir + "/report.json'"),
            0);
  JsonDoc report_doc(read_file(dir + "/report.json")), save_doc(read_file(dir + "/save/autosave.json"));
  const qv_json_value* report = report_doc.root();
  const qv_json_value* save = save_doc.root();
  ASSERT_NE(report, nullptr);
  ASSERT_NE(save, nullptr);
  long long kills = number(report, "kills"), wallet = number(report, "wallet");
  EXPECT_GT(kills, 0);
  EXPECT_GT(wallet, 0);
  EXPECT_EQ(number(report, "frames"), 3600);
  EXPECT_EQ(number(report, "fixed_tick"), 3600);
  const qv_json_value* state = qv_json_get(report, "save");
  EXPECT_EQ(number(state, "state"), 0);
  EXPECT_EQ(number(save, "save_seq"), number(state, "save_seq"));

  const qv_json_value* features = qv_json_get(save, "features");
  EXPECT_EQ(number(qv_json_get(features, "gameplay_ranks"), "kills"), kills);
  EXPECT_EQ(number(qv_json_get(features, "gameplay_rng"), "fixed_tick"), 3600);
  const qv_json_value* residents = qv_json_get(qv_json_get(features, "gameplay_population"), "residents");
  EXPECT_EQ((long long)qv_json_count(residents), number(report, "population"));
  long long wallet_id = number(qv_json_get(features, "game"), "wallet_container_id");
  long long coins = 0;
  const qv_json_value* containers = qv_json_get(qv_json_get(features, "items"), "containers");
  for (const qv_json_value* c = qv_json_first(containers); c; c = qv_json_next(c)) {
    if (number(c, "container_id") != wallet_id) continue;
    for (const qv_json_value* e = qv_json_first(qv_json_get(c, "entries")); e; e = qv_json_next(e)) {
      const qv_json_value* def = qv_json_get(e, "def_id");
      if (qv_json_is_string(def) && std::string(qv_json_string(def)) == "trolley.coins") coins += number(e, "count");
    }
  }
  EXPECT_EQ(coins, wallet);

  // A second run on the same folder loads the save and carries on from it.
  ASSERT_EQ(run("--save-root '" + dir + "/save' --seconds 5 --wall-clock-ms 1767225700000 --log-level error --report '" +
                    dir + "/report2.json'"),
            0);
  JsonDoc again_doc(read_file(dir + "/report2.json"));
  const qv_json_value* again = again_doc.root();
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(number(qv_json_get(again, "save"), "state"), 1);
  EXPECT_GE(number(again, "kills"), kills);
  EXPECT_GE(number(again, "wallet"), wallet);
  EXPECT_EQ(number(again, "fixed_tick"), 3600 + 300);
}

// The time between two runs earns nothing unless asked: with
// --offline-earnings a load past the tutorial pays for it as the game does,
// and that is the only difference the runs show.
TEST(RunnerTest, TimeAwayPaysOnlyWhenAsked) {
  std::string dir = temp_dir("away");
  ASSERT_EQ(run("--bot --seconds 120 --wall-clock-ms 1767225600000 --log-level error --save-root '" + dir +
                "/played' --report '" + dir + "/played.json'"),
            0);
  JsonDoc played(read_file(dir + "/played.json"));
  ASSERT_NE(played.root(), nullptr);
  ASSERT_TRUE(qv_json_is_true(qv_json_get(played.root(), "tutorial_done")));
  EXPECT_EQ(qv_json_get(played.root(), "away"), nullptr);
  const std::string save = read_file(dir + "/played/autosave.json");
  long long stamp = number(JsonDoc(save).root(), "saved_at");
  ASSERT_GT(stamp, 0);
  std::string later = " --seconds 1 --wall-clock-ms " + std::to_string(stamp + 3 * 3600 * 1000LL) + " --log-level error";
  for (const char* run_name : {"plain", "paid"}) {
    std::filesystem::create_directories(test_fs_path(dir + "/" + run_name));
    write_file(dir + "/" + run_name + "/autosave.json", save);
  }
  ASSERT_EQ(run("--save-root '" + dir + "/plain' --report '" + dir + "/plain.json'" + later), 0);
  ASSERT_EQ(run("--save-root '" + dir + "/paid' --report '" + dir + "/paid.json' --offline-earnings" + later), 0);
  JsonDoc plain(read_file(dir + "/plain.json")), paid(read_file(dir + "/paid.json"));
  ASSERT_NE(plain.root(), nullptr);
  ASSERT_NE(paid.root(), nullptr);
  EXPECT_EQ(qv_json_get(plain.root(), "away"), nullptr);
  const qv_json_value* away = qv_json_get(paid.root(), "away");
  ASSERT_NE(away, nullptr);
  EXPECT_EQ(number(away, "seconds"), 3 * 3600);
  long long coins = number(away, "coins");
  EXPECT_GT(coins, 0);
  EXPECT_EQ(number(paid.root(), "wallet"), number(plain.root(), "wallet") + coins);
  EXPECT_EQ(number(paid.root(), "kills"), number(plain.root(), "kills"));
}

}  // namespace
