// The game's boot as a player meets it: the game pack loads and the game
// starts, the capture image is written, and a damaged or missing pack is
// reported without touching the save.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/platform/platform.h"
#include "tests/app/temp_game_dir.h"
#include "tests/support/child_process.h"
#include "tests/support/special_output.h"

namespace {

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string, just as
// an empty one does, so the tests below can use emptiness to mean that no save was written.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class LurrowBootTest : public ::testing::Test {
 protected:
  void SetUp() override { qv_platform_set_env("GAME_STORAGE_ROOT", dir.save_root().c_str()); }
  void TearDown() override { qv_platform_set_env("GAME_STORAGE_ROOT", nullptr); }
  TempGameDir dir;
};

TEST_F(LurrowBootTest, CaptureWritesTheWholeFrameAndExits) {
  std::string image = dir.root() + "/out.ppm";
  ChildProcess child;
  ASSERT_TRUE(child.start(LURROW_EXE, {"--no-vsync", "--capture", image}));
  ChildExit e = child.wait(60.0);
  ASSERT_TRUE(e.exited) << child.err();
  EXPECT_EQ(e.code, 0) << child.err();
  std::string ppm = read_file(image);
  const std::string header = "P6\n1280 720\n255\n";
  // 1280 × 720 pixels at three bytes each make 2764800, so a truncated image fails here even when
  // its header is right.
  ASSERT_EQ(ppm.size(), header.size() + 2764800u);
  EXPECT_EQ(ppm.substr(0, header.size()), header);
  // The game started: its save was written.
  EXPECT_FALSE(read_file(dir.save_root() + "/autosave.json").empty());
}

TEST_F(LurrowBootTest, SceneCaptureWritesItsImage) {
  std::string image = dir.root() + "/scene.ppm";
  ChildProcess child;
  ASSERT_TRUE(child.start(LURROW_EXE, {"--no-vsync", "--capture-scene", image}));
  ChildExit e = child.wait(60.0);
  ASSERT_TRUE(e.exited) << child.err();
  EXPECT_EQ(e.code, 0) << child.err();
  const std::string header = "P6\n1280 720\n255\n";
  EXPECT_EQ(read_file(image).substr(0, header.size()), header);
}

// A new game's scene: the city block covers the window (little bare paper
// clear shows), the red tram is on its track, and the frame statistics name
// the frame's draw calls.
TEST_F(LurrowBootTest, NewGameSceneShowsTheCityAndTheTram) {
  std::string image = dir.root() + "/city.ppm", stats = dir.root() + "/stats.json";
  ChildProcess child;
  ASSERT_TRUE(
      child.start(LURROW_EXE, {"--no-vsync", "--fresh-state", "--capture-scene", image, "--frame-stats", stats}));
  ChildExit e = child.wait(90.0);
  ASSERT_TRUE(e.exited) << child.err();
  EXPECT_EQ(e.code, 0) << child.err();
  const std::string header = "P6\n1280 720\n255\n";
  std::string ppm = read_file(image);
  ASSERT_EQ(ppm.size(), header.size() + 2764800u);
  size_t clear = 0, red = 0, dark = 0, bright = 0;
  for (size_t i = header.size(); i + 2 < ppm.size(); i += 3) {
    int r = uint8_t(ppm[i]), g = uint8_t(ppm[i + 1]), b = uint8_t(ppm[i + 2]);
    if (r == 230 && g == 227 && b == 219) ++clear;  // (0.9, 0.89, 0.86)
    if (r > 150 && g < 80 && b < 80) ++red;
    if (r + g + b < 120) ++dark;
    if (r + g + b > 540) ++bright;
  }
  const size_t pixels = 1280 * 720;
  EXPECT_LT(clear, pixels / 20) << "the scene should cover the paper";
  EXPECT_GT(red, 800u) << "the red tram";
  EXPECT_GT(dark, 1000u) << "rails, wires and windows";
  EXPECT_LT(dark, pixels / 4) << "no black holes";
  EXPECT_GT(bright, 1000u);
  std::string json = read_file(stats);
  for (const char* key : {"\"frames\": ", "\"cpu_ms_median\": ", "\"cpu_ms_p95\": ", "\"gpu_ms\": {\"scene\": ",
                          "\"postfx\": ", "\"ui\": ", "\"draw_calls\": ", "\"instances\": ",
                          "\"first_scene_ms\": "})
    EXPECT_NE(json.find(key), std::string::npos) << key << " in " << json;
  size_t at = json.find("\"draw_calls\": ");
  ASSERT_NE(at, std::string::npos);
  int draws = atoi(json.c_str() + at + 14);
  EXPECT_GT(draws, 20);
  EXPECT_LT(draws, 200) << "runs of equal mesh and material are one instanced draw";
  at = json.find("\"first_scene_ms\": ");
  EXPECT_GT(atof(json.c_str() + at + 18), 0.0) << "the scene was shown: " << json;
}

