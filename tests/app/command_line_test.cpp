// parse_command_line: every option, every refusal text, the window-size
// rules, value limits, and a bounded random-vector run that must never crash
// and always answer with success or one of the known texts.
#include <gtest/gtest.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace {

const std::string kInvalid = "invalid command line";
const std::string kValue = "option value is missing or too long";
const std::string kSize = "invalid --window-size, expected WIDTHxHEIGHT";
const std::string kFixedDt =
    "invalid --fixed-dt, expected seconds from 0.0001 to 0.0666667 (a frame runs at most four fixed steps of 1/60 s)";
const std::string kLevel = "invalid --log-level, expected info|warn|error|none";
const std::string kDevapi = "--devapi requires GAME_DEVAPI_ENABLED=ON";
const std::string kUnknown = "unknown command-line option";
const std::string kReplayAlone =
    "--replay plays what it recorded: no --input-script, --record-input, --fresh-state or --window-size";
const std::string kNoDrawAlone = "--no-draw goes with --replay";
const std::string kQuality = "invalid --quality, expected full|half|auto";

// Runs the parser on "lurrow" followed by `args`; returns "" on success.
std::string parse(const std::vector<std::string>& args, AppOptions* o) {
  // These pointers borrow from the literal and from args, which outlive the call. There is no
  // closing null entry, so the parser has to stop at argc.
  std::vector<const char*> argv = {"lurrow"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  char err[APP_ERROR_CAP];
  // The fill exposes a parser that returns success without writing the buffer: err[0] would still
  // be 'Z' and the check below would fail.
  memset(err, 'Z', sizeof err);
  bool ok = parse_command_line((int)argv.size(), argv.data(), o, err, sizeof err);
  // Success and an empty text must go together. Checking it here covers every row of the tables,
  // which then compare only the returned text.
  EXPECT_EQ(ok, err[0] == '\0');
  return err;
}

std::string repeat(char c, size_t n) { return std::string(n, c); }

// An absolute path of exactly n bytes.
std::string path_of(size_t n) {
  // n must be at least 1, because the first byte is overwritten with the slash.
  std::string p(n, 'p');
  p[0] = '/';
  return p;
}

using Check = void (*)(const AppOptions&);

// One table row. Check is a plain function pointer, so only lambdas without captures fit; a check
// that needs a local string such as path259 has to stand outside the table.
struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string error;  // "" = accepted
  Check check;
};

// Fills the check column of rows that expect a refusal. What the options hold after a refusal is
// not examined.
void no_check(const AppOptions&) {}

