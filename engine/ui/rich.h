// Quorvane rich text: inline markup parsed into styled runs, the eight stock
// per-glyph effects, and word-wrapping layout into lines of fragments.
//
// Parsing is forgiving: every problem is logged at warning level under the
// tag "ui.rich" and the offending tag or segment is skipped; the text itself
// is never lost. Names in tags (colours, fonts, effects, atlas aliases,
// objects) resolve through an optional tag set of at most 16 entries per
// table (a 17th stops the program).
//
// Parsing and layout are pure logic: fonts are measured through a callback
// table, so neither needs a GPU. Capacities per block: 256 runs, 512
// fragments and 128 lines; what does not fit is dropped with a warning.
// Drawing the laid-out block is the UI renderer's (it walks the fragments).
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
  QV_RICH_MAX_STYLES = 33,  // the base plus 32 nested tags
  QV_RICH_MAX_OPEN = 32,
  QV_RICH_TAGSET_CAP = 16,
  QV_RICH_MAX_RUNS = 256,
  QV_RICH_MAX_FRAGS = 512,
  QV_RICH_MAX_LINES = 128,
  QV_RICH_LAYER_AUTO = 255,
};

// Limits that keep any markup finite; a value beyond them is clamped with a
// warning. Numbers in tags: at most 1e6 either way. The size scale a run
// draws at (its nested <scale> tags and an image's scale): 1/64 ... 64.
// Outline width and shadow offsets: at most 4 em. Effect amplitude and speed:
// at most 1000 (units, per second).
#define QV_RICH_NUMBER_MAX 1.0e6f
#define QV_RICH_SCALE_MIN (1.0f / 64.0f)
#define QV_RICH_SCALE_MAX 64.0f
#define QV_RICH_EM_MAX 4.0f
#define QV_RICH_EFFECT_MAX 1000.0f

enum {
  QV_RICH_BOLD = 1u << 0,
  QV_RICH_ITALIC = 1u << 1,
  QV_RICH_UNDERLINE = 1u << 2,
  QV_RICH_STRIKE = 1u << 3,
};

enum {
  QV_RICH_ALIGN_LEFT = 0,
  QV_RICH_ALIGN_CENTER = 1,
  QV_RICH_ALIGN_RIGHT = 2,
  QV_RICH_ALIGN_JUSTIFY = 3,
};

// Stock effect ids.
enum {
  QV_RICH_FX_NONE = 0,
  QV_RICH_FX_WAVE = 1,
  QV_RICH_FX_SHAKE = 2,
  QV_RICH_FX_RAINBOW = 3,
  QV_RICH_FX_PULSE = 4,
  QV_RICH_FX_REVEAL = 5,
  QV_RICH_FX_BOUNCE = 6,
  QV_RICH_FX_FLASH = 7,
  QV_RICH_FX_SWAY = 8,
};

enum {
  QV_RICH_VALIGN_BASELINE = 0,
  QV_RICH_VALIGN_MIDDLE = 1,
  QV_RICH_VALIGN_TOP = 2,
  QV_RICH_VALIGN_BOTTOM = 3,
};

// >>effects
typedef struct qv_rich_glyph_fx {
  float dx, dy;        // added to the glyph's position (output units, y down)
  float r, g, b, a;    // the glyph's colour
  float scale;         // uniform scale about the glyph's origin
  bool visible;
} qv_rich_glyph_fx;

typedef void (*qv_rich_effect_fn)(uint32_t glyph_index, float time, qv_rich_glyph_fx* inout, void* user);

typedef struct qv_rich_effect {
  uint8_t stock;  // 1 ... 8, or 0 with `fn`
  qv_rich_effect_fn fn;
  void* user;
} qv_rich_effect;

// Applies a stock effect to `inout` (which starts at offset 0, the run's
// colour, scale 1, visible). Parameters that were not given use the effect's
// defaults.
void qv_rich_stock_effect(uint8_t id, float amp, float speed, bool has_amp, bool has_speed, uint32_t glyph_index,
                          float time, qv_rich_glyph_fx* inout);

// >>tag set
typedef struct qv_rich_object {
  float width, height;  // placed on the baseline
  void* user;           // drawn by whoever registered it
} qv_rich_object;

typedef struct qv_rich_tagset_table {
  uint64_t keys[QV_RICH_TAGSET_CAP];
  uint32_t count;
} qv_rich_tagset_table;

typedef struct qv_rich_tagset {
  qv_rich_tagset_table fonts, colors, effects, atlases, objects;
  uint32_t font_values[QV_RICH_TAGSET_CAP];  // font handles
  uint32_t color_values[QV_RICH_TAGSET_CAP];  // packed RGBA
  qv_rich_effect effect_values[QV_RICH_TAGSET_CAP];
  uint32_t atlas_values[QV_RICH_TAGSET_CAP];  // atlas resource handles
  qv_rich_object object_values[QV_RICH_TAGSET_CAP];
} qv_rich_tagset;

