#include "tests/qvpack/test_support.h"

#include <gtest/gtest.h>
#include <stb_image_write.h>
#include <stdio.h>
#include <stdlib.h>

#include "engine/platform/platform.h"
#include "engine/resource/resource_id.h"
#include "tests/qvpack/pack_view.h"
#include "tests/support/child_process.h"
#include "tools/qvpack/build.h"

// Needs a running test, since the directory is named after its suite and name. Calls within one
// test return the same path, and nothing here clears files left by an earlier run.
std::string scratch_dir() {
  const ::testing::TestInfo* t = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string dir = std::string(QVPACK_TEST_SCRATCH) + "/" + t->test_suite_name() + "." + t->name();
  for (char& c : dir)
    if (c == '*') c = '_';
  char err[256];
  EXPECT_TRUE(qv_platform_make_dirs(dir.c_str(), err, sizeof err)) << err;
  return dir;
}

void write_text(const std::string& path, const std::string& text) {
  write_bytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Creates the parent directories first, taking everything before the last slash, so the path needs
// one. A failed ASSERT returns from this function only; the caller runs on with the test marked as
// failed.
void write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::string dir = path.substr(0, path.rfind('/'));
  char err[256];
  ASSERT_TRUE(qv_platform_make_dirs(dir.c_str(), err, sizeof err)) << err;
  FILE* f = fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr) << path;
  if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

// A file that cannot be opened gives an empty vector, just like an empty file; file_exists tells a
// missing one apart.
std::vector<uint8_t> read_bytes(const std::string& path) {
  std::vector<uint8_t> out;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return out;
  uint8_t buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
  fclose(f);
  return out;
}

bool file_exists(const std::string& path) { return qv_platform_file_exists(path.c_str()); }

RunResult run_qvpack(const std::vector<std::string>& args) {
  ChildResult c = run_child(QVPACK_EXE, args);
  RunResult r;
  r.exit_code = exit_code(c);
  r.out = c.out;
  r.err = c.err;
  return r;
}

RunResult run_qvpack(const std::string& args) { return run_qvpack(split_command_line(args)); }