TEST(CommandLineTest, AcceptedOptions) {
  const std::string path259 = path_of(259);
  const std::string scene63 = repeat('s', 63);
  const Case cases[] = {
      {"no arguments: defaults",
       {},
       "",
       [](const AppOptions& o) {
         EXPECT_EQ(o.window_width, 1280);
         EXPECT_EQ(o.window_height, 720);
         EXPECT_EQ(o.log_level, -1);
         EXPECT_EQ(o.devapi_port, 17890);
         EXPECT_FALSE(o.capture || o.capture_scene || o.settings || o.no_vsync || o.capture_clean ||
                      o.fresh_state || o.disable_autosave || o.devapi_enabled);
         EXPECT_STREQ(o.capture_path, "");
         EXPECT_STREQ(o.save_root, "");
         EXPECT_STREQ(o.scene, "");
       }},
      {"--help",
       {"--help"},
       "",
       [](const AppOptions& o) {
         EXPECT_TRUE(o.help);
         EXPECT_NE(strstr(command_line_usage(), "F click-id ELEMENT_ID"), nullptr);
       }},
      {"--capture",
       {"--capture", "out.ppm"},
       "",
       [](const AppOptions& o) {
         EXPECT_TRUE(o.capture);
         EXPECT_FALSE(o.capture_scene);
         EXPECT_STREQ(o.capture_path, "out.ppm");
       }},
      {"--capture-scene",
       {"--capture-scene", "scene.ppm"},
       "",
       [](const AppOptions& o) {
         EXPECT_TRUE(o.capture);
         EXPECT_TRUE(o.capture_scene);
         EXPECT_STREQ(o.capture_path, "scene.ppm");
       }},
      {"--settings", {"--settings"}, "", [](const AppOptions& o) { EXPECT_TRUE(o.settings); }},
      {"--scene", {"--scene", "game"}, "", [](const AppOptions& o) { EXPECT_STREQ(o.scene, "game"); }},
      {"--no-vsync", {"--no-vsync"}, "", [](const AppOptions& o) { EXPECT_TRUE(o.no_vsync); }},
      {"--capture-clean", {"--capture-clean"}, "", [](const AppOptions& o) { EXPECT_TRUE(o.capture_clean); }},
      {"--disable-autosave",
       {"--disable-autosave"},
       "",
       [](const AppOptions& o) {
         EXPECT_TRUE(o.disable_autosave);
         EXPECT_FALSE(o.fresh_state);
       }},
      {"--fresh-state implies --disable-autosave",
       {"--fresh-state"},
       "",
       [](const AppOptions& o) {
         EXPECT_TRUE(o.fresh_state);
         EXPECT_TRUE(o.disable_autosave);
       }},
      {"--log-level info", {"--log-level", "info"}, "", [](const AppOptions& o) { EXPECT_EQ(o.log_level, 0); }},
      {"--log-level warn", {"--log-level", "warn"}, "", [](const AppOptions& o) { EXPECT_EQ(o.log_level, 1); }},
      {"--log-level error", {"--log-level", "error"}, "", [](const AppOptions& o) { EXPECT_EQ(o.log_level, 2); }},
      {"--log-level none", {"--log-level", "none"}, "", [](const AppOptions& o) { EXPECT_EQ(o.log_level, 3); }},
      {"--save-root", {"--save-root", "/tmp/saves"}, "", [](const AppOptions& o) { EXPECT_STREQ(o.save_root, "/tmp/saves"); }},
      {"--frame-stats", {"--frame-stats", "stats.json"}, "",
       [](const AppOptions& o) { EXPECT_STREQ(o.frame_stats_path, "stats.json"); }},
      {"--input-script", {"--input-script", "play.txt"}, "", [](const AppOptions& o) { EXPECT_STREQ(o.input_script, "play.txt"); }},
      {"--fixed-dt a sixtieth", {"--fixed-dt", "0.0166667"}, "", [](const AppOptions& o) { EXPECT_FLOAT_EQ(o.fixed_dt, 0.0166667f); }},
      {"--fixed-dt the longest frame", {"--fixed-dt", "0.0666667"}, "", [](const AppOptions& o) { EXPECT_FLOAT_EQ(o.fixed_dt, 0.0666667f); }},
      {"--fixed-dt not given: the clock", {}, "", [](const AppOptions& o) { EXPECT_EQ(o.fixed_dt, 0.0f); }},
      {"--record-input with a script and a size",
       {"--record-input", "s.rec", "--input-script", "play.txt", "--window-size", "800x450", "--fresh-state"},
       "",
       [](const AppOptions& o) {
         EXPECT_STREQ(o.record_input, "s.rec");
         EXPECT_EQ(o.replay[0], '\0');
       }},
      {"--replay with --no-draw and a save folder",
       {"--replay", "s.rec", "--no-draw", "--save-root", "r"},
       "",
       [](const AppOptions& o) {
         EXPECT_STREQ(o.replay, "s.rec");
         EXPECT_TRUE(o.no_draw);
         EXPECT_STREQ(o.save_root, "r");
       }},
      {"--no-draw not given", {"--replay", "s.rec"}, "", [](const AppOptions& o) { EXPECT_FALSE(o.no_draw); }},
      {"--quality not given", {}, "", [](const AppOptions& o) { EXPECT_EQ(o.quality, -1); }},
      {"--quality full", {"--quality", "full"}, "", [](const AppOptions& o) { EXPECT_EQ(o.quality, 0); }},
      {"--quality half", {"--quality", "half"}, "", [](const AppOptions& o) { EXPECT_EQ(o.quality, 1); }},
      {"--quality auto", {"--quality", "auto"}, "", [](const AppOptions& o) { EXPECT_EQ(o.quality, 2); }},
      {"a value is consumed even when it looks like an option",
       {"--save-root", "--no-vsync"},
       "",
       [](const AppOptions& o) {
         EXPECT_STREQ(o.save_root, "--no-vsync");
         EXPECT_FALSE(o.no_vsync);
       }},
      {"--devapi as a value is just text", {"--scene", "--devapi"}, "", [](const AppOptions& o) { EXPECT_STREQ(o.scene, "--devapi"); }},
      {"last window size wins",
       {"--window-size", "800x600", "--window-size", "1024x768"},
       "",
       [](const AppOptions& o) {
         EXPECT_EQ(o.window_width, 1024);
         EXPECT_EQ(o.window_height, 768);
       }},
      {"last log level wins", {"--log-level", "warn", "--log-level", "none"}, "", [](const AppOptions& o) { EXPECT_EQ(o.log_level, 3); }},
      {"last capture path wins, scene capture stays",
       {"--capture-scene", "a", "--capture", "b"},
       "",
       [](const AppOptions& o) {
         EXPECT_STREQ(o.capture_path, "b");
         EXPECT_TRUE(o.capture_scene);
       }},
      {"last scene wins", {"--scene", "a", "--scene", "b"}, "", [](const AppOptions& o) { EXPECT_STREQ(o.scene, "b"); }},
      {"every flag at once",
       {"--settings", "--no-vsync", "--capture-clean", "--fresh-state", "--disable-autosave"},
       "",
       [](const AppOptions& o) {
         EXPECT_TRUE(o.settings && o.no_vsync && o.capture_clean && o.fresh_state && o.disable_autosave);
       }},
  };
  for (const Case& c : cases) {
    AppOptions o;
    memset(&o, 0x5A, sizeof o);  // parsing starts from the defaults, whatever was there
    EXPECT_EQ(parse(c.args, &o), c.error) << c.name;
    c.check(o);
  }

  AppOptions o;
  EXPECT_EQ(parse({"--capture", path259}, &o), "");
  EXPECT_EQ(strlen(o.capture_path), 259u);
  EXPECT_EQ(parse({"--save-root", path259}, &o), "");
  EXPECT_EQ(std::string(o.save_root), path259);
  EXPECT_EQ(parse({"--scene", scene63}, &o), "");
  EXPECT_EQ(std::string(o.scene), scene63);
}