// The image and the statistics go into a FIFO (a script reading them) and a
// device: written into, never replaced. A device needs root; without it the
// statistics go to a second FIFO.
TEST_F(LurrowBootTest, CaptureAndFrameStatsIntoAFifoAndADevice) {
  if (!SpecialOutput::supported()) GTEST_SKIP() << "devices and FIFOs made at a path are POSIX only";
  SpecialOutput image, stats;
  ASSERT_TRUE(image.make(SpecialOutput::kFifo, dir.root() + "/image"));
  if (!stats.make(SpecialOutput::kDevice, dir.root() + "/stats")) {
    ASSERT_TRUE(stats.make(SpecialOutput::kFifo, dir.root() + "/stats"));
  }
  ChildProcess child;
  ASSERT_TRUE(child.start(LURROW_EXE, {"--no-vsync", "--capture", dir.root() + "/image", "--frame-stats",
                                       dir.root() + "/stats"}));
  ChildExit e = child.wait(60.0);
  ASSERT_TRUE(e.exited) << child.err();
  EXPECT_EQ(e.code, 0) << child.err();
  EXPECT_TRUE(image.intact());
  EXPECT_TRUE(stats.intact());
  const std::string header = "P6\n1280 720\n255\n";
  std::string ppm = image.received();
  EXPECT_EQ(ppm.size(), header.size() + 2764800u);
  EXPECT_EQ(ppm.substr(0, header.size()), header);
}

TEST_F(LurrowBootTest, CaptureThatCannotBeWrittenExitsWithOne) {
  // The parent folder is never created, so opening the image for writing fails.
  std::string image = dir.root() + "/no-such-folder/out.ppm";
  ChildProcess child;
  ASSERT_TRUE(child.start(LURROW_EXE, {"--no-vsync", "--capture", image}));
  ChildExit e = child.wait(60.0);
  ASSERT_TRUE(e.exited);
  EXPECT_EQ(e.code, 1);
  EXPECT_NE(child.err().find(image), std::string::npos) << child.err();
}