std::vector<std::string> pack_defines_args() {
  return {"-D", std::string("FONT_DISPLAY=") + QVPACK_FONT_DISPLAY, "-D", std::string("FONT_BODY=") + QVPACK_FONT_BODY,
          "-D", std::string("FONT_MONO=") + QVPACK_FONT_MONO};
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Any name but the two compared gives the body font, unknown ones included.
std::string font_path(const char* name) {
  std::string n = name;
  if (n == "FONT_DISPLAY") return QVPACK_FONT_DISPLAY;
  if (n == "FONT_MONO") return QVPACK_FONT_MONO;
  return QVPACK_FONT_BODY;
}

std::string assets_source_dir() { return QVPACK_ASSETS_SOURCE; }
std::string built_pack_dir() { return QVPACK_PACK_DIR; }

uint64_t rid(const char* path) { return qv_resource_id(path); }

// >>sample
static void append_png(void* user, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(user);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}

static void write_png(const std::string& path, int w, int h, int comp, const std::vector<uint8_t>& px) {
  std::vector<uint8_t> png;
  // The stride w * comp means rows without padding: the 4 by 2 RGBA image has 16 bytes a row, 32
  // in all.
  ASSERT_TRUE(stbi_write_png_to_func(append_png, &png, w, h, comp, px.data(), w * comp));
  write_bytes(path, png);
}

// The sample's sound comes from the synthesiser where this build can encode
// Vorbis; elsewhere (the Windows build) it is the same sound as an Ogg file,
// taken from the game pack the Linux build made.
static std::string sample_sound_line(const std::string& dir) {
  if (QVPACK_HAS_VORBIS_ENCODER) return "audio/sfx/ui_card_place      audio    @card_place\n";
  PackView game = pack_view_parse(read_bytes(built_pack_dir() + "/game.qvpack"));
  std::vector<uint8_t> ogg = game.raw(rid("audio/sfx/ui_card_place"));
  EXPECT_FALSE(ogg.empty()) << "no sound in " << built_pack_dir() << "/game.qvpack";
  write_bytes(dir + "/sounds/card_place.ogg", ogg);
  return "audio/sfx/ui_card_place      audio    sounds/card_place.ogg\n";
}

std::string write_sample_manifest(const std::string& dir) {
  write_text(dir + "/shaders/sample.vert.glsl",
             "// a comment with #version in it is fine\n"
             "layout(location = 0) in vec3 position;\n"
             "void main() { gl_Position = vec4(position, 1.0); }\n");
  write_text(dir + "/shaders/sample.frag.glsl", "out vec4 color;\nvoid main() { color = vec4(1.0); }\n");
  std::vector<uint8_t> rgba;
  for (int i = 0; i < 4 * 2; ++i) {
    const uint8_t px[4] = {uint8_t(i * 30), uint8_t(255 - i), uint8_t(i * 7), uint8_t(200 + i)};
    rgba.insert(rgba.end(), px, px + 4);
  }
  write_png(dir + "/textures/tiny.png", 4, 2, 4, rgba);
  std::vector<uint8_t> grey = {10, 20, 30, 40, 50, 60, 70, 80, 90};
  write_png(dir + "/textures/grey.png", 3, 3, 1, grey);
  write_text(dir + "/atlases/ui.atlas",
             "# two pages, a few regions\n"
             "page assets/textures/ui_page 64 64\n"
             "page assets/textures/tiny 4 2\n"
             "region coin 0 0 16 16\n"
             "region panel 16 0 48 32 nine=4,4,4,4 pair=0.5,1.0\n"
             "region dot 1 0 2 2 page=1 offset=-1,-1 flag=1 extra=7\n");
  write_text(dir + "/fonts/glyphs_small.txt", "U+0020-U+007E  # ASCII\n\"ЖЯя№«»\"  # a few more\n");
  write_bytes(dir + "/data/blob.bin", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  std::string manifest = dir + "/sample.manifest";
  write_text(manifest,
             "# every resource type and writer\n"
             "assets/shaders/sample.vert   shader   shaders/sample.vert.glsl\n"
             "assets/shaders/sample.frag   shader   shaders/sample.frag.glsl\n"
             "assets/textures/tiny.png     texture  textures/tiny.png  filter=nearest wrap=repeat\n"
             "assets/textures/grey         texture  textures/grey.png\n"
             "assets/textures/ui_page      texture  @checker size=64 cell=8 filter=mipmap\n"
             "assets/textures/ui_page_copy texture  @checker size=64 cell=8 filter=mipmap\n"
             "assets/textures/fade         texture  @gradient size=16x4 from=000000 to=ffffff80 format=rg8\n"
             "assets/meshes/cube           mesh     @cube size=2 color=ff8000ff\n"
             "assets/meshes/ground         mesh     @ground_quad size_x=6 size_z=4 uv_scale=3\n"
             "assets/meshes/grid           mesh     @grid cells=260 size=10\n"
             "assets/meshes/grid_small     mesh     @grid cells=4 index=32\n"
             "ui/atlas                     atlas    atlases/ui.atlas ppu=100\n"
             "test/font                    font     ${FONT_BODY} glyphs=fonts/glyphs_small.txt\n"
             "test/blob                    raw      data/blob.bin\n" +
                 sample_sound_line(dir));
  return manifest;
}

static void collect(void* user, const char* message) {
  static_cast<std::vector<std::string>*>(user)->push_back(message);
}

// Returns the pack's bytes, or an empty vector if the build fails. errors must point to a vector,
// as collect writes through it without a check.
std::vector<uint8_t> build_in_process(const std::string& manifest, std::vector<std::string>* errors) {
  qvpack_defines defs = {};
  std::string d[3] = {std::string("FONT_DISPLAY=") + QVPACK_FONT_DISPLAY, std::string("FONT_BODY=") + QVPACK_FONT_BODY,
                      std::string("FONT_MONO=") + QVPACK_FONT_MONO};
  for (const std::string& s : d) EXPECT_TRUE(qvpack_defines_add(&defs, s.c_str()));
  qvpack_reporter rep = {collect, errors, 0};
  qvpack_buf pack = {};
  std::vector<uint8_t> out;
  // The bytes are copied out before the buffer is freed, and the free runs whether or not the
  // build succeeded.
  if (qvpack_build_manifest(manifest.c_str(), &defs, &pack, nullptr, &rep))
    out.assign(pack.data, pack.data + pack.size);
  qvpack_buf_free(&pack);
  return out;
}
