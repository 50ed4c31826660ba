// Quorvane UI layer: an immediate-mode UI over the layout engine. Every frame
// the game declares its screens (begin, elements, end); the layer adds what
// the layout lacks: per-id state that survives frames, pointer interaction
// with capture and gestures, kinetic scroll containers, sliders, pop-ups with
// placement and animation, smoothed per-element transforms that also apply
// to hit tests, and rich text as a custom element. Drawing the frame's
// render commands is the UI renderer's (ui_render.h).
//
// Everything lives in one caller-supplied memory block (`qv_ui_memory_size`):
// the context, the layout engine's arena, the state store (power-of-two
// slots), the 512-entry tween cache, per-element transform records, and 1 MiB
// of per-frame scratch for user data, texts and rich-text blocks.
//
// Misuse is fatal (a message naming the call, then abort): an invalid
// configuration, too little memory, nested or unbalanced frames, non-finite
// style values, a state-store conflict or overflow, any layout error (logged
// "clay error type=%d: %.*s" under "ui"), pop-ups nested 16 deep, scratch
// exhausted. Soft limits: registrations beyond max elements and scroll
// containers beyond 24 per frame are ignored. Main thread only.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/ui/layout/layout.h"
#include "engine/ui/rich.h"
#include "engine/window/input.h"

enum {
  QV_UI_MAX_POINTERS = 8,
  QV_UI_MAX_FONTS = 8,
  QV_UI_MAX_SCROLLS = 24,
  QV_UI_MAX_POPUP_DEPTH = 16,
  QV_UI_TWEEN_ENTRIES = 512,
  QV_UI_STATE_BYTES = 64,
  QV_UI_SCRATCH_BYTES = 1 << 20,
  QV_UI_GAME_MEMORY = 8388608,
};

// >>configuration
typedef struct qv_ui_config {
  uint32_t max_elements;       // 1 ... 65535
  bool nearest_hit;            // touch: the nearest element within the hit radius
  float hit_radius;
  uint32_t popup_base_layer;   // 1 ... 2047
  uint32_t state_slots;        // power of two; 0 = 256
  uint32_t state_probe_limit;  // 0 = 4; at most the slot count
  float double_tap_interval;   // 0 = 0.3 s
  float double_tap_distance;   // 0 = 24 layout units
  float hit_radius_override;   // 0 = hit_radius
} qv_ui_config;

// The game's configuration: 4096 elements, pop-up layer 1000, 1024 slots, 16 probes.
qv_ui_config qv_ui_game_config(void);

// >>fonts (measured through a table so that the layer needs no GPU)
typedef struct qv_ui_font_metrics {
  float units_per_em, ascent, descent;  // font units; descent negative
} qv_ui_font_metrics;

typedef struct qv_ui_font_api {
  // Width and height in output units of `text` at `size` with `spacing` between glyphs.
  void (*measure)(uint32_t font, const char* text, uint32_t length, float size, float spacing, float* width,
                  float* height, void* user);
  qv_ui_font_metrics (*metrics)(uint32_t font, void* user);
  void* user;
} qv_ui_font_api;

// >>widget kinds and user data
typedef struct qv_ui_kind_desc {
  const char* name;
  uint8_t debug_color[4];
} qv_ui_kind_desc;

enum {
  QV_UI_KIND_NONE = 0,
  QV_UI_KIND_BUTTON = 1,
  QV_UI_KIND_LABEL = 2,
  QV_UI_KIND_PANEL = 3,
  QV_UI_KIND_MODAL = 4,
  QV_UI_KIND_POPUP = 5,
  QV_UI_KIND_GROUP = 6,
  QV_UI_KIND_SCROLL = 7,
  QV_UI_KIND_SCROLLBAR = 8,
  QV_UI_KIND_SLIDER = 9,
  QV_UI_KIND_IMAGE = 10,
  QV_UI_KIND_RICH = 11,
  QV_UI_KIND_CUSTOM = 12,  // drawn by the caller's function (qv_ui_open_custom)
};

extern const qv_ui_kind_desc qv_button, qv_label, qv_panel, qv_modal, qv_popup, qv_group, qv_scroll, qv_scrollbar,
    qv_slider, qv_image;
const qv_ui_kind_desc* qv_ui_kind(uint8_t kind);  // null for kinds without a descriptor

enum {
  QV_UI_UD_TEXT_STYLE = 1u << 0,  // `data` holds a pointer to a qv_ui_text_style
};