TEST(CommandLineTest, WindowSizeValues) {
  // w and h are compared only when ok is true; the zeros in the other rows are never read.
  struct SizeCase {
    const char* value;
    bool ok;
    int w, h;
  };
  // The text is split at the first lower-case x, and a capital X serves when there is none.
  // "800X600x" therefore splits at its end and leaves the height empty, while "0x10x20" splits
  // into "0" and "10x20". Each side may start with white space, a plus sign or zeros, but nothing
  // may follow its digits: "800 x600" fails on the space after 800. Both numbers must lie in 1 to
  // 16384, and digits too long for an integer are refused, not wrapped.
  const SizeCase cases[] = {
      {"800x600", true, 800, 600},
      {"800X600", true, 800, 600},
      {"1x1", true, 1, 1},
      {"16384x16384", true, 16384, 16384},
      {" 800x 600", true, 800, 600},
      {"\t800x\n600", true, 800, 600},
      {"+800x+600", true, 800, 600},
      {"0800x0600", true, 800, 600},
      {"800x", false, 0, 0},
      {"x600", false, 0, 0},
      {"0x600", false, 0, 0},
      {"600x0", false, 0, 0},
      {"16385x100", false, 0, 0},
      {"100x16385", false, 0, 0},
      {"-800x600", false, 0, 0},
      {"800x-600", false, 0, 0},
      {"800", false, 0, 0},
      {"", false, 0, 0},
      {"x", false, 0, 0},
      {"+x600", false, 0, 0},
      {"800x+", false, 0, 0},
      {"800 x600", false, 0, 0},
      {"800x600 ", false, 0, 0},
      {"8 00x600", false, 0, 0},
      {"800x600x", false, 0, 0},
      {"800X600x", false, 0, 0},  // the separator is the first lower-case x
      {"800xx600", false, 0, 0},
      {"800x600X", false, 0, 0},
      {"0x10x20", false, 0, 0},
      {"99999999999999999999999x1", false, 0, 0},
      {"1x99999999999999999999999", false, 0, 0},
      {"abcxdef", false, 0, 0},
      {"800.0x600", false, 0, 0},
  };
  for (const SizeCase& c : cases) {
    AppOptions o;
    std::string err = parse({"--window-size", c.value}, &o);
    if (c.ok) {
      EXPECT_EQ(err, "") << "'" << c.value << "'";
      EXPECT_EQ(o.window_width, c.w) << c.value;
      EXPECT_EQ(o.window_height, c.h) << c.value;
    } else {
      // A missing number, a bad character and a number out of range all give this one text.
      EXPECT_EQ(err, kSize) << "'" << c.value << "'";
    }
  }
}

