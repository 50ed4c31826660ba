// The UI's font table measured through the font module.
#include "engine/text/font.h"
#include "engine/ui/draw/ui_render.h"

namespace {

void measure(uint32_t font, const char* text, uint32_t length, float size, float spacing, float* width,
             float* height, void*) {
  *width = *height = 0.0f;
  if (!qv_font_valid(font)) return;
  qv_text_size s = qv_font_measure(font, text, length, size, spacing);
  *width = s.width;
  *height = s.height;
}

qv_ui_font_metrics metrics(uint32_t font, void*) {
  if (!qv_font_valid(font)) return {0, 0, 0};
  qv_font_metrics m = qv_font_get_metrics(font);
  if (!m.valid) return {0, 0, 0};
  return {(float)m.units_per_em, (float)m.ascent, (float)m.descent};
}

}  // namespace

qv_ui_font_api qv_ui_font_api_default(void) { return {measure, metrics, nullptr}; }