// 64 bytes: what the renderer and the game know about an element.
typedef struct qv_ui_user_data {
  void* payload;
  uint8_t kind;
  uint8_t flags;
  uint8_t reserved[6];
  float tint[4];
  uint8_t data[32];  // kind-specific
} qv_ui_user_data;

// The shared record for `kind` with tint 1, 1, 1, 1 and no payload.
const qv_ui_user_data* qv_ui_default_user_data(uint8_t kind);

// >>styles
typedef struct qv_ui_variant {
  qv_layout_color color;
  float radius;
  float offset_x, offset_y;
  float scale;
  float reserved[2];
} qv_ui_variant;  // 40 bytes

enum {
  QV_UI_VARIANT_NORMAL = 0,
  QV_UI_VARIANT_HOVERED = 1,
  QV_UI_VARIANT_PRESSED = 2,
  QV_UI_VARIANT_DISABLED = 3,
};

typedef struct qv_ui_style {
  qv_layout_color background;
  float radius;
  qv_layout_padding padding;
  uint16_t gap;
  qv_layout_sizing sizing;
  uint8_t align_x, align_y, direction;
  qv_layout_border border;
  qv_layout_floating floating;
  bool use_variants;  // background, radius, offset and scale from the variant of the element's state
  bool disabled;
  qv_ui_variant variants[4];
} qv_ui_style;

typedef struct qv_ui_text_style {
  uint16_t font_id;  // index into the context's fonts
  float size;
  qv_layout_color color;
  float letter_spacing, line_height;
  uint8_t wrap, align;  // QV_LAYOUT_WRAP_*, QV_LAYOUT_ALIGN_*
  bool bold;
  float weight;  // em; 0 with bold: 0.04
  float outline_width;
  qv_layout_color outline_color;
  float shadow_dx, shadow_dy;
  qv_layout_color shadow_color;  // fully transparent: no shadow
  bool underline, strikethrough;
} qv_ui_text_style;

typedef struct qv_ui_gesture_opts {
  float long_press;  // seconds; 0: no long press
  bool double_tap;
} qv_ui_gesture_opts;

// >>interaction
typedef struct qv_ui_hit_padding {
  uint16_t left, right, top, bottom;
} qv_ui_hit_padding;

typedef struct qv_ui_interaction {
  bool hovered, held, pressed, released, clicked;
  qv_layout_vec2 press_pos, pos, drag;
  int32_t pointer_id;
  float distance;  // nearest-hit mode
  bool double_tap, long_press;
  float long_press_progress;
} qv_ui_interaction;

// >>context
typedef struct qv_ui_context qv_ui_context;

void qv_ui_init(void);
void qv_ui_shutdown(void);
size_t qv_ui_memory_size(const qv_ui_config* config);
qv_ui_context* qv_ui_create(void* memory, size_t size, const qv_ui_config* config);
void qv_ui_destroy(qv_ui_context* ctx);

void qv_ui_set_fonts(qv_ui_context* ctx, const uint32_t* fonts, uint32_t count, const qv_ui_font_api* api);
uint32_t qv_ui_font(const qv_ui_context* ctx, uint16_t font_id);
const qv_ui_font_api* qv_ui_fonts(const qv_ui_context* ctx);
void qv_ui_set_default_text_style(qv_ui_context* ctx, const qv_ui_text_style* style);
// The sprite and text materials the renderer draws with (material handles).
void qv_ui_set_materials(qv_ui_context* ctx, uint32_t sprite_material, uint32_t text_material);
uint32_t qv_ui_sprite_material(const qv_ui_context* ctx);
uint32_t qv_ui_text_material(const qv_ui_context* ctx);
bool qv_ui_frame_open(const qv_ui_context* ctx);
// The 24 unit-circle points at 15 degree steps for rounded corners (x, y).
const float (*qv_ui_arc_table(void))[2];
// Pixel size of an atlas region, for inline images in rich text (the
// renderer module offers one over the atlases: qv_ui_atlas_region_size).
typedef bool (*qv_ui_region_size_fn)(uint32_t atlas, uint64_t region, float* width, float* height, void* user);
void qv_ui_set_region_size_query(qv_ui_context* ctx, qv_ui_region_size_fn fn, void* user);
// Whether a key went down this frame (Escape for pop-ups); the game installs the input module's query.
void qv_ui_set_key_query(qv_ui_context* ctx, bool (*pressed)(int key, void* user), void* user);