TEST(CommandLineTest, RefusedCommandLines) {
  const std::string path260 = path_of(260);
  const std::string scene64 = repeat('s', 64);
  const Case cases[] = {
      {"--window-size as the last argument", {"--window-size"}, kSize, no_check},
      {"--log-level as the last argument", {"--log-level"}, kLevel, no_check},
      {"--log-level in capitals", {"--log-level", "INFO"}, kLevel, no_check},
      {"--log-level unknown word", {"--log-level", "debug"}, kLevel, no_check},
      {"--log-level empty", {"--log-level", ""}, kLevel, no_check},
      {"--log-level number", {"--log-level", "1"}, kLevel, no_check},
      {"--capture as the last argument", {"--capture"}, kValue, no_check},
      {"--capture empty", {"--capture", ""}, kValue, no_check},
      {"--capture 260 bytes", {"--capture", path260}, kValue, no_check},
      {"--capture-scene as the last argument", {"--capture-scene"}, kValue, no_check},
      {"--capture-scene 260 bytes", {"--capture-scene", path260}, kValue, no_check},
      {"--scene as the last argument", {"--scene"}, kValue, no_check},
      {"--scene empty", {"--scene", ""}, kValue, no_check},
      {"--scene 64 bytes", {"--scene", scene64}, kValue, no_check},
      {"--save-root as the last argument", {"--save-root"}, kValue, no_check},
      {"--save-root empty", {"--save-root", ""}, kValue, no_check},
      {"--save-root 260 bytes", {"--save-root", path260}, kValue, no_check},
      {"--input-script as the last argument", {"--input-script"}, kValue, no_check},
      {"--input-script empty", {"--input-script", ""}, kValue, no_check},
      {"--fixed-dt as the last argument", {"--fixed-dt"}, kFixedDt, no_check},
      {"--quality as the last argument", {"--quality"}, kQuality, no_check},
      {"--quality in capitals", {"--quality", "FULL"}, kQuality, no_check},
      {"--quality unknown word", {"--quality", "low"}, kQuality, no_check},
      {"--fixed-dt zero", {"--fixed-dt", "0"}, kFixedDt, no_check},
      {"--fixed-dt negative", {"--fixed-dt", "-0.01"}, kFixedDt, no_check},
      {"--fixed-dt longer than four steps", {"--fixed-dt", "0.07"}, kFixedDt, no_check},
      {"--fixed-dt not a number", {"--fixed-dt", "fast"}, kFixedDt, no_check},
      {"--fixed-dt trailing text", {"--fixed-dt", "0.01s"}, kFixedDt, no_check},
      {"--fixed-dt nan", {"--fixed-dt", "nan"}, kFixedDt, no_check},
      {"--record-input as the last argument", {"--record-input"}, kValue, no_check},
      {"--replay empty", {"--replay", ""}, kValue, no_check},
      {"--replay 260 bytes", {"--replay", path260}, kValue, no_check},
      {"--replay with a script", {"--replay", "a", "--input-script", "b"}, kReplayAlone, no_check},
      {"--replay while recording", {"--record-input", "b", "--replay", "a"}, kReplayAlone, no_check},
      {"--replay of a fresh state", {"--replay", "a", "--fresh-state"}, kReplayAlone, no_check},
      {"--replay in another size", {"--window-size", "800x450", "--replay", "a"}, kReplayAlone, no_check},
      {"--no-draw without a replay", {"--no-draw"}, kNoDrawAlone, no_check},
      {"--no-draw while recording", {"--record-input", "a", "--no-draw"}, kNoDrawAlone, no_check},
      {"--devapi alone", {"--devapi"}, kDevapi, no_check},
      {"--devapi among valid options", {"--no-vsync", "--devapi", "--settings"}, kDevapi, no_check},
      {"--devapi after a good value", {"--window-size", "800x600", "--devapi"}, kDevapi, no_check},
      {"unknown option", {"--bogus"}, kUnknown, no_check},
      {"case matters", {"--No-Vsync"}, kUnknown, no_check},
      {"no = syntax", {"--window-size=800x600"}, kUnknown, no_check},
      {"short option", {"-h"}, kUnknown, no_check},
      {"empty argument", {""}, kUnknown, no_check},
      {"bare value", {"800x600"}, kUnknown, no_check},
      {"prefix of an option", {"--capt"}, kUnknown, no_check},
      {"the first refusal wins: unknown", {"--bogus", "--devapi"}, kUnknown, no_check},
      {"the first refusal wins: devapi", {"--devapi", "--bogus"}, kDevapi, no_check},
      {"the first refusal wins: size", {"--window-size", "0x0", "--log-level", "loud"}, kSize, no_check},
  };
  for (const Case& c : cases) {
    AppOptions o;
    EXPECT_EQ(parse(c.args, &o), c.error) << c.name;
  }
}

