// The whole-blob check of a FONT resource: everything drawing it would read.
#include <stdarg.h>
#include <stdio.h>

#include "engine/text/font_internal.h"

namespace {

font_outline g_outline;  // large scratch: one outline at a time
font_curve g_curves[QV_FONT_MAX_CURVES + 1];

bool refuse(char* why, size_t cap, const char* format, ...) __attribute__((format(printf, 3, 4)));
bool refuse(char* why, size_t cap, const char* format, ...) {
  if (why && cap) {
    va_list args;
    va_start(args, format);
    vsnprintf(why, cap, format, args);
    va_end(args);
  }
  return false;
}

}  // namespace

bool qv_font_check_blob(const uint8_t* blob, uint32_t size, char* why, size_t why_cap) {
  font_blob view;
  if (!font_blob_view(blob, size, &view))
    return refuse(why, why_cap, "not a FONT version %d blob, or its glyph table runs past its %u bytes",
                  QV_FONT_BLOB_VERSION, (unsigned)size);
  uint32_t previous = 0;
  for (uint32_t i = 0; i < view.glyph_count; ++i) {
    font_glyph_record g = font_blob_glyph(&view, i);
    // Lookups are binary searches: the table must be in ascending order.
    if (i > 0 && g.codepoint <= previous)
      return refuse(why, why_cap, "glyph U+%04X is out of order in the glyph table", (unsigned)g.codepoint);
    previous = g.codepoint;
    if ((uint64_t)g.data_offset + 4ull * g.kerning_count > size)
      return refuse(why, why_cap, "glyph U+%04X: its %u kerning pairs run past the blob", (unsigned)g.codepoint,
                    (unsigned)g.kerning_count);
    const uint8_t* pairs = blob + g.data_offset;
    for (uint32_t k = 0; k < g.kerning_count; ++k) {
      uint32_t right = font_rd16(pairs + 4 * k);
      if (right >= view.glyph_count)
        return refuse(why, why_cap, "glyph U+%04X: a kerning pair names glyph %u, past the table",
                      (unsigned)g.codepoint, (unsigned)right);
    }
    if (!font_blob_outline(&view, &g, &g_outline))
      return refuse(why, why_cap, "glyph U+%04X: its outline runs past the blob or past the outline limits",
                    (unsigned)g.codepoint);
    uint32_t curves = font_outline_curves(&g_outline, g_curves, QV_FONT_MAX_CURVES + 1);
    if (curves > QV_FONT_MAX_CURVES)
      return refuse(why, why_cap, "glyph U+%04X: more than %d curves", (unsigned)g.codepoint, QV_FONT_MAX_CURVES);
  }
  return true;
}