// >>frame
void qv_ui_begin(qv_ui_context* ctx, float width, float height, float dt, const qv_pointer* pointers, uint32_t count);
void qv_ui_end(qv_ui_context* ctx);
qv_layout_dims qv_ui_layout_size(const qv_ui_context* ctx);
// Framebuffer pixels <-> layout units for pointers: (p - origin) * layout size / viewport size.
void qv_ui_set_viewport(qv_ui_context* ctx, float x, float y, float width, float height);
qv_layout_commands qv_ui_commands(const qv_ui_context* ctx);
uint32_t qv_ui_frame(const qv_ui_context* ctx);
// Milliseconds of the last layout and of the transform post-pass.
float qv_ui_layout_ms(const qv_ui_context* ctx);
float qv_ui_post_ms(const qv_ui_context* ctx);

// >>elements
// Returns whether the element was clicked (interactive elements) at its close.
void qv_ui_open(qv_ui_context* ctx, const qv_ui_user_data* user_data, uint32_t id, const qv_ui_style* style,
                const char* text, bool interactive, const qv_ui_gesture_opts* gestures);
bool qv_ui_close(qv_ui_context* ctx);
void qv_ui_text(qv_ui_context* ctx, const char* text, const qv_ui_text_style* style);
typedef struct qv_ui_image_desc {
  uint32_t sprite;   // atlas resource handle
  uint32_t region;   // region index
  uint32_t material;  // 0: the context's sprite material
  uint8_t params[64];
  uint32_t param_bytes;
} qv_ui_image_desc;
void qv_ui_image(qv_ui_context* ctx, uint32_t id, const qv_ui_style* style, const qv_ui_image_desc* image);
// An element whose content the caller draws, at its place in the draw
// order (after what lies under it, before its children and what floats
// above). The renderer flushes its batches, calls `draw` with the element's
// rectangle and restores its viewport and scissor afterwards; `draw` may
// bind pipelines, textures, viewport and scissor but must leave the uniform
// buffer bindings. Close it with qv_ui_close.
typedef struct qv_ui_custom_draw_info {
  // The element's rectangle after its transform, framebuffer pixels, origin top left.
  float x, y, width, height;
  int32_t framebuffer_height;
  // The enclosing clip, framebuffer pixels with the origin bottom left (as
  // the scissor takes it); `clipped` false when nothing clips the element.
  bool clipped;
  int32_t clip_x, clip_y, clip_width, clip_height;
  float opacity;
} qv_ui_custom_draw_info;
typedef void (*qv_ui_custom_draw_fn)(const qv_ui_custom_draw_info* info, void* user);
typedef struct qv_ui_custom_payload {
  qv_ui_custom_draw_fn draw;
  void* user;
} qv_ui_custom_payload;
void qv_ui_open_custom(qv_ui_context* ctx, uint32_t id, const qv_ui_style* style, qv_ui_custom_draw_fn draw,
                       void* user);
// The interaction record of the element opened last with `interactive`.
const qv_ui_interaction* qv_ui_last_interaction(const qv_ui_context* ctx);

// Copies into the frame's scratch (valid until the next begin).
void* qv_ui_frame_alloc(qv_ui_context* ctx, size_t size);
const char* qv_ui_frame_text(qv_ui_context* ctx, const char* text, size_t length);

// >>interaction queries
// What a pointer acts on is decided from where each of its events happened
// (its position this frame for hover, its press position for a press, its
// release position for a click), against the elements registered in the
// last frame and their last layout: a tap (move, press and release between
// two frames) clicks what is under it. An element takes the pointer only
// where it shows: inside every clipping ancestor, inside its rectangle
// under its transform, widened by its hit padding.
qv_ui_interaction qv_ui_interact(qv_ui_context* ctx, uint32_t id, const qv_ui_hit_padding* padding);
void qv_ui_register(qv_ui_context* ctx, uint32_t id);
qv_ui_interaction qv_ui_query(qv_ui_context* ctx, uint32_t id);
bool qv_ui_element_rect(const qv_ui_context* ctx, uint32_t id, qv_layout_rect* out);
bool qv_ui_hit(qv_ui_context* ctx, uint32_t id, qv_layout_vec2 point, const qv_ui_hit_padding* padding);
// Pointer slot `i` of this frame in layout units.
const qv_pointer* qv_ui_pointer(qv_ui_context* ctx, uint32_t i);
uint32_t qv_ui_pointer_count(const qv_ui_context* ctx);
// The element that pointer `i` hovers this frame (from its position of this
// frame over the last layout; 0 when none).
uint32_t qv_ui_hover_candidate(const qv_ui_context* ctx, uint32_t i);
// The interactive element a pointer at framebuffer pixel (x, y) would act
// on, by the last finished frame (0 when none): for input read outside the
// UI frame, such as whether a press belongs to the interface or the scene.
uint32_t qv_ui_target_at(const qv_ui_context* ctx, float x, float y);