TEST(CommandLineTest, InvalidVectors) {
  AppOptions o;
  char err[APP_ERROR_CAP];
  // The null sits at index 2 between two valid flags, so with argc 4 the parser passes --no-vsync
  // and then meets the hole. The calls with a bad argc use the same array.
  const char* argv[] = {"lurrow", "--no-vsync", nullptr, "--settings"};
  EXPECT_FALSE(parse_command_line(0, argv, &o, err, sizeof err));
  EXPECT_EQ(std::string(err), kInvalid);
  EXPECT_FALSE(parse_command_line(-5, argv, &o, err, sizeof err));
  EXPECT_EQ(std::string(err), kInvalid);
  // A null vector is refused even though argc promises two entries.
  EXPECT_FALSE(parse_command_line(2, nullptr, &o, err, sizeof err));
  EXPECT_EQ(std::string(err), kInvalid);
  // A hole in the vector, as an option or as a value.
  EXPECT_FALSE(parse_command_line(4, argv, &o, err, sizeof err));
  EXPECT_EQ(std::string(err), kInvalid);
  // Index 2 is inside argc, so this is a broken vector and not a missing value: the answer is
  // kInvalid, whereas "--scene" as the last word gives kValue.
  const char* hole_value[] = {"lurrow", "--scene", nullptr};
  EXPECT_FALSE(parse_command_line(3, hole_value, &o, err, sizeof err));
  EXPECT_EQ(std::string(err), kInvalid);
  // Only the program name, even a missing one: the defaults stand.
  const char* bare[] = {nullptr};
  // Entry 0 is not required to be a string, so a null program name passes when argc is 1.
  EXPECT_TRUE(parse_command_line(1, bare, &o, err, sizeof err));
  EXPECT_EQ(o.window_width, 1280);
}

TEST(CommandLineTest, ErrorBufferIsCutToItsCapacity) {
  AppOptions o;
  const char* argv[] = {"lurrow", "--bogus"};
  char err[16];
  memset(err, 'Z', sizeof err);
  EXPECT_FALSE(parse_command_line(2, argv, &o, err, 10));
  EXPECT_STREQ(err, "unknown c");
  EXPECT_EQ(err[10], 'Z');
  EXPECT_FALSE(parse_command_line(2, argv, &o, err, 1));
  EXPECT_STREQ(err, "");
  memset(err, 'Z', sizeof err);
  EXPECT_FALSE(parse_command_line(2, argv, &o, err, 0));  // no room: untouched
  EXPECT_EQ(err[0], 'Z');
  EXPECT_FALSE(parse_command_line(2, argv, &o, nullptr, 128));
  // Every text fits the shell's 128 bytes whole.
  for (const std::string* t : {&kInvalid, &kValue, &kSize, &kLevel, &kDevapi, &kUnknown, &kReplayAlone, &kNoDrawAlone})
    EXPECT_LT(t->size(), (size_t)APP_ERROR_CAP);
}

