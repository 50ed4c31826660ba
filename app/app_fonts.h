// The game's three fonts, each over one FONT resource of the game pack:
// "game/font" (scene text), "game/font_body" and "game/font_mono" (the
// interface). All use a 1024 × 512 curve texture, 256 glyph slots, 8 bands
// and 256 measure-cache entries. They become usable once the pack's blobs
// are activated and qv_font_update has seen them.
#pragma once

#include "engine/text/font.h"

typedef struct AppFonts {
  qv_font scene;
  qv_font body;
  qv_font mono;
} AppFonts;

// The font pool (capacity 3) and the three fonts; a font that cannot be made
// stays 0 (logged by the font module) and its users draw nothing.
void app_fonts_init(void);
void app_fonts_shutdown(void);
const AppFonts* app_fonts(void);
