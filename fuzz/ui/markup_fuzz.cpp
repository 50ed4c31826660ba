// libFuzzer target: the input is rich-text markup. The first two bytes pick
// the wrap width and the effect time; the rest is the text. It is parsed with
// a tag set that names the stock effects, a colour, a font and an atlas, laid
// out with a fixed-width font, every glyph is run through its effect, and the
// block is built as an interface element. Warnings are fine; a crash, a
// sanitizer report, or a value that is not finite (which the text renderer
// would refuse) is not.
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "engine/log/log.h"
#include "engine/ui/rich.h"
#include "engine/ui/ui.h"

namespace {

float measure(uint32_t font, const char* s, uint32_t n, float size, void*) {
  uint32_t cps = 0;
  for (uint32_t i = 0; i < n; ++i) cps += ((uint8_t)s[i] & 0xC0) != 0x80;
  return (float)cps * 0.5f * size * (font == 2 ? 2.0f : 1.0f);
}
qv_rich_metrics metrics(uint32_t, float size, void*) { return {0.8f * size, -0.2f * size}; }
bool image_size(uint32_t, uint64_t, float* w, float* h, void*) {
  *w = 16;
  *h = 16;
  return true;
}
void ui_measure(uint32_t font, const char* s, uint32_t n, float size, float, float* w, float* h, void*) {
  *w = measure(font, s, n, size, nullptr);
  *h = size;
}
qv_ui_font_metrics ui_metrics(uint32_t, void*) { return {1000.0f, 800.0f, -200.0f}; }
bool ui_region(uint32_t, uint64_t, float* w, float* h, void*) { return image_size(0, 0, w, h, nullptr); }

void require(bool ok) {
  if (!ok) __builtin_trap();
}
bool finite_all(std::initializer_list<float> values) {
  for (float v : values)
    if (!isfinite(v)) return false;
  return true;
}

qv_rich_tagset g_tags;
std::vector<uint8_t> g_ui_memory;
qv_ui_context* g_ui;
qv_rich_doc g_doc;
qv_rich_block g_block;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv_log_set_level(QV_LOG_NONE);
  qv_rich_tagset_clear(&g_tags);
  qv_rich_tagset_add_stock_effects(&g_tags);
  qv_rich_tagset_add_color(&g_tags, "gold", 0xFF20B0F0u);
  qv_rich_tagset_add_font(&g_tags, "wide", 2);
  qv_rich_tagset_add_atlas(&g_tags, "ui", 7);
  qv_rich_tagset_add_object(&g_tags, "gem", qv_rich_object{12, 12, nullptr});
  qv_ui_init();
  qv_ui_config cfg = qv_ui_game_config();
  cfg.max_elements = 64;
  g_ui_memory.assign(qv_ui_memory_size(&cfg), 0);
  g_ui = qv_ui_create(g_ui_memory.data(), g_ui_memory.size(), &cfg);
  qv_ui_font_api api = {ui_measure, ui_metrics, nullptr};
  uint32_t fonts[1] = {1};
  qv_ui_set_fonts(g_ui, fonts, 1, &api);
  qv_ui_set_region_size_query(g_ui, ui_region, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  float width = data[0] < 16 ? 0.0f : (float)data[0] * 4.0f;  // some inputs without a wrap width
  float time = (float)data[1] * 0.37f + (data[1] & 1 ? 1.0e6f : 0.0f);
  const char* text = (const char*)data + 2;
  uint32_t length = (uint32_t)(size - 2);

  qv_rich_base_style base{};
  base.font = 1;
  base.size = 20;
  base.color = 0xFFFFFFFFu;
  base.default_atlas = 3;
  qv_rich_parse(text, length, &base, &g_tags, &g_doc);
  qv_rich_fonts fonts = {measure, metrics, image_size, nullptr};
  qv_rich_layout(&g_doc, &base, &fonts, width, &g_block);
  require(finite_all({g_block.width, g_block.height}));
  for (uint32_t r = 0; r < g_doc.run_count; ++r) {
    const qv_rich_run& run = g_doc.runs[r];
    const qv_rich_style& st = run.style;
    require(finite_all({st.scale, st.outline_width, st.shadow_dx, st.shadow_dy, st.amp, st.speed}));
    require(st.scale > 0.0f && qv_rich_run_size(&run, &base) > 0.0f);
    if (run.kind == QV_RICH_RUN_TEXT) require(run.start + run.length <= length);
  }
  for (uint32_t f = 0; f < g_block.frag_count; ++f) {
    const qv_rich_frag& fr = g_block.frags[f];
    require(fr.run < g_doc.run_count);
    require(finite_all({fr.x, fr.baseline, fr.width, fr.ascent, fr.descent, fr.size}));
    const qv_rich_style& st = g_doc.runs[fr.run].style;
    for (uint32_t k = 0; k < 4; ++k) {
      qv_rich_glyph_fx fx = {0, 0, 0.5f, 0.5f, 0.5f, 1, 1, true};
      qv_rich_stock_effect(st.effect.stock, st.amp, st.speed, st.has_amp, st.has_speed, fr.glyph_index + k, time,
                           &fx);
      require(finite_all({fx.dx, fx.dy, fx.r, fx.g, fx.b, fx.a, fx.scale}) && fx.scale >= 0.0f);
    }
  }
  // The same text as an element, a few times in one frame.
  qv_pointer pointer{};
  pointer.active = true;
  pointer.x = (float)data[0];
  pointer.y = (float)data[1] * 0.25f;
  qv_ui_begin(g_ui, 800, 600, 1.0f / 60.0f, &pointer, 1);
  for (uint32_t i = 0; i < 3; ++i) {
    qv_ui_rich_result res =
        qv_ui_rich_text(g_ui, qv_ui_id_indexed("fuzz/rich", i), nullptr, &base, &g_tags, text, length, width, time);
    require(finite_all({res.size.width, res.size.height}));
  }
  qv_ui_end(g_ui);
  return 0;
}
