// Packs written by the pack tool, read by the engine's own pack manager
// through the file source: every entry with its id, type, size, format
// version and "path" metadata, the exact blob bytes each activation callback
// receives, raw audio handed out as Ogg, shared blobs activated once; and the
// game's two packs as the build made them, with audio that stb_vorbis decodes.
// The GPU activators are exercised in roundtrip_gl_test.cpp.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include "engine/resource/resource.h"
#include "tests/qvpack/pack_view.h"
#include "tests/qvpack/test_support.h"
#include "tests/roundtrip/roundtrip_support.h"

namespace {

using roundtrip::kResources;

// >>recording type callbacks: every type of the pack gets one, so that every
// entry activates and resolves without a GPU.
struct Activation {
  uint8_t type;
  std::vector<uint8_t> blob;
};
std::vector<Activation> g_activations;  // value = index + 1
std::vector<uint32_t> g_deactivations;

template <uint8_t Type>
uint32_t record_activate(const uint8_t* blob, uint32_t size) {
  g_activations.push_back({Type, std::vector<uint8_t>(blob, blob + size)});
  return uint32_t(g_activations.size());
}
void record_deactivate(uint32_t value) { g_deactivations.push_back(value); }

void register_recorders() {
  g_activations.clear();
  g_deactivations.clear();
  qv_resource_set_type_callbacks(QV_RESOURCE_MESH, record_activate<QV_RESOURCE_MESH>, record_deactivate);
  qv_resource_set_type_callbacks(QV_RESOURCE_TEXTURE, record_activate<QV_RESOURCE_TEXTURE>, record_deactivate);
  qv_resource_set_type_callbacks(QV_RESOURCE_SHADER, record_activate<QV_RESOURCE_SHADER>, record_deactivate);
  qv_resource_set_type_callbacks(roundtrip::kTypeFont, record_activate<roundtrip::kTypeFont>, record_deactivate);
  qv_resource_set_type_callbacks(roundtrip::kTypeAtlas, record_activate<roundtrip::kTypeAtlas>, record_deactivate);
}

const char* magic_of(uint8_t type) {
  switch (type) {
    case QV_RESOURCE_MESH: return "MESH";
    case QV_RESOURCE_TEXTURE: return "TTEX";
    case QV_RESOURCE_SHADER: return "SHDC";
    case roundtrip::kTypeFont: return "FONT";
    case roundtrip::kTypeAtlas: return "ATLS";
    default: return "";
  }
}

class EnginePack : public ::testing::Test {
 protected:
  void SetUp() override {
    roundtrip::start_resources();
    register_recorders();
  }
  void TearDown() override { roundtrip::stop_resources(); }
  roundtrip::LogCapture log;
};

// >>the sample pack: every resource type and writer
class SamplePack : public EnginePack {
 protected:
  void SetUp() override {
    EnginePack::SetUp();
    path_ = roundtrip::write_roundtrip_pack(scratch_dir());
    ASSERT_FALSE(path_.empty());
    view_ = pack_view_parse(read_bytes(path_));
    ASSERT_TRUE(view_.ok) << view_.error;
    // As the game does: handles first, values once the pack is in.
    for (const roundtrip::Resource& r : kResources) qv_resource_request(qv_resource_id(r.path), r.type);
    ASSERT_EQ(roundtrip::load_pack(kPack, 100, path_), QV_PACK_READY) << log.problems();
  }
  const uint32_t kPack = qv_pack_id("roundtrip");
  std::string path_;
  PackView view_;
};

TEST_F(SamplePack, EveryEntryKeepsItsIdTypeSizeAndPathThroughTheEngineLoader) {
  EXPECT_EQ(qv_resource_entry_count(), kResources.size());
  for (const roundtrip::Resource& r : kResources) {
    SCOPED_TRACE(r.path);
    const uint64_t id = qv_resource_id(r.path);
    const PackEntry* written = view_.find(id);
    ASSERT_NE(written, nullptr);
    qv_resource_entry_info e = {};
    ASSERT_TRUE(roundtrip::find_entry(id, &e));
    EXPECT_EQ(e.pack_id, kPack);
    EXPECT_EQ(e.type, r.type);
    EXPECT_EQ(e.data_offset, written->offset);
    EXPECT_EQ(e.data_size, written->size);
    EXPECT_EQ(e.format_version, written->version);
    EXPECT_EQ(e.state, QV_ENTRY_ACTIVE);

    qv_resource_handle h = qv_resource_request(id, r.type);
    EXPECT_TRUE(qv_resource_is_active(h));
    // Raw data is active without an activation, so it has no value.
    if (r.type != QV_RESOURCE_RAW) {
      EXPECT_NE(qv_resource_value(h), 0u);
    }
    // The manifest name, exactly, under the key XXH64("path").
    EXPECT_EQ(roundtrip::meta_path(h), r.path);
  }
  EXPECT_EQ(log.problems(), "");
}

TEST_F(SamplePack, ActivationCallbacksReceiveExactlyTheWrittenBlobs) {
  std::map<uint32_t, const roundtrip::Resource*> by_value;
  for (const roundtrip::Resource& r : kResources) {
    if (r.type == QV_RESOURCE_RAW) continue;
    SCOPED_TRACE(r.path);
    const uint64_t id = qv_resource_id(r.path);
    uint32_t value = qv_resource_value(qv_resource_request(id, r.type));
    ASSERT_GE(value, 1u);
    ASSERT_LE(value, g_activations.size());
    const Activation& a = g_activations[value - 1];
    EXPECT_EQ(a.type, r.type);
    EXPECT_TRUE(a.blob == view_.blob(id)) << "the blob handed to the activator differs from the written one";
    ASSERT_GE(a.blob.size(), 4u);
    EXPECT_EQ(std::string(a.blob.begin(), a.blob.begin() + 4), magic_of(r.type));
    by_value[value] = &r;
  }
  // The two identical checker textures share one blob, so one activation.
  EXPECT_EQ(qv_resource_value(qv_resource_request(qv_resource_id("assets/textures/ui_page"), QV_RESOURCE_TEXTURE)),
            qv_resource_value(qv_resource_request(qv_resource_id("assets/textures/ui_page_copy"), QV_RESOURCE_TEXTURE)));
  qv_resource_entry_info copy = {};
  ASSERT_TRUE(roundtrip::find_entry(qv_resource_id("assets/textures/ui_page_copy"), &copy));
  EXPECT_TRUE(copy.duplicate);
  EXPECT_EQ(g_activations.size(), by_value.size());
}

TEST_F(SamplePack, RawResourcesHandOutTheirDataWithoutThePrefix) {
  qv_resource_handle blob = qv_resource_request(qv_resource_id("test/blob"), QV_RESOURCE_RAW);
  EXPECT_EQ(roundtrip::raw(blob), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  qv_resource_handle sound = qv_resource_request(qv_resource_id("audio/sfx/ui_card_place"), QV_RESOURCE_RAW);
  std::vector<uint8_t> ogg = roundtrip::raw(sound);
  ASSERT_GT(ogg.size(), 4u);
  EXPECT_EQ(std::string(ogg.begin(), ogg.begin() + 4), "OggS");
  EXPECT_TRUE(ogg == view_.raw(qv_resource_id("audio/sfx/ui_card_place")));
  // Raw data needs no activation callback and none was called for it.
  for (const Activation& a : g_activations) EXPECT_NE(a.type, QV_RESOURCE_RAW);
}

TEST_F(SamplePack, UnmountReleasesEveryActivatedValueOnce) {
  ASSERT_EQ(qv_resource_unmount(kPack), QV_RESOURCE_OK);
  qv_resource_poll();
  std::multiset<uint32_t> released(g_deactivations.begin(), g_deactivations.end());
  EXPECT_EQ(released.size(), g_activations.size());
  for (uint32_t v = 1; v <= g_activations.size(); ++v) EXPECT_EQ(released.count(v), 1u) << "value " << v;
  for (const roundtrip::Resource& r : kResources)
    EXPECT_EQ(qv_resource_value(qv_resource_find(qv_resource_id(r.path))), 0u) << r.path;
  EXPECT_EQ(log.problems(), "");
}

// >>the game's packs, as the build made them
struct Ogg {
  int channels = 0, rate = 0;
  int frames = -1;  // per channel; -1 when stb_vorbis refused the data
};

Ogg decode(const std::vector<uint8_t>& data) {
  Ogg o;
  short* samples = nullptr;
  o.frames = stb_vorbis_decode_memory(data.data(), int(data.size()), &o.channels, &o.rate, &samples);
  free(samples);
  return o;
}

class BuiltPacks : public EnginePack {
 protected:
  static std::string pack_path(const char* name) { return std::string(QV_ROUNDTRIP_PACK_DIR) + "/" + name; }
};

TEST_F(BuiltPacks, GameAndMusicPacksLoadWithTheirResources) {
  const struct {
    const char* path;
    uint8_t type;
    const char* pack;
  } wants[] = {
      {"game/font", roundtrip::kTypeFont, "game"},
      {"game/font_body", roundtrip::kTypeFont, "game"},
      {"game/font_mono", roundtrip::kTypeFont, "game"},
      {"audio/sfx/ui_card_place", QV_RESOURCE_RAW, "game"},
      {"audio/music/relax", QV_RESOURCE_RAW, "music"},
  };
  ASSERT_EQ(roundtrip::load_pack(qv_pack_id("game"), 100, pack_path("game.qvpack")), QV_PACK_READY)
      << log.problems();
  ASSERT_EQ(roundtrip::load_pack(qv_pack_id("music"), 90, pack_path("music.qvpack")), QV_PACK_READY)
      << log.problems();
  // Requested after the packs are ready: the values appear with the next poll.
  for (const auto& w : wants) qv_resource_request(qv_resource_id(w.path), w.type);
  qv_resource_poll();
  for (const auto& w : wants) {
    SCOPED_TRACE(w.path);
    qv_resource_entry_info e = {};
    ASSERT_TRUE(roundtrip::find_entry(qv_resource_id(w.path), &e));
    EXPECT_EQ(e.type, w.type);
    EXPECT_EQ(e.pack_id, qv_pack_id(w.pack));
    qv_resource_handle h = qv_resource_request(qv_resource_id(w.path), w.type);
    EXPECT_TRUE(qv_resource_is_active(h));
    EXPECT_EQ(roundtrip::meta_path(h), w.path);
    if (w.type == roundtrip::kTypeFont) {
      const Activation& a = g_activations.at(qv_resource_value(h) - 1);
      EXPECT_EQ(std::string(a.blob.begin(), a.blob.begin() + 4), "FONT");
    }
  }
  EXPECT_EQ(log.problems(), "");
}

TEST_F(BuiltPacks, AudioPayloadsDecodeWithStbVorbis) {
  qv_resource_handle music_h = qv_resource_request(qv_resource_id("audio/music/relax"), QV_RESOURCE_RAW);
  qv_resource_handle card_h = qv_resource_request(qv_resource_id("audio/sfx/ui_card_place"), QV_RESOURCE_RAW);
  ASSERT_EQ(roundtrip::load_pack(qv_pack_id("game"), 100, pack_path("game.qvpack")), QV_PACK_READY);
  ASSERT_EQ(roundtrip::load_pack(qv_pack_id("music"), 90, pack_path("music.qvpack")), QV_PACK_READY);
  Ogg music = decode(roundtrip::raw(music_h));
  EXPECT_EQ(music.rate, 48000);
  EXPECT_EQ(music.channels, 2);
  EXPECT_GE(music.frames, 60 * 48000);
  Ogg card = decode(roundtrip::raw(card_h));
  EXPECT_EQ(card.rate, 48000);
  EXPECT_EQ(card.channels, 2);
  EXPECT_GT(card.frames, 0);
}

}  // namespace