// >>state store
void* qv_ui_state_get(qv_ui_context* ctx, uint32_t id, uint32_t size, uint32_t tag);  // get or create
void* qv_ui_state_find(qv_ui_context* ctx, uint32_t id);
void qv_ui_state_remove(qv_ui_context* ctx, uint32_t id);
uint32_t qv_ui_state_key(uint32_t id, uint32_t constant);  // id XOR constant, never 0
constexpr uint32_t qv_ui_tag(const char (&s)[5]) {
  return (uint32_t)(uint8_t)s[0] | (uint32_t)(uint8_t)s[1] << 8 | (uint32_t)(uint8_t)s[2] << 16 |
         (uint32_t)(uint8_t)s[3] << 24;
}

// >>scroll containers
typedef struct qv_ui_scroll_opts {
  bool horizontal, vertical;
  float friction, smoothing, rubber_band, spring_back, wheel_step;
  float bar_thickness, bar_min_thumb, bar_margin, bar_hover_scale;
} qv_ui_scroll_opts;
qv_ui_scroll_opts qv_ui_scroll_defaults(void);

typedef struct qv_ui_scroll_state {
  float offset_x, offset_y;  // displayed
  float target_x, target_y;
  float velocity_x, velocity_y;
  float content_w, content_h;
  float drag_start_x, drag_start_y;  // offsets when the drag began
  float press_x, press_y;
  int8_t drag_pointer;  // -1: none
  uint8_t dragging;     // 0 none, 1 pending, 2 moving the content
  uint8_t reserved[2];
} qv_ui_scroll_state;

void qv_ui_scroll_begin(qv_ui_context* ctx, const qv_ui_user_data* user_data, uint32_t id, const qv_ui_style* style,
                        const qv_ui_scroll_opts* opts, const qv_ui_style* bar_style);
void qv_ui_scroll_end(qv_ui_context* ctx);
void qv_ui_scroll_to(qv_ui_context* ctx, uint32_t id, float x, float y);
const qv_ui_scroll_state* qv_ui_scroll_get(qv_ui_context* ctx, uint32_t id);

// >>sliders
bool qv_ui_slider(qv_ui_context* ctx, uint32_t id, const qv_ui_style* track, const qv_ui_style* thumb, float* value,
                  float min, float max, float step);
bool qv_ui_slider_int(qv_ui_context* ctx, uint32_t id, const qv_ui_style* track, const qv_ui_style* thumb,
                      int32_t* value, int32_t min, int32_t max, int32_t step);

// >>pop-ups
typedef struct qv_ui_popup_anim {
  float rate;           // per second; 0: instant
  float start_opacity;  // opacity when closed
  float closed_scale;   // scale when closed (> 0)
  float offset_x, offset_y;  // offset when closed
  bool close_on_escape, close_on_outside;
  qv_layout_color backdrop;  // drawn behind, faded by the progress
} qv_ui_popup_anim;

enum {
  QV_UI_PLACE_BELOW = 0,
  QV_UI_PLACE_ABOVE = 1,
  QV_UI_PLACE_RIGHT = 2,
  QV_UI_PLACE_LEFT = 3,
  QV_UI_PLACE_CENTER = 4,
};

typedef struct qv_ui_popup_place {
  uint8_t type;
  qv_layout_rect anchor;
  float gap;
  const qv_ui_style* style;  // the pop-up panel
} qv_ui_popup_place;

bool qv_ui_popup_begin(qv_ui_context* ctx, uint32_t id, const qv_ui_popup_anim* anim, const qv_ui_popup_place* place,
                       bool* open);
