/*
 * Builds a resource pack with the writer library in process and takes it through the engine's pack
 * manager, so that tests can compare written bytes with what the engine hands out. The pack is
 * built once and its path kept for the process. The manager must be started before a pack is
 * loaded and its entries, metadata or raw data are read, and stopped last. Independently of that,
 * a log capture collects the engine's messages while it lives, so a test can also demand that
 * nothing was reported.
 */
#include "tests/roundtrip/roundtrip_support.h"

#include <gtest/gtest.h>

#include "engine/core/hash.h"
#include "engine/log/log.h"
#include "tests/qvpack/test_support.h"
#include "tools/qvpack/packwriter.h"

namespace roundtrip {

// The tests compare the engine's entry count with the size of this table, so a resource added to
// the manifest needs a row here too.
const std::vector<Resource> kResources = {
    {"assets/shaders/sample.vert", QV_RESOURCE_SHADER},
    {"assets/shaders/sample.frag", QV_RESOURCE_SHADER},
    {"assets/textures/tiny.png", QV_RESOURCE_TEXTURE},
    {"assets/textures/grey", QV_RESOURCE_TEXTURE},
    {"assets/textures/ui_page", QV_RESOURCE_TEXTURE},
    {"assets/textures/ui_page_copy", QV_RESOURCE_TEXTURE},
    {"assets/textures/fade", QV_RESOURCE_TEXTURE},
    {"assets/meshes/cube", QV_RESOURCE_MESH},
    {"assets/meshes/ground", QV_RESOURCE_MESH},
    {"assets/meshes/grid", QV_RESOURCE_MESH},
    {"assets/meshes/grid_small", QV_RESOURCE_MESH},
    {"ui/atlas", kTypeAtlas},
    {"test/font", kTypeFont},
    {"test/blob", QV_RESOURCE_RAW},
    {"audio/sfx/ui_card_place", QV_RESOURCE_RAW},
    {"roundtrip/textured.vert", QV_RESOURCE_SHADER},
    {"roundtrip/textured.frag", QV_RESOURCE_SHADER},
};

// Draws the ground quad (x in ±3, z in ±2) over the whole target with its uv0.
static const char kTexturedVert[] =
    "layout(location = 0) in vec3 position;\n"
    "layout(location = 1) in vec2 uv0;\n"
    "out vec2 v_uv;\n"
    "void main() {\n"
    "  v_uv = uv0;\n"
    "  gl_Position = vec4(position.x / 3.0, position.z / 2.0, 0.0, 1.0);\n"
    "}\n";
static const char kTexturedFrag[] =
    "uniform sampler2D u_tex;\n"
    "in vec2 v_uv;\n"
    "out vec4 color;\n"
    "void main() { color = texture(u_tex, v_uv); }\n";

std::string write_roundtrip_pack(const std::string& dir) {
  static std::string built;
  // The path is kept only once a pack was built, so an empty build is tried again by the next
  // call. Later calls ignore their dir.
  if (!built.empty()) return built;
  std::string manifest = write_sample_manifest(dir);
  write_text(dir + "/shaders/textured.vert.glsl", kTexturedVert);
  write_text(dir + "/shaders/textured.frag.glsl", kTexturedFrag);
  std::vector<uint8_t> text = read_bytes(manifest);
  std::string m(text.begin(), text.end());
  // These names must match the last two rows of kResources. The first line joins directly onto the
  // sample's text, which therefore has to end in a newline.
  m += "roundtrip/textured.vert  shader  shaders/textured.vert.glsl\n";
  m += "roundtrip/textured.frag  shader  shaders/textured.frag.glsl\n";
  write_text(manifest, m);

  std::vector<std::string> errors;
  std::vector<uint8_t> pack = build_in_process(manifest, &errors);
  for (const std::string& e : errors) ADD_FAILURE() << e;
  if (pack.empty()) return "";
  std::string path = dir + "/roundtrip.qvpack";
  char err[256] = "";
  // EXPECT, because the ASSERT macros return without a value and do not compile in a function that
  // returns a string.
  EXPECT_TRUE(qvpack_write_file_atomic(path.c_str(), pack.data(), pack.size(), err, sizeof err)) << err;
  built = path;
  return built;
}

// >>log
static void sink(int level, const char* tag, const char* message, void* user) {
  // The tag and message are copied into strings, so the captured lines do not depend on the
  // caller's buffers.
  static_cast<LogCapture*>(user)->lines.push_back({level, tag, message});
}

// The log keeps this object's address until the destructor removes the same pair of sink and
// pointer.
LogCapture::LogCapture() { qv_log_add_sink(sink, this); }
LogCapture::~LogCapture() { qv_log_remove_sink(sink, this); }

std::string LogCapture::problems() const {
  std::string out;
  for (const LogLine& l : lines)
    if (l.level >= QV_LOG_WARN) out += l.tag + ": " + l.text + "\n";
  return out;
}

// >>pack manager
void start_resources() {
  qv_resource_io_stream_init();
  qv_resource_io_file_init();
  qv_resource_init();
  qv_resource_set_budget(0.0f);  // as the game: activate everything at once
}

// Reverse order of the start: the manager goes first, while its sources still exist.
void stop_resources() {
  qv_resource_shutdown();
  qv_resource_io_file_shutdown();
  qv_resource_io_stream_shutdown();
}

uint8_t load_pack(uint32_t pack_id, int16_t priority, const std::string& path, int max_polls) {
  EXPECT_EQ(qv_resource_mount(pack_id, priority), QV_RESOURCE_OK);
  EXPECT_EQ(qv_resource_load_file(pack_id, path.c_str()), QV_RESOURCE_OK) << path;
  uint8_t state = qv_resource_pack_state(pack_id);
  // With the default of 8 this loop polls at most eight times and the call below makes a ninth. A
  // pack that is already ready or failed gets only that last one.
  for (int i = 0; i < max_polls && state != QV_PACK_READY && state != QV_PACK_FAILED; ++i) {
    qv_resource_poll();
    state = qv_resource_pack_state(pack_id);
  }
  // One more poll activates and resolves what the ready pack holds.
  qv_resource_poll();
  // This is the state from before the last poll. When the polls ran out it is neither ready nor
  // failed, so callers have to compare it.
  return state;
}

// Each step of the scan overwrites out, so its content means something only when the result is
// true.
bool find_entry(uint64_t resource_id, qv_resource_entry_info* out) {
  for (uint32_t i = 0; qv_resource_entry_info_at(i, out); ++i)
    if (out->resource_id == resource_id) return true;
  return false;
}

// The record is read by its length and not up to a terminator. A missing record and an empty one
// both give an empty string.
std::string meta_path(qv_resource_handle handle) {
  uint32_t length = 0;
  const uint8_t* bytes = qv_resource_meta(handle, qv_hash64_str("path"), &length);
  return bytes ? std::string(reinterpret_cast<const char*>(bytes), length) : std::string();
}

// Returns a copy, which stays valid after the pack is unmounted.
std::vector<uint8_t> raw(qv_resource_handle handle) {
  uint32_t size = 0;
  const uint8_t* bytes = qv_resource_raw(handle, &size);
  return bytes ? std::vector<uint8_t>(bytes, bytes + size) : std::vector<uint8_t>();
}

}  // namespace roundtrip