void qv_rich_tagset_clear(qv_rich_tagset* set);
void qv_rich_tagset_add_font(qv_rich_tagset* set, const char* name, uint32_t font);
void qv_rich_tagset_add_color(qv_rich_tagset* set, const char* name, uint32_t rgba);
void qv_rich_tagset_add_effect(qv_rich_tagset* set, const char* name, qv_rich_effect effect);
void qv_rich_tagset_add_atlas(qv_rich_tagset* set, const char* name, uint32_t atlas);
void qv_rich_tagset_add_object(qv_rich_tagset* set, const char* name, qv_rich_object object);
// Registers the stock effects under "wave", "shake", "rainbow", "pulse",
// "reveal", "bounce", "flash" and "sway".
void qv_rich_tagset_add_stock_effects(qv_rich_tagset* set);

// >>styles and runs
typedef struct qv_rich_base_style {
  uint32_t font;  // font handle
  float size;     // output units
  uint32_t color;  // packed RGBA, red in the lowest byte
  float line_gap;
  uint8_t align;
  uint32_t default_atlas;  // 0: none
} qv_rich_base_style;

typedef struct qv_rich_style {
  uint8_t flags;
  uint8_t layer;
  uint32_t color;
  float scale;
  uint32_t font;  // 0: the base font
  float outline_width;
  uint32_t outline_color;
  float shadow_dx, shadow_dy;
  uint32_t shadow_color;
  qv_rich_effect effect;
  float amp, speed;
  bool has_amp, has_speed;
  uint32_t link;
} qv_rich_style;

enum {
  QV_RICH_RUN_TEXT = 0,
  QV_RICH_RUN_IMAGE = 1,
  QV_RICH_RUN_OBJECT = 2,
};

typedef struct qv_rich_run {
  uint8_t kind;
  uint32_t start, length;  // byte range of a text run in the source
  qv_rich_style style;
  // Images and objects.
  uint32_t atlas;
  uint64_t region;  // XXH64 of the region name
  float image_scale, image_oy;
  uint8_t valign;
  qv_rich_object object;
} qv_rich_run;

typedef struct qv_rich_doc {
  const char* text;
  uint32_t length;
  qv_rich_run runs[QV_RICH_MAX_RUNS];
  uint32_t run_count;
  uint32_t warnings;  // messages logged while parsing
} qv_rich_doc;

// Parses `text` with the base style into `doc`. `tags` may be null.
void qv_rich_parse(const char* text, uint32_t length, const qv_rich_base_style* base, const qv_rich_tagset* tags,
                   qv_rich_doc* doc);

// >>layout
typedef struct qv_rich_metrics {
  float ascent, descent;  // output units at the given size; descent negative
} qv_rich_metrics;

typedef struct qv_rich_fonts {
  float (*measure)(uint32_t font, const char* text, uint32_t length, float size, void* user);
  qv_rich_metrics (*metrics)(uint32_t font, float size, void* user);
  // Pixel size of an atlas region (images); may be null when no image is used.
  bool (*image_size)(uint32_t atlas, uint64_t region, float* width, float* height, void* user);
  void* user;
} qv_rich_fonts;

typedef struct qv_rich_frag {
  uint16_t run;
  uint16_t line;
  uint32_t start, length;  // bytes of the source (text runs)
  float x;                 // left edge, from the block's left
  float baseline;          // from the block's top, y down
  float width;
  float ascent, descent;
  uint32_t font;
  float size;
  uint32_t glyph_index;  // index of its first glyph in the block (effects)
  bool word_start;       // begins a word (justification widens the gaps before these)
} qv_rich_frag;

typedef struct qv_rich_line {
  uint32_t first_frag, frag_count;
  float top, height, width, baseline;
} qv_rich_line;

typedef struct qv_rich_block {
  qv_rich_frag frags[QV_RICH_MAX_FRAGS];
  uint32_t frag_count;
  qv_rich_line lines[QV_RICH_MAX_LINES];
  uint32_t line_count;
  float width, height;
} qv_rich_block;

// Lays the runs out in lines no wider than `max_width` (0 or less: no limit).
void qv_rich_layout(const qv_rich_doc* doc, const qv_rich_base_style* base, const qv_rich_fonts* fonts,
                    float max_width, qv_rich_block* block);

// The font and size a run draws with.
uint32_t qv_rich_run_font(const qv_rich_run* run, const qv_rich_base_style* base);
float qv_rich_run_size(const qv_rich_run* run, const qv_rich_base_style* base);
