/*
 * Builds three fonts from one shared layout, each fed by its own pack resource, and keeps their
 * handles in a single record that reads as zeros before init and after shutdown.
 */
#include "app/app_fonts.h"

#include "engine/resource/resource.h"

namespace {

AppFonts g_fonts;

qv_font make_font(const char* resource_path) {
  qv_font_desc desc = {};
  desc.curve_texture_width = 1024;
  desc.curve_texture_height = 512;
  desc.glyph_slots = 256;
  desc.bands = 8;
  desc.measure_cache_size = 256;
  qv_font font = qv_font_create(&desc);
  // A zero handle requests no resource and is returned unchanged.
  if (font) qv_font_add_resource(font, qv_resource_request(qv_resource_id(resource_path), QV_RESOURCE_FONT));
  return font;
}

}  // namespace

void app_fonts_init(void) {
  qv_font_init(3);
  g_fonts.scene = make_font("game/font");
  g_fonts.body = make_font("game/font_body");
  g_fonts.mono = make_font("game/font_mono");
}

void app_fonts_shutdown(void) {
  qv_font_shutdown();
  g_fonts = {};
}

const AppFonts* app_fonts(void) { return &g_fonts; }