TEST_F(LurrowBootTest, DamagedGamePackIsReportedAndTheGameEnds) {
  std::string exe = dir.copy_game(LURROW_EXE);
  FILE* f = fopen(dir.game_pack().c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  ASSERT_EQ(fseek(f, 5000, SEEK_SET), 0);
  int byte = fgetc(f);
  ASSERT_EQ(fseek(f, 5000, SEEK_SET), 0);
  fputc(byte ^ 0x01, f);
  fclose(f);

  ChildProcess child;
  ASSERT_TRUE(child.start(exe, {"--no-vsync"}));
  ChildExit e = child.wait(60.0);
  ASSERT_TRUE(e.exited);
  // A refused game pack is a broken installation, not a quit.
  EXPECT_EQ(e.code, 1);
  std::string err = child.err();
  EXPECT_NE(err.find("ERROR [resource] CRC32 mismatch\n"), std::string::npos) << err;
  EXPECT_NE(err.find("game asset pack failed to load (5)\n"), std::string::npos) << err;
  EXPECT_NE(forward_slashes(err).find("ERROR [game] the game cannot start without its game pack (" +
                                     forward_slashes(dir.game_pack()) + ": CRC32 mismatch)\n"),
            std::string::npos)
      << err;
  // The game never started, so nothing was saved over the player's progress.
  EXPECT_TRUE(read_file(dir.save_root() + "/autosave.json").empty());
}

// A game pack that is plainly not there ends the boot at once, naming the
// path (no blank window waiting for it), also when a capture was asked for.
TEST_F(LurrowBootTest, AnAbsentGamePackEndsTheBootAtOnceNamingIt) {
  std::string exe = dir.copy_game(LURROW_EXE);
  const std::string pack = dir.game_pack();
  struct Case {
    const char* what;
    const char* reason;
  };
  const Case cases[] = {{"missing", "no file there"},
                        {"a folder", "not a regular file"},
                        {"a FIFO", "not a regular file"},
                        {"a loop of links", "a loop of links"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(pack);
    if (c.what[2] == 'f') std::filesystem::create_directories(pack + "/inside");
    // FIFOs and links at a path are POSIX's (Windows makes no FIFO there,
    // and a link needs a privilege a player does not have).
    if (c.what[2] == 'F' && !SpecialOutput::make_bare_fifo(pack)) continue;
    std::error_code no_link;
    if (c.what[2] == 'l' && (std::filesystem::create_symlink("game.qvpack", pack, no_link), no_link)) continue;
    ChildProcess child;
    ASSERT_TRUE(child.start(exe, {"--no-vsync", "--capture", dir.root() + "/never.ppm"}));
    ChildExit e = child.wait(20.0);
    ASSERT_TRUE(e.exited) << child.out() << child.err();
    EXPECT_EQ(e.code, 1);
    std::string err = child.err();
    EXPECT_NE(err.find("game asset pack failed to load (5)\n"), std::string::npos) << err;
    EXPECT_NE(forward_slashes(err).find("ERROR [game] the game cannot start without its game pack (" +
                                        forward_slashes(pack) + ": " + c.reason + ")\n"),
              std::string::npos)
        << err;
    EXPECT_FALSE(std::filesystem::exists(dir.root() + "/never.ppm"));
  }
  std::filesystem::remove_all(pack);
}

// The music pack is optional: the game plays without it, and says why it is silent.
TEST_F(LurrowBootTest, WithoutItsMusicTheGamePlaysAndSaysWhy) {
  std::string exe = dir.copy_game(LURROW_EXE);
  const std::string music = std::filesystem::path(dir.game_pack()).parent_path().string() + "/music.qvpack";
  ASSERT_EQ(remove(music.c_str()), 0);
  ChildProcess child;
  ASSERT_TRUE(child.start(exe, {"--no-vsync", "--log-level", "warn", "--capture", dir.root() + "/a.ppm"}));
  ChildExit e = child.wait(60.0);
  ASSERT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0) << child.err();
  EXPECT_NE(forward_slashes(child.err()).find("WARN [game] the music pack failed to load (" + forward_slashes(music) +
                                              ": no file there); the game plays without music\n"),
            std::string::npos)
      << child.err();

  // A music pack whose music is not raw audio (a texture by that name).
  const std::string manifest = dir.root() + "/music.manifest";
  {
    std::ofstream out(manifest);
    out << "audio/music/relax texture @solid size=2 color=11223344\n";
  }
  ChildProcess build;
  ASSERT_TRUE(build.start(QVPACK_EXE, {"build", manifest, "-o", music}));
  ASSERT_EQ(build.wait(60.0).code, 0) << build.err();
  ChildProcess wrong;
  ASSERT_TRUE(wrong.start(exe, {"--no-vsync", "--log-level", "warn", "--capture", dir.root() + "/b.ppm"}));
  e = wrong.wait(60.0);
  ASSERT_TRUE(e.exited);
  EXPECT_EQ(e.code, 0) << wrong.err();
  EXPECT_NE(wrong.err().find("WARN [audio] the music pack holds audio/music/relax as a resource of type 2 (texture), "
                             "not as raw audio; the game plays without music\n"),
            std::string::npos)
      << wrong.err();
}

// >>scripted input
TEST_F(LurrowBootTest, InputScriptCapturesWhereItSaysAndQuits) {
  std::string script = dir.root() + "/play.txt";
  std::string whole = dir.root() + "/whole.ppm";
  std::string scene = dir.root() + "/scene.ppm";
  {
    // The inner scope closes the stream, which flushes the script to disk before the child reads
    // it.
    std::ofstream out(script);
    out << "# two captures, then the end\n"
        << "2 click 640 360\n"
        << "3 capture " << whole << "\n"
        << "4 capture-scene " << scene << "\n"
        << "6 quit\n";
  }
  ChildProcess child;
  // No capture option is given, so the script's own quit entry has to end the run.
  ASSERT_TRUE(child.start(LURROW_EXE, {"--no-vsync", "--input-script", script}));
  ChildExit e = child.wait(60.0);
  ASSERT_TRUE(e.exited) << child.err();
  EXPECT_EQ(e.code, 0) << child.err();
  const std::string header = "P6\n1280 720\n255\n";
  EXPECT_EQ(read_file(whole).size(), header.size() + 2764800u);
  EXPECT_EQ(read_file(scene).substr(0, header.size()), header);
}

TEST_F(LurrowBootTest, InputScriptClickOnAnElementNotLaidOutExitsWithOne) {
  std::string script = dir.root() + "/play.txt";
  {
    std::ofstream out(script);
    out << "1 click-id nowhere/button\n";
  }
  ChildProcess child;
  ASSERT_TRUE(child.start(LURROW_EXE, {"--no-vsync", "--input-script", script}));
  ChildExit e = child.wait(60.0);
  ASSERT_TRUE(e.exited) << child.err();
  // The line is well formed and fails only when it is played, hence status 1, where a script that
  // does not parse exits with 2.
  EXPECT_EQ(e.code, 1);
  EXPECT_NE((child.out() + child.err()).find("input script line 1: element \"nowhere/button\" is not laid out"),
            std::string::npos);
}

}  // namespace
