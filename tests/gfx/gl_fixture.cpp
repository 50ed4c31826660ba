#include "gl_fixture.h"

#include "engine/window/window.h"

namespace {

class GlEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_qv_window.title = "gl tests";
    g_qv_window.width = 1280;
    g_qv_window.height = 720;
    g_qv_window.resizable = false;
    ASSERT_TRUE(qv_window_init()) << "no display: run under xvfb-run";
    qv_window_set_vsync(QV_VSYNC_OFF);
  }
  void TearDown() override {
    if (g_qv_window.window) qv_window_shutdown();
  }
};

// Registration happens during static initialisation, hence before the tests run. GoogleTest takes
// ownership of the environment, so it must not be deleted here.
const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new GlEnvironment);

}  // namespace

void GlGfx::SetUp() {
  ASSERT_NE(g_qv_window.window, nullptr);
  qv_gfx_use_backend(QV_GFX_BACKEND_GL);
  // The game's limits.
  qv_gfx_desc d = {48, 28, 256, 64, 128, 24};
  ASSERT_TRUE(qv_gfx_init(&d));
  qv_gfx_register_uniform_block("Globals", 0);
  qv_gfx_register_uniform_block("Lighting", 1);
  qv_gfx_register_uniform_block("Shadow", 2);
  qv_gfx_set_framebuffer_size(g_qv_window.framebuffer_width, g_qv_window.framebuffer_height);
  log.clear();
}

void GlGfx::TearDown() {
  // A test may have shut the module down itself, as the one for a failing init does.
  if (qv_gfx_initialized()) qv_gfx_shutdown();
}

qv_vertex_layout GlGfx::float2_at_0() {
  qv_vertex_layout l = {};
  l.attrs[0] = {0, QV_VERTEX_FLOAT2, 0};
  l.attr_count = 1;
  // Two 4-byte floats per vertex, tightly packed.
  l.stride = 8;
  return l;
}

// Nothing is asserted here: when a shader does not compile, the caller gets a pipeline with id 0,
// and one test relies on that. Without an instance layout the zeroed descriptor has no instance
// attributes.
qv_pipeline GlGfx::pipeline(const char* vs, const char* fs, const qv_vertex_layout& layout,
                            const qv_vertex_layout* instances) {
  qv_shader_desc v = {QV_SHADER_VERTEX, vs, nullptr};
  qv_shader_desc f = {QV_SHADER_FRAGMENT, fs, nullptr};
  qv_pipeline_desc d = {};
  d.vertex_shader = qv_gfx_make_shader(&v);
  d.fragment_shader = qv_gfx_make_shader(&f);
  d.layout = layout;
  if (instances) d.instance_layout = *instances;
  d.depth_write = true;
  return qv_gfx_make_pipeline(&d);
}

qv_buffer GlGfx::vertex_buffer(const std::vector<float>& data) {
  qv_buffer_desc d = {};
  d.type = QV_BUFFER_VERTEX;
  d.data = data.data();
  d.size = (uint32_t)(data.size() * sizeof(float));
  return qv_gfx_make_buffer(&d);
}

qv_render_target GlGfx::target(uint16_t w, uint16_t h, uint32_t depth_mode, uint32_t format) {
  qv_render_target_desc d = {};
  d.width = w;
  d.height = h;
  d.color_format = format;
  d.depth_mode = depth_mode;
  d.depth_format = depth_mode == QV_DEPTH_MODE_NONE ? 0 : QV_PIXEL_FORMAT_DEPTH24;
  return qv_gfx_make_render_target(&d);
}

std::vector<uint8_t> GlGfx::read(int32_t w, int32_t h) {
  // Filled with 0xCD so that bytes the read never wrote stand out as 205 and not as a plausible 0.
  std::vector<uint8_t> px((size_t)w * h * 4, 0xCD);
  EXPECT_TRUE(qv_gfx_read_pixels(0, 0, w, h, px.data(), px.size()));
  return px;
}

::testing::AssertionResult all_pixels(const std::vector<uint8_t>& px, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
  // Stops at the first mismatch and reports its pixel index: in an 8-wide image, pixel 10 is
  // column 2 of row 1. An empty vector has no mismatch and succeeds.
  for (size_t i = 0; i + 3 < px.size(); i += 4)
    if (px[i] != r || px[i + 1] != g || px[i + 2] != b || px[i + 3] != a)
      return ::testing::AssertionFailure() << "pixel " << i / 4 << " is " << (int)px[i] << "," << (int)px[i + 1]
                                           << "," << (int)px[i + 2] << "," << (int)px[i + 3];
  return ::testing::AssertionSuccess();
}