void qv_ui_popup_end(qv_ui_context* ctx);
void qv_ui_popup_forget(qv_ui_context* ctx, uint32_t id);
// Where a pop-up of `size` opens for this placement inside the layout.
qv_layout_vec2 qv_ui_popup_position(const qv_ui_context* ctx, const qv_ui_popup_place* place, qv_layout_dims size);

// >>animated properties
enum {
  QV_UI_TW_SCALE_X = 0,
  QV_UI_TW_SCALE_Y = 1,
  QV_UI_TW_DEPTH = 2,  // a third positive factor, kept for the caller
  QV_UI_TW_OFFSET_X = 3,
  QV_UI_TW_OFFSET_Y = 4,
  QV_UI_TW_ROTATION = 5,
  QV_UI_TW_COLOR_R = 6,
  QV_UI_TW_COLOR_G = 7,
  QV_UI_TW_COLOR_B = 8,
  QV_UI_TW_PIVOT_X = 9,  // 0 ... 1 of the element, 0.5 = centre
  QV_UI_TW_PIVOT_Y = 10,
  QV_UI_TW_OPACITY = 11,
  QV_UI_TW_COUNT = 12,
};

typedef struct qv_ui_tween {
  float v[QV_UI_TW_COUNT];
} qv_ui_tween;

qv_ui_tween qv_ui_tween_identity(void);
qv_ui_tween qv_ui_animate(qv_ui_context* ctx, uint32_t id, const qv_ui_tween* target, float rate, float opacity_rate);
void qv_ui_animate_set(qv_ui_context* ctx, uint32_t id, const qv_ui_tween* values);
bool qv_ui_tween_find(const qv_ui_context* ctx, uint32_t id, qv_ui_tween* out);

// >>transforms
typedef struct qv_ui_transform {
  float a, b, c, d;  // x' = a x + c y + tx, y' = b x + d y + ty
  float tx, ty;
  float opacity;
  float r, g, b_mul;  // colour multipliers
} qv_ui_transform;

// The transform of element `index` of the last layout (identity when none).
const qv_ui_transform* qv_ui_transform_at(const qv_ui_context* ctx, uint32_t index);

// >>rich text
typedef struct qv_ui_rich_result {
  qv_layout_dims size;
  uint32_t link;  // the link under the pointer, 0 when none
  qv_layout_rect link_rect;
  bool hovered, clicked;
} qv_ui_rich_result;

// The custom payload of a rich-text element, read by the renderer: the
// block's runs and fragments, copied into the frame's scratch at the size
// the block uses (so many blocks fit in one frame).
typedef struct qv_ui_rich_payload {
  const char* text;  // the markup's source; runs and fragments index into it
  const qv_rich_run* runs;
  uint32_t run_count;
  const qv_rich_frag* frags;
  uint32_t frag_count;
  qv_rich_base_style base;
  float time;
  uint32_t hovered_link;
} qv_ui_rich_payload;

// A block of rich text as one fixed-size element. Only a block with links
// takes the pointer (links hover and click like buttons, their areas under
// the element's transform); any other block leaves the pointer to what lies
// beneath, such as the button it labels. When the frame's scratch cannot
// hold the block it is laid out at its size but not drawn, with a warning
// under "ui.rich" (once a frame).
qv_ui_rich_result qv_ui_rich_text(qv_ui_context* ctx, uint32_t id, const qv_ui_user_data* user_data,
                                  const qv_rich_base_style* base, const qv_rich_tagset* tags, const char* text,
                                  uint32_t length, float max_width, float time);

// >>inspection (tests and tools)
// The last finished layout's elements in declaration order (parents first)
// and the interactive elements registered while it was declared, with their
// z; for checks over a whole screen (what fits, what overlaps).
uint32_t qv_ui_element_count(const qv_ui_context* ctx);
qv_layout_element_info qv_ui_element_info(const qv_ui_context* ctx, uint32_t index);
// The element's clip and ancestry data of the last layout (found false when absent).
qv_layout_element_data qv_ui_element_data(const qv_ui_context* ctx, uint32_t id);
uint32_t qv_ui_registered_count(const qv_ui_context* ctx);
uint32_t qv_ui_registered_id(const qv_ui_context* ctx, uint32_t index, int32_t* z);

// >>ids
inline uint32_t qv_ui_id(const char* name) { return qv_layout_id_cstr(name); }
inline uint32_t qv_ui_id_indexed(const char* name, uint32_t index) {
  return qv_layout_id_indexed(name, __builtin_strlen(name), index);
}