// >>random vectors
TEST(CommandLineTest, RandomVectorsNeverCrashAndAnswerWithAKnownText) {
  const std::vector<std::string> known = {kInvalid, kValue, kSize, kLevel, kDevapi, kUnknown, kReplayAlone, kNoDrawAlone};
  const std::vector<std::string> names = {"--capture", "--capture-scene", "--settings", "--scene",
                                          "--window-size", "--no-vsync", "--capture-clean", "--fresh-state",
                                          "--disable-autosave", "--log-level", "--save-root", "--devapi",
                                          "--input-script", "--record-input", "--replay", "--no-draw"};
  const std::vector<std::string> values = {"800x600", "800X600", "16384x1", "16385x1", " 1x 1", "+2x+2", "x",
                                           "info", "warn", "error", "none", "INFO", "game", "out.ppm", "",
                                           "-", "--", "--capture", std::string(259, 'a'), std::string(260, 'b'),
                                           std::string(4000, 'c'), std::string(63, 'd'), std::string(64, 'e')};
  std::mt19937 rng(20240611u);
  auto pick = [&](size_t n) { return (size_t)(rng() % n); };
  auto random_bytes = [&]() {
    std::string s(pick(24), '\0');
    for (char& ch : s) ch = (char)(1 + pick(255));  // no zero bytes inside an argument
    return s;
  };

  int accepted = 0;
  for (int round = 0; round < 20000; ++round) {
    int n = (int)pick(9);
    std::vector<std::string> storage;
    storage.push_back("lurrow");
    for (int i = 0; i < n; ++i) {
      switch (pick(4)) {
        case 0:
        case 1:
          storage.push_back(names[pick(names.size())]);
          break;
        case 2:
          storage.push_back(values[pick(values.size())]);
          break;
        default:
          storage.push_back(random_bytes());
          break;
      }
    }
    std::vector<const char*> argv;
    for (const std::string& s : storage) argv.push_back(s.c_str());
    if (pick(50) == 0 && argv.size() > 1) argv[1 + pick(argv.size() - 1)] = nullptr;
    int argc = (int)argv.size();
    if (pick(100) == 0) argc = -(int)pick(3);
    const char* const* vec = pick(200) == 0 ? nullptr : argv.data();
    size_t cap = pick(4) == 0 ? pick(APP_ERROR_CAP) : (size_t)APP_ERROR_CAP;
    char err[APP_ERROR_CAP + 1];
    memset(err, 'Z', sizeof err);
    AppOptions o;
    bool ok = parse_command_line(argc, vec, &o, err, cap);
    ASSERT_EQ(err[cap], 'Z') << "wrote past the buffer in round " << round;
    if (ok) {
      ++accepted;
      if (cap > 0) {
        ASSERT_STREQ(err, "") << round;
      }
      ASSERT_GE(o.window_width, 1);
      ASSERT_LE(o.window_width, 16384);
      ASSERT_GE(o.window_height, 1);
      ASSERT_LE(o.window_height, 16384);
      ASSERT_LE(strlen(o.capture_path), 259u);
      ASSERT_EQ(o.capture, o.capture_path[0] != '\0');
      ASSERT_LE(strlen(o.save_root), 259u);
      ASSERT_LE(strlen(o.scene), 63u);
      ASSERT_GE(o.log_level, -1);
      ASSERT_LE(o.log_level, 3);
      if (o.fresh_state) {
        ASSERT_TRUE(o.disable_autosave);
      }
      ASSERT_FALSE(o.devapi_enabled);
    } else if (cap > 0) {
      std::string got = err;
      bool matches = false;
      for (const std::string& k : known) matches = matches || got == k.substr(0, cap - 1);
      ASSERT_TRUE(matches) << "round " << round << ": '" << got << "'";
    }
  }
  EXPECT_GT(accepted, 100);  // the generator reaches the accepting paths too
}

}  // namespace
