// The game's two packs as the build makes them: what they hold, that they
// rebuild byte for byte, and that the audio decodes as the game needs it.
#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "tests/qvpack/pack_view.h"
#include "tools/qvpack/generators.h"
#include "tests/qvpack/test_support.h"
#include "tools/qvpack/scene_meshes.h"

namespace {

// A parse failure is not raised here; callers look at ok and error on the returned view.
PackView built(const char* name) { return pack_view_parse(read_bytes(built_pack_dir() + "/" + name)); }

// The 3D scene's resources as the renderer names them: its shaders, the
// generated meshes and images.
std::vector<std::pair<std::string, uint8_t>> scene_resources() {
  // Pairs of resource path and type code. In these lists 1 goes with meshes, 2 with images, 3 with
  // shaders, 4 with audio, 5 with fonts and 6 with icon atlases.
  std::vector<std::pair<std::string, uint8_t>> out;
  for (const char* s : {"mesh", "shadow_depth", "shadow_stamp", "death_stain", "city_massing", "mesh_drawn",
                        "mesh_prop", "mesh_tex"}) {
    out.push_back({std::string("assets/shaders/") + s + ".vert", 3});
    out.push_back({std::string("assets/shaders/") + s + ".frag", 3});
  }
  // Paving has a fragment stage only, so the shaders come to 8 pairs plus 1, which is the 17 in
  // the count below.
  out.push_back({"assets/shaders/city_paving.frag", 3});
  // The name functions return null past the last index, which ends these loops. Taking the names
  // from the generators' own tables means a new piece enters the wanted list by itself, and the
  // fixed total further down then has to be raised.
  for (uint32_t i = 0; qvpack_city_piece_name(i); ++i)
    out.push_back({std::string("assets/meshes/city_m03_p03_color_v2_") + qvpack_city_piece_name(i) + "_demo.glb", 1});
  for (uint32_t i = 0; qvpack_prop_mesh_name(i); ++i)
    out.push_back({std::string("assets/meshes/") + qvpack_prop_mesh_name(i) + ".glb", 1});
  for (uint32_t i = 0; qvpack_scene_image_name(i); ++i) {
    std::string name = qvpack_scene_image_name(i);
    // The ink atlas is the one image kept in a subfolder, so its path needs a different prefix.
    out.push_back({(name == "comic_ink_atlas" ? "assets/textures/death_stains/" : "assets/textures/") + name + ".png", 2});
  }
  return out;
}

// The people's shaders and figures, by the names the people renderer asks for.
std::vector<std::pair<std::string, uint8_t>> people_resources() {
  std::vector<std::pair<std::string, uint8_t>> out;
  // Stages are spelled out one by one because they do not all come in pairs.
  for (const char* s : {"walker_body_skin.vert", "walker_body_soft.frag", "walker_tier_effect.vert",
                        "walker_tier_effect.frag", "marked_reticle.frag"})
    out.push_back({std::string("assets/shaders/") + s, 3});
  for (const char* m : {"people_v3_standard_runtime_v003", "people_v3_round_runtime_v001", "people_v3_kid_runtime_v001",
                        "people_v3_rich_broker_runtime_v003", "people_v3_rare_celebrity_runtime_v004",
                        "people_v3_vip_tycoon_runtime_v004", "people_v3_clown_runtime_v001",
                        "people_v3_mime_runtime_v001", "people_v3_scientist_runtime_v001",
                        "people_v3_rich_effect_runtime_v001", "people_v3_rare_effect_runtime_v001",
                        "people_v3_vip_effect_runtime_v001", "people_v3_boss_runtime_v005",
                        "people_v3_mayor_runtime_v001", "mayor_hat_white", "mayor_hat_gray", "mayor_sash_dark"})
    out.push_back({std::string("assets/meshes/") + m + ".glb", 1});
  return out;
}

TEST(Content, PacksHoldTheResourcesTheGameRequests) {
  struct Want {
    const char* pack;
    std::vector<std::pair<std::string, uint8_t>> resources;
  } wants[] = {
      {"game.qvpack", {{"game/font", 5}, {"game/font_body", 5}, {"game/font_mono", 5}, {"audio/sfx/ui_card_place", 4},
                        {"assets/shaders/slug_text.vert", 3}, {"assets/shaders/slug_text.frag", 3},
                        {"ui/hud_icons_page", 2}, {"ui/hud_icons", 6}, {"ui/screen_icons_page", 2},
                        {"ui/screen_icons", 6}, {"assets/shaders/ui_sprite.vert", 3},
                        {"assets/shaders/ui_sprite.frag", 3}}},
      {"music.qvpack", {{"audio/music/relax", 4}}},
  };
  for (auto& r : scene_resources()) wants[0].resources.push_back(r);
  for (auto& r : people_resources()) wants[0].resources.push_back(r);
  EXPECT_EQ(wants[0].resources.size(), 6u + 6u + 17u + 21u + 26u + 12u + 22u);  // fonts, sound, text; interface; scene; people
  for (const Want& w : wants) {
    SCOPED_TRACE(w.pack);
    PackView v = built(w.pack);
    ASSERT_TRUE(v.ok) << v.error;
    EXPECT_EQ(v.entries.size(), w.resources.size());
    for (const auto& [path, type] : w.resources) {
      const PackEntry* e = v.find(rid(path.c_str()));
      ASSERT_NE(e, nullptr) << path;
      EXPECT_EQ(e->type, type) << path;
      std::string name;
      EXPECT_TRUE(v.meta(e->id, "path", &name));
      EXPECT_EQ(name, path);
    }
    RunResult r = run_qvpack({"verify", built_pack_dir() + "/" + w.pack});
    EXPECT_EQ(r.exit_code, 0) << r.err;
  }
}

TEST(Content, RebuildingGivesByteIdenticalPacks) {
  if (!QVPACK_HAS_VORBIS_ENCODER)
    GTEST_SKIP() << "this platform's qvpack has no Vorbis encoder (libvorbis is Linux-only here), so it cannot "
                    "rebuild the packs' sounds; its packs are the Linux build's";
  std::string dir = scratch_dir();
  for (const char* name : {"game", "music"}) {
    SCOPED_TRACE(name);
    std::string out = dir + "/" + name + ".qvpack";
    RunResult r =
        run_qvpack(std::vector<std::string>{"build", assets_source_dir() + "/" + name + ".manifest", "-o", out} +
                   pack_defines_args());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<uint8_t> again = read_bytes(out), first = read_bytes(built_pack_dir() + "/" + name + ".qvpack");
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(again == first) << "a second build differs from the first";
  }
  // The sample pack, which uses every writer, too.
  std::vector<std::string> errors;
  std::string manifest = write_sample_manifest(dir + "/sample");
  std::vector<uint8_t> a = build_in_process(manifest, &errors), b = build_in_process(manifest, &errors);
  EXPECT_TRUE(errors.empty());
  EXPECT_FALSE(a.empty());
  EXPECT_TRUE(a == b);
}

struct Decoded {
  int rate = 0, channels = 0;
  std::vector<float> samples;  // interleaved
  // A frame is one sample per channel. Zero channels, as after a failed decode, gives zero frames
  // instead of a division by zero.
  size_t frames() const { return channels ? samples.size() / channels : 0; }
};

Decoded decode(const std::vector<uint8_t>& ogg) {
  Decoded d;
  int error = 0;
  stb_vorbis* v = stb_vorbis_open_memory(ogg.data(), int(ogg.size()), &error, nullptr);
  // An ASSERT cannot be used in a function that returns a value. The empty Decoded returned next
  // has rate and channels 0, so the callers' own ASSERT on those stops the test.
  EXPECT_NE(v, nullptr) << "stb_vorbis error " << error;
  if (!v) return d;
  stb_vorbis_info info = stb_vorbis_get_info(v);
  d.rate = int(info.sample_rate);
  d.channels = info.channels;
  // Room for 4096 frames, whatever the channel count.
  std::vector<float> chunk(4096 * d.channels);
  int n;
  // The call is given the buffer size in floats but returns frames per channel, so n is multiplied
  // by the channels when copying. It returns 0 at the end of the stream.
  while ((n = stb_vorbis_get_samples_float_interleaved(v, d.channels, chunk.data(), int(chunk.size()))) > 0)
    d.samples.insert(d.samples.end(), chunk.begin(), chunk.begin() + n * d.channels);
  stb_vorbis_close(v);
  return d;
}

// The bounds index interleaved samples, not frames, with the end excluded. An empty range gives 0.
float peak(const std::vector<float>& s, size_t from, size_t to) {
  float p = 0;
  for (size_t i = from; i < to; ++i) p = std::max(p, fabsf(s[i]));
  return p;
}

TEST(Content, MusicIsAMinuteOfStereoWithoutClipping) {
  PackView v = built("music.qvpack");
  ASSERT_TRUE(v.ok) << v.error;
  std::vector<uint8_t> raw = v.raw(rid("audio/music/relax"));
  // Keeps the four-byte read of the Ogg page marker below inside the buffer.
  ASSERT_GT(raw.size(), 4u);
  EXPECT_EQ(std::string(raw.begin(), raw.begin() + 4), "OggS");
  Decoded d = decode(raw);
  ASSERT_EQ(d.rate, 48000);
  ASSERT_EQ(d.channels, 2);
  EXPECT_GE(d.frames(), size_t(60 * 48000));
  const float top = peak(d.samples, 0, d.samples.size());
  EXPECT_LT(top, 0.9f);  // below full scale with a margin, after the encoder
  // Present all the way through: no 4-second stretch near silence.
  const size_t window = 4 * 48000 * 2;
  // Each window is 4 s x 48000 x 2 channels = 384000 samples, without overlap. A remainder shorter
  // than a window is not measured.
  for (size_t at = 0; at + window <= d.samples.size(); at += window) {
    double e = 0;
    for (size_t i = at; i < at + window; ++i) e += double(d.samples[i]) * d.samples[i];
    // Mean power in decibels, where -35 is an RMS level of about 0.018. Complete silence gives
    // minus infinity and fails too. There are 96000 interleaved samples in a second, which turns
    // the index into seconds for the message.
    EXPECT_GT(10 * log10(e / window), -35.0) << "quiet stretch at " << at / 96000 << " s";
  }
}

TEST(Content, MusicLoopsWithoutASeam) {
  Decoded d = decode(built("music.qvpack").raw(rid("audio/music/relax")));
  ASSERT_EQ(d.channels, 2);
  const size_t n = d.frames();
  ASSERT_GT(n, 1000u);
  for (int c = 0; c < 2; ++c) {
    SCOPED_TRACE(c == 0 ? "left" : "right");
    double steps = 0;
    // Sums the change between neighbouring frames of one channel; the stride of 2 skips the other
    // channel. The average is the yardstick for what an ordinary step in this music looks like.
    for (size_t i = 1; i < n; ++i) steps += fabs(d.samples[i * 2 + c] - d.samples[(i - 1) * 2 + c]);
    const double typical = steps / double(n - 1);
    // The jump a looping player makes from the last frame back to the first. It must be under half
    // the usual step: with a typical step of 0.01, the seam has to stay below 0.005.
    const double seam = fabs(d.samples[(n - 1) * 2 + c] - d.samples[c]);
    EXPECT_GT(typical, 1e-4);  // not silence
    EXPECT_LT(seam, 0.5 * typical) << "typical step " << typical;
  }
}

TEST(Content, CardSoundIsAShortSoftThud) {
  Decoded d = decode(built("game.qvpack").raw(rid("audio/sfx/ui_card_place")));
  ASSERT_EQ(d.rate, 48000);
  ASSERT_EQ(d.channels, 2);
  const double seconds = double(d.frames()) / 48000;
  EXPECT_GT(seconds, 0.08);
  EXPECT_LT(seconds, 0.2);
  // The loudest sample of the whole sound. The first 30 ms, 2880 interleaved samples, must reach
  // this same value, and a part cannot exceed the whole, so that check passes only if the peak
  // lies there.
  const float top = peak(d.samples, 0, d.samples.size());
  EXPECT_GT(top, 0.3f);
  EXPECT_LT(top, 0.9f);
  // The hit comes first and dies away: the last 5 ms are near silence.
  EXPECT_GE(peak(d.samples, 0, 2 * 48000 * 30 / 1000), top);
  // 240 frames of two channels are 5 ms at 48000 per second. The limit is relative, 5 percent of
  // the peak, so it holds whatever the overall loudness.
  EXPECT_LT(peak(d.samples, d.samples.size() - 2 * 240, d.samples.size()), 0.05f * top);
}

}  // namespace

