// What the UI asks of the font and atlas modules: measures, metrics, region sizes.
#include "engine/render/atlas.h"
#include "engine/text/font.h"
#include "engine/ui/draw/ui_render.h"

namespace {

// Bridges UI layout to the font and atlas modules: an invalid font measures as zero by zero and
// has zero metrics, so layout needs no checks of its own.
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

// The null last member is the user pointer; both callbacks ignore theirs.
qv_ui_font_api qv_ui_font_api_default(void) { return {measure, metrics, nullptr}; }

bool qv_ui_atlas_region_size(uint32_t atlas, uint64_t region, float* width, float* height, void*) {
  const qv_atlas* a = qv_atlas_get(atlas);
  // A missing atlas and an unknown region share this sentinel, so one test covers both; on false,
  // width and height stay unwritten.
  uint32_t index = a ? qv_atlas_find_region(a, region) : QV_ATLAS_NO_REGION;
  if (index == QV_ATLAS_NO_REGION) return false;
  const qv_atlas_region* r = qv_atlas_region_at(a, index);
  *width = (float)r->width;
  *height = (float)r->height;
  return true;
}