namespace {

// An icon page: every cell holds an inked picture inside transparent
// corners, and the atlas that names them matches the generated page.
void check_icon_page(void (*generate)(qvpack_image*), const char* const* names, int count, const char* atlas) {
  qvpack_image img = {};
  generate(&img);
  ASSERT_EQ(img.width, 512u);
  ASSERT_EQ(img.height, 64u * (((uint32_t)count + 7) / 8));
  auto alpha = [&](uint32_t x, uint32_t y) { return img.rgba[((size_t)y * img.width + x) * 4 + 3]; };
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(names[i]);
    uint32_t ox = (uint32_t)(i % 8) * 64, oy = (uint32_t)(i / 8) * 64;
    EXPECT_EQ(alpha(ox, oy), 0);
    EXPECT_EQ(alpha(ox + 63, oy + 63), 0);
    uint32_t opaque = 0, ink = 0;
    for (uint32_t y = 0; y < 64; ++y)
      for (uint32_t x = 0; x < 64; ++x) {
        const uint8_t* p = img.rgba + ((size_t)(oy + y) * img.width + ox + x) * 4;
        opaque += p[3] == 255;
        ink += p[3] == 255 && p[0] < 50 && p[1] < 50 && p[2] < 50;
      }
    EXPECT_GT(opaque, 64u * 64u / 6) << "the picture covers a good part of its cell";
    EXPECT_GT(ink, 60u) << "an ink outline";
  }
  qvpack_image_free(&img);
  std::ifstream in(std::string(QVPACK_ASSETS_SOURCE) + "/" + atlas);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (int i = 0; i < count; ++i)
    EXPECT_NE(text.find(std::string("region ") + names[i] + " "), std::string::npos) << names[i];
}

TEST(Content, HudIconsFillTheirCellsAndTheAtlasNamesThem) {
  check_icon_page(qvpack_gen_hud_icons, kQvpackHudIconNames, QVPACK_HUD_ICON_COUNT, "ui/hud_icons.atlas");
}

TEST(Content, ScreenIconsFillTheirCellsAndTheAtlasNamesThem) {
  check_icon_page(qvpack_gen_screen_icons, kQvpackScreenIconNames, QVPACK_SCREEN_ICON_COUNT, "ui/screen_icons.atlas");
}

}  // namespace
