// The UI context: creation in the caller's block, fonts, the frame, and
// element declaration over the layout engine.
#include <math.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/ui/ui_internal.h"

// >>kinds
const qv_ui_kind_desc qv_button = {"button", {80, 160, 255, 255}};
const qv_ui_kind_desc qv_label = {"label", {200, 200, 200, 255}};
const qv_ui_kind_desc qv_panel = {"panel", {120, 120, 120, 255}};
const qv_ui_kind_desc qv_modal = {"modal", {255, 120, 60, 255}};
const qv_ui_kind_desc qv_popup = {"popup", {255, 200, 60, 255}};
const qv_ui_kind_desc qv_group = {"group", {90, 200, 120, 255}};
const qv_ui_kind_desc qv_scroll = {"scroll", {60, 200, 200, 255}};
const qv_ui_kind_desc qv_scrollbar = {"scrollbar", {60, 140, 200, 255}};
const qv_ui_kind_desc qv_slider = {"slider", {200, 80, 200, 255}};
const qv_ui_kind_desc qv_image = {"image", {255, 255, 255, 255}};

namespace {

// One record for each possible uint8_t value, so qv_ui_default_user_data can index it without a
// range check. qv_ui_init fills the table; until then the tints are 0, not 1.
qv_ui_user_data g_defaults[256];
// Set by qv_ui_init and tested by qv_ui_create, which would otherwise hand out contexts while the
// default records and the arc table are still zero.
bool g_initialized;
// Corner arcs: 24 unit-circle points at 15 degree steps, shared by the renderer.
float g_arc[24][2];

}  // namespace

// The table is indexed by the QV_UI_KIND_* values, so its order must follow that enum. Kinds past
// its end, such as QV_UI_KIND_RICH (11) and QV_UI_KIND_CUSTOM (12), give null, as does
// QV_UI_KIND_NONE.
const qv_ui_kind_desc* qv_ui_kind(uint8_t kind) {
  static const qv_ui_kind_desc* const kinds[] = {nullptr,   &qv_button, &qv_label,  &qv_panel,  &qv_modal, &qv_popup,
                                                 &qv_group, &qv_scroll, &qv_scrollbar, &qv_slider, &qv_image};
  return kind < sizeof(kinds) / sizeof(kinds[0]) ? kinds[kind] : nullptr;
}

const qv_ui_user_data* qv_ui_default_user_data(uint8_t kind) { return &g_defaults[kind]; }

const float (*qv_ui_arc_table(void))[2] { return g_arc; }

void qv_ui_init(void) {
  for (int i = 0; i < 24; ++i) {
    // Degrees to radians: i = 6 gives 90 degrees, so the point is about (0, 1). The last point is
    // at 345 degrees; the first one is not repeated to close the circle.
    float a = (float)i * 15.0f * 3.14159265f / 180.0f;
    g_arc[i][0] = cosf(a);
    g_arc[i][1] = sinf(a);
  }
  for (int k = 0; k < 256; ++k) {
    memset(&g_defaults[k], 0, sizeof(g_defaults[k]));
    g_defaults[k].kind = (uint8_t)k;
    for (float& t : g_defaults[k].tint) t = 1.0f;
  }
  g_initialized = true;
}

void qv_ui_shutdown(void) { g_initialized = false; }

// Logs under "ui" first and then hands the same text to qv_fatal. Callers rely on it not
// returning: they go on to use the checked value without an else branch.
[[noreturn]] void qv_ui_fatal(const char* call, const char* message) {
  qv_log(QV_LOG_ERROR, "ui", "%s: %s", call, message);
  qv_fatal(call, message);
}

// >>configuration
qv_ui_config qv_ui_game_config(void) {
  // Fields left at zero take their meaning from checked_config: the double-tap interval and
  // distance get their defaults there, while nearest-hit mode stays off and the hit radius stays
  // 0.
  qv_ui_config c{};
  c.max_elements = 4096;
  c.popup_base_layer = 1000;
  c.state_slots = 1024;
  c.state_probe_limit = 16;
  return c;
}

namespace {

// Returns a validated copy with the zero defaults filled in. Both qv_ui_memory_size and
// qv_ui_create go through it, so the size a caller asks for and the size that creation demands
// come from the same numbers.
qv_ui_config checked_config(const qv_ui_config* in) {
  if (!in) qv_ui_fatal("qv_ui_create", "null configuration");
  qv_ui_config c = *in;
  if (c.max_elements < 1 || c.max_elements > 65535) qv_ui_fatal("qv_ui_create", "max elements must be 1 ... 65535");
  if (c.popup_base_layer < 1 || c.popup_base_layer > 2047)
    qv_ui_fatal("qv_ui_create", "popup base layer must be 1 ... 2047");
  if (c.state_slots == 0) c.state_slots = 256;
  // A power of two shares no bit with its predecessor: 256 & 255 is 0, while 300 & 299 is 296 and
  // is refused. The state store needs this because qv_ui_create turns the count into a bit mask.
  if (c.state_slots & (c.state_slots - 1)) qv_ui_fatal("qv_ui_create", "state slots must be a power of two");
  if (c.state_probe_limit == 0) c.state_probe_limit = 4;
  // Runs after both defaults are in place, so a default can fail too: 2 slots with a probe limit
  // of 0 become 2 slots with 4 probes, which is fatal.
  if (c.state_probe_limit > c.state_slots) qv_ui_fatal("qv_ui_create", "state probe limit exceeds the slot count");
  if (!isfinite(c.hit_radius) || c.hit_radius < 0 || !isfinite(c.double_tap_interval) || c.double_tap_interval < 0 ||
      !isfinite(c.double_tap_distance) || c.double_tap_distance < 0 || !isfinite(c.hit_radius_override) ||
      c.hit_radius_override < 0)
    qv_ui_fatal("qv_ui_create", "timing values must be finite and >= 0");
  if (c.double_tap_interval == 0) c.double_tap_interval = 0.3f;
  if (c.double_tap_distance == 0) c.double_tap_distance = 24.0f;
  // From here on the override has replaced the plain radius, so later code needs to read
  // hit_radius alone.
  if (c.hit_radius_override > 0) c.hit_radius = c.hit_radius_override;
  return c;
}

// Rounds up to a multiple of 16: 33 becomes 48, and 48 stays 48.
size_t up16(size_t v) { return (v + 15u) & ~(size_t)15u; }

struct ui_sizes {
  size_t header, regs, states, tweens, transforms, scratch, layout;
};

ui_sizes sizes_for(const qv_ui_config& c) {
  ui_sizes s;
  s.header = up16(sizeof(qv_ui_context));
  s.regs = 2 * up16(sizeof(qv_ui_registration) * c.max_elements);  // this frame's and the last
  s.states = up16(sizeof(qv_ui_state_slot) * c.state_slots);
  s.tweens = up16(sizeof(qv_ui_tween_entry) * QV_UI_TWEEN_ENTRIES);
  s.transforms = up16(sizeof(qv_ui_transform) * (c.max_elements + 1));
  s.scratch = QV_UI_SCRATCH_BYTES;
  s.layout = qv_layout_min_memory(c.max_elements);
  return s;
}

size_t total(const ui_sizes& s) {
  // The extra 16 bytes pay for aligning the start of the caller's block, which can skip up to 15
  // bytes.
  return s.header + s.regs + s.states + s.tweens + s.transforms + s.scratch + s.layout + 16;
}

// Receives errors from the layout engine and ends the program. The message is printed with an
// explicit length, because a layout text is a pointer and a count; an empty one is replaced by the
// 9 characters of "(no text)".
void layout_error(int type, qv_layout_text message, void*) {
  if (message.length > 0) {
    qv_log(QV_LOG_ERROR, "ui", "clay error type=%d: %.*s", type, (int)message.length, message.chars);
  } else {
    qv_log(QV_LOG_ERROR, "ui", "clay error type=%d: %.*s", type, 9, "(no text)");
  }
  qv_fatal("qv_ui", "layout error");
}

// Text measuring callback of the layout engine. It maps the style's font id to the caller's font
// handle, takes the width from the font table and, when metrics are available, derives the height
// from them instead of from the measured text.
qv_layout_dims measure_text(qv_layout_text text, const qv_layout_text_config* cfg, void* user) {
  qv_ui_context* ctx = (qv_ui_context*)user;
  if (cfg->font_id >= QV_UI_MAX_FONTS) qv_ui_fatal("qv_ui_measure", "font id must be below 8");
  // Without a measuring function text takes up no space, which lets a context run before fonts are
  // set.
  if (!ctx->font_api.measure) return {0.0f, 0.0f};
  uint32_t font = ctx->fonts[cfg->font_id];
  float size = (float)cfg->font_size, spacing = (float)cfg->letter_spacing;
  float w = 0.0f, h = 0.0f;
  ctx->font_api.measure(font, text.chars, (uint32_t)text.length, size, spacing, &w, &h, ctx->font_api.user);
  // The font table counts spacing between glyphs only; this adds one more after the last glyph.
  // Widths of pieces measured separately then add up: "ab" and "cd" with spacing 2 each count two
  // gaps, matching the four gaps of "abcd".
  if (w > 0.0f && spacing != 0.0f) w += spacing;
  if (ctx->font_api.metrics) {
    qv_ui_font_metrics m = ctx->font_api.metrics(font, ctx->font_api.user);
    // Descent is negative, so subtracting it adds its depth. With 1000 units per em, ascent 900
    // and descent -300, size 20 gives 20 / 1000 * 1200 = 24. The height is thus the same for any
    // text in that font and size.
    if (m.units_per_em > 0.0f) h = size / m.units_per_em * (m.ascent - m.descent);
  }
  return {w, h};
}

}  // namespace

size_t qv_ui_memory_size(const qv_ui_config* config) { return total(sizes_for(checked_config(config))); }

qv_ui_context* qv_ui_create(void* memory, size_t size, const qv_ui_config* config) {
  if (!g_initialized) qv_ui_fatal("qv_ui_create", "qv_ui_init was not called");
  qv_ui_config c = checked_config(config);
  ui_sizes s = sizes_for(c);
  if (!memory || size < total(s)) qv_ui_fatal("qv_ui_create", "memory block smaller than the UI needs");
  uint8_t* p = (uint8_t*)(((uintptr_t)memory + 15u) & ~(uintptr_t)15u);
  qv_ui_context* ctx = (qv_ui_context*)p;
  memset(ctx, 0, sizeof(*ctx));
  p += s.header;
  ctx->config = c;
  ctx->regs = (qv_ui_registration*)p;
  ctx->last_regs = (qv_ui_registration*)(p + s.regs / 2);
  p += s.regs;
  ctx->states = (qv_ui_state_slot*)p;
  memset(ctx->states, 0, s.states);
  ctx->state_mask = c.state_slots - 1;
  p += s.states;
  ctx->tweens = (qv_ui_tween_entry*)p;
  p += s.tweens;
  qv_ui_tweens_reset(ctx);
  ctx->transforms = (qv_ui_transform*)p;
  p += s.transforms;
  ctx->scratch = p;
  p += s.scratch;
  qv_layout_desc desc{};
  desc.max_elements = c.max_elements;
  desc.dimensions = {1.0f, 1.0f};
  desc.measure = measure_text;
  desc.measure_user = ctx;
  desc.on_error = layout_error;
  ctx->layout = qv_layout_create(p, s.layout, &desc);
  if (!ctx->layout) qv_ui_fatal("qv_ui_create", "layout arena could not be created");
  ctx->default_text.size = 20.0f;
  ctx->default_text.color = {1, 1, 1, 1};
  ctx->size = {1.0f, 1.0f};
  return ctx;
}

// Clears the context header but frees nothing, as the block is the caller's. With in_frame
// cleared, a later element call on this pointer ends in qv_ui_check_frame.
void qv_ui_destroy(qv_ui_context* ctx) {
  if (!ctx) return;
  if (ctx->in_frame) qv_ui_fatal("qv_ui_destroy", "a UI frame is still open");
  memset(ctx, 0, sizeof(*ctx));
}

// Replaces the whole font list: slots from `count` upwards become 0. A null `api` keeps the font
// table set earlier, so the list can be changed on its own.
void qv_ui_set_fonts(qv_ui_context* ctx, const uint32_t* fonts, uint32_t count, const qv_ui_font_api* api) {
  if (count > QV_UI_MAX_FONTS) qv_ui_fatal("qv_ui_set_fonts", "at most 8 fonts");
  memset(ctx->fonts, 0, sizeof(ctx->fonts));
  if (count) memcpy(ctx->fonts, fonts, count * sizeof(uint32_t));
  ctx->font_count = count;
  if (api) ctx->font_api = *api;
}

uint32_t qv_ui_font(const qv_ui_context* ctx, uint16_t font_id) {
  if (font_id >= QV_UI_MAX_FONTS) qv_ui_fatal("qv_ui_font", "font id must be below 8");
  return ctx->fonts[font_id];
}

const qv_ui_font_api* qv_ui_fonts(const qv_ui_context* ctx) { return &ctx->font_api; }

void qv_ui_set_default_text_style(qv_ui_context* ctx, const qv_ui_text_style* style) { ctx->default_text = *style; }

void qv_ui_set_materials(qv_ui_context* ctx, uint32_t sprite_material, uint32_t text_material) {
  ctx->sprite_material = sprite_material;
  ctx->text_material = text_material;
}
uint32_t qv_ui_sprite_material(const qv_ui_context* ctx) { return ctx->sprite_material; }
uint32_t qv_ui_text_material(const qv_ui_context* ctx) { return ctx->text_material; }
bool qv_ui_frame_open(const qv_ui_context* ctx) { return ctx->in_frame; }

void qv_ui_set_region_size_query(qv_ui_context* ctx, qv_ui_region_size_fn fn, void* user) {
  ctx->region_size = fn;
  ctx->region_size_user = user;
}

void qv_ui_set_key_query(qv_ui_context* ctx, bool (*pressed)(int key, void* user), void* user) {
  ctx->key_pressed = pressed;
  ctx->key_user = user;
}

// >>frame
void qv_ui_check_frame(const qv_ui_context* ctx, const char* call) {
  if (!ctx || !ctx->in_frame) qv_ui_fatal(call, "called outside an open UI frame");
}

void qv_ui_begin(qv_ui_context* ctx, float width, float height, float dt, const qv_pointer* pointers, uint32_t count) {
  if (!(isfinite(width) && width > 0 && isfinite(height) && height > 0))
    qv_ui_fatal("qv_ui_begin", "layout size must be positive and finite");
  if (!isfinite(dt)) qv_ui_fatal("qv_ui_begin", "dt must be finite");
  if (!pointers || count < 1 || count > QV_UI_MAX_POINTERS) qv_ui_fatal("qv_ui_begin", "pointer count must be 1 ... 8");
  if (ctx->in_frame) qv_ui_fatal("qv_ui_begin", "a UI frame is already open");
  ctx->in_frame = true;
  ++ctx->frame;
  ctx->dt = dt;
  ctx->size = {width, height};
  if (!ctx->viewport_set) ctx->viewport = {0.0f, 0.0f, width, height};
  memcpy(ctx->raw_pointers, pointers, count * sizeof(qv_pointer));
  ctx->pointer_count = count;
  ctx->pointers_converted = false;
  for (uint32_t i = 0; i < QV_UI_MAX_POINTERS; ++i) {
    qv_ui_pointer_state* ps = &ctx->pstate[i];
    // Captures not refreshed in the previous frame, or of a pointer that is gone, end.
    if (ps->capture && (ps->capture_frame + 1 < ctx->frame || i >= count || !pointers[i].active)) ps->capture = 0;
  }
  ctx->reg_count = 0;
  ctx->open_count = 0;
  ctx->z_count = 0;
  ctx->scroll_count = 0;
  ctx->scroll_depth = 0;
  ctx->scroll_ignored_depth = 0;
  ctx->popup_depth = 0;
  ctx->top_popup = 0;
  ctx->top_popup_depth = 0;
  ctx->scratch_used = 0;
  memset(&ctx->last_interaction, 0, sizeof(ctx->last_interaction));
  qv_ui_convert_pointers(ctx);
  qv_layout_set_dimensions(ctx->layout, {width, height});
  qv_layout_begin(ctx->layout);
}

void qv_ui_end(qv_ui_context* ctx) {
  qv_ui_check_frame(ctx, "qv_ui_end");
  if (ctx->open_count) qv_ui_fatal("qv_ui_end", "elements are still open");
  if (ctx->popup_depth) qv_ui_fatal("qv_ui_end", "a pop-up is still open");
  if (ctx->scroll_depth) qv_ui_fatal("qv_ui_end", "a scroll container is still open");
  double t0 = qv_time_now();
  ctx->commands = qv_layout_end(ctx->layout);
  double t1 = qv_time_now();
  qv_ui_transform_pass(ctx);
  double t2 = qv_time_now();
  ctx->layout_ms = (float)((t1 - t0) * 1000.0);
  ctx->post_ms = (float)((t2 - t1) * 1000.0);
  // This frame's registrations are what the next frame's pointers act on.
  qv_ui_registration* regs = ctx->last_regs;
  ctx->last_regs = ctx->regs;
  ctx->last_reg_count = ctx->reg_count;
  ctx->regs = regs;
  ctx->reg_count = 0;
  ctx->top_popup_prev = ctx->top_popup;
  ctx->in_frame = false;
}

qv_layout_dims qv_ui_layout_size(const qv_ui_context* ctx) { return ctx->size; }

void qv_ui_set_viewport(qv_ui_context* ctx, float x, float y, float width, float height) {
  if (!(isfinite(x) && isfinite(y) && isfinite(width) && width > 0 && isfinite(height) && height > 0))
    qv_ui_fatal("qv_ui_set_viewport", "viewport must be finite with a positive size");
  ctx->viewport = {x, y, width, height};
  ctx->viewport_set = true;
  ctx->pointers_converted = false;
  if (ctx->in_frame) qv_ui_convert_pointers(ctx);  // from the pointers as given, never twice
}

qv_layout_commands qv_ui_commands(const qv_ui_context* ctx) { return ctx->commands; }
uint32_t qv_ui_frame(const qv_ui_context* ctx) { return ctx->frame; }
float qv_ui_layout_ms(const qv_ui_context* ctx) { return ctx->layout_ms; }
float qv_ui_post_ms(const qv_ui_context* ctx) { return ctx->post_ms; }

// >>scratch
void* qv_ui_frame_try_alloc(qv_ui_context* ctx, size_t size) {
  size_t at = (ctx->scratch_used + 15u) & ~(size_t)15u;
  if (at > QV_UI_SCRATCH_BYTES || size > QV_UI_SCRATCH_BYTES - at) return nullptr;
  ctx->scratch_used = at + size;
  return ctx->scratch + at;
}

void* qv_ui_frame_alloc(qv_ui_context* ctx, size_t size) {
  void* p = qv_ui_frame_try_alloc(ctx, size);
  if (!p) qv_ui_fatal("qv_ui_frame_alloc", "per-frame scratch exhausted");
  return p;
}

const char* qv_ui_frame_text(qv_ui_context* ctx, const char* text, size_t length) {
  // The extra byte holds the terminator, so the copy also works as a C string, and a length of 0
  // yields an empty string without reading `text`.
  char* out = (char*)qv_ui_frame_alloc(ctx, length + 1);
  if (length) memcpy(out, text, length);
  out[length] = 0;
  return out;
}

// >>z
int32_t qv_ui_current_z(const qv_ui_context* ctx) { return ctx->z_count ? ctx->z_stack[ctx->z_count - 1] : 0; }
// Each push is undone by one qv_ui_pop_z when the element closes, so the top of the stack is the z
// of the innermost open element.
void qv_ui_push_z(qv_ui_context* ctx, int32_t z) {
  if (ctx->z_count >= QV_UI_OPEN_STACK) qv_ui_fatal("qv_ui_open", "elements nested too deep");
  ctx->z_stack[ctx->z_count++] = z;
}
void qv_ui_pop_z(qv_ui_context* ctx) { --ctx->z_count; }

// >>elements
void qv_ui_check_style(const qv_ui_style* s, const char* call) {
  // Reads the colour as four consecutive floats, so this check depends on the layout of
  // qv_layout_color.
  const float* f = (const float*)&s->background;
  for (int i = 0; i < 4; ++i) {
    if (!isfinite(f[i])) qv_ui_fatal(call, "style colours must be finite");
  }
  if (!isfinite(s->radius) || s->radius < 0) qv_ui_fatal(call, "style radius must be finite and >= 0");
  const qv_layout_sizing_axis* axes[2] = {&s->sizing.width, &s->sizing.height};
  for (const qv_layout_sizing_axis* a : axes) {
    if (!isfinite(a->min) || !isfinite(a->max) || !isfinite(a->percent) || a->type > QV_LAYOUT_SIZING_PERCENT)
      qv_ui_fatal(call, "style sizing must be finite");
  }
  if (!isfinite(s->floating.offset.x) || !isfinite(s->floating.offset.y))
    qv_ui_fatal(call, "style floating offset must be finite");
  // The variants are checked even when use_variants is false, so unused ones must hold finite
  // values too; zero-initialised ones pass.
  for (const qv_ui_variant& v : s->variants) {
    const float* vf = (const float*)&v;
    // The first eight floats are the colour's four, the radius, the two offsets and the scale. The
    // two reserved floats are left out, so the count has to grow if one of them gets a use.
    for (int i = 0; i < 8; ++i) {
      if (!isfinite(vf[i])) qv_ui_fatal(call, "style variants must be finite");
    }
    if (v.radius < 0) qv_ui_fatal(call, "style variant radius must be >= 0");
  }
}

// Shared final step for opening an element: builds the layout declaration, copies the user data
// into the scratch and pushes the z. The caller has to balance it with qv_layout_close and
// qv_ui_pop_z.
void qv_ui_open_layout(qv_ui_context* ctx, uint32_t id, const qv_ui_style* style, const qv_ui_user_data* ud,
                       const qv_layout_clip* clip, qv_layout_color background, float radius, void* image,
                       void* custom) {
  qv_layout_element_decl d{};
  d.image = image;
  d.custom = custom;
  d.id = id;
  if (style) {
    d.layout.sizing = style->sizing;
    d.layout.padding = style->padding;
    d.layout.child_gap = style->gap;
    d.layout.align_x = style->align_x;
    d.layout.align_y = style->align_y;
    d.layout.direction = style->direction;
    d.border = style->border;
    d.floating = style->floating;
  }
  d.background = background;
  d.radius = {radius, radius, radius, radius};
  if (clip) d.clip = *clip;
  if (ud) {
    // The copy lets callers pass a record from their own stack, as qv_ui_open_custom does,
    // although it is read after they return.
    qv_ui_user_data* copy = (qv_ui_user_data*)qv_ui_frame_alloc(ctx, sizeof(qv_ui_user_data));
    *copy = *ud;
    d.user_data = copy;
  }
  int32_t z = qv_ui_current_z(ctx);
  // A floating element starts its own z for itself and its children; other elements inherit the
  // enclosing one.
  if (d.floating.attach_to != QV_LAYOUT_FLOAT_NONE) z = d.floating.z_index;
  qv_ui_push_z(ctx, z);
  qv_layout_open(ctx->layout, &d);
}

// Interaction is settled here, before the element enters this frame's layout, so that its state
// can pick the variant it is declared with. The click is stored in the open stack and handed out
// by the matching qv_ui_close.
void qv_ui_open(qv_ui_context* ctx, const qv_ui_user_data* user_data, uint32_t id, const qv_ui_style* style,
                const char* text, bool interactive, const qv_ui_gesture_opts* gestures) {
  qv_ui_check_frame(ctx, "qv_ui_open");
  static const qv_ui_style kEmpty{};
  if (!style) style = &kEmpty;
  qv_ui_check_style(style, "qv_ui_open");
  if (ctx->open_count >= QV_UI_OPEN_STACK) qv_ui_fatal("qv_ui_open", "elements nested too deep");
  qv_layout_color bg = style->background;
  float radius = style->radius;
  qv_ui_open_entry* e = &ctx->open[ctx->open_count++];
  *e = {id, interactive, false, 0};
  // An element with variants that is not interactive keeps a zeroed record, so it shows the normal
  // or the disabled variant.
  if (interactive || style->use_variants) {
    // The element's z: its own when it floats, else the enclosing tree's.
    int32_t z = style->floating.attach_to != QV_LAYOUT_FLOAT_NONE ? style->floating.z_index : qv_ui_current_z(ctx);
    qv_ui_interaction in{};
    if (interactive) {
      in = qv_ui_interact_z(ctx, id, nullptr, z);
      // Comes before the click is stored, since the gesture code receives the record by pointer.
      if (gestures && (gestures->long_press > 0 || gestures->double_tap)) qv_ui_apply_gestures(ctx, id, gestures, &in);
      // Disabling masks just the click that qv_ui_close returns; last_interaction below keeps the
      // record as it was.
      e->clicked = in.clicked && !style->disabled;
      ctx->last_interaction = in;
    }
    if (style->use_variants) {
      // Disabled wins over pressed, and pressed over hovered. Colour and radius switch at once,
      // unlike offset and scale.
      int v = style->disabled ? QV_UI_VARIANT_DISABLED
                              : (in.held ? QV_UI_VARIANT_PRESSED : (in.hovered ? QV_UI_VARIANT_HOVERED : 0));
      const qv_ui_variant& var = style->variants[v];
      bg = var.color;
      radius = var.radius;
      // Offset and scale move smoothly through the element's animated properties.
      qv_ui_tween t = qv_ui_tween_identity();
      // A scale of 0 counts as 1, so a zero-initialised variant keeps the element at its normal
      // size.
      t.v[QV_UI_TW_SCALE_X] = t.v[QV_UI_TW_SCALE_Y] = var.scale > 0 ? var.scale : 1.0f;
      t.v[QV_UI_TW_OFFSET_X] = var.offset_x;
      t.v[QV_UI_TW_OFFSET_Y] = var.offset_y;
      qv_ui_animate(ctx, id, &t, 20.0f, 20.0f);
    }
  }
  qv_ui_open_layout(ctx, id, style, user_data, nullptr, bg, radius, nullptr);
  if (text) {
    qv_ui_text(ctx, text, nullptr);
  }
}

// Undoes the three pushes of qv_ui_open or qv_ui_open_custom: the open entry, the layout element
// and the z.
bool qv_ui_close(qv_ui_context* ctx) {
  qv_ui_check_frame(ctx, "qv_ui_close");
  if (ctx->open_count == 0) qv_ui_fatal("qv_ui_close", "close without an open element");
  qv_ui_open_entry e = ctx->open[--ctx->open_count];
  qv_layout_close(ctx->layout);
  qv_ui_pop_z(ctx);
  return e.clicked;
}

const qv_ui_interaction* qv_ui_last_interaction(const qv_ui_context* ctx) { return &ctx->last_interaction; }

// Declares a non-interactive element whose draw function travels in a scratch payload. `user` is
// stored as a bare pointer, so what it points to must stay alive until the frame has been drawn.
void qv_ui_open_custom(qv_ui_context* ctx, uint32_t id, const qv_ui_style* style, qv_ui_custom_draw_fn draw,
                       void* user) {
  qv_ui_check_frame(ctx, "qv_ui_open_custom");
  if (!draw) qv_ui_fatal("qv_ui_open_custom", "a custom element needs a draw function");
  static const qv_ui_style kEmpty{};
  if (!style) style = &kEmpty;
  qv_ui_check_style(style, "qv_ui_open_custom");
  if (ctx->open_count >= QV_UI_OPEN_STACK) qv_ui_fatal("qv_ui_open_custom", "elements nested too deep");
  ctx->open[ctx->open_count++] = {id, false, false, 0};
  qv_ui_custom_payload* payload = (qv_ui_custom_payload*)qv_ui_frame_alloc(ctx, sizeof(qv_ui_custom_payload));
  *payload = {draw, user};
  qv_ui_user_data ud = *qv_ui_default_user_data(QV_UI_KIND_CUSTOM);
  ud.payload = payload;
  qv_ui_open_layout(ctx, id, style, &ud, nullptr, style->background, style->radius, nullptr, payload);
}

// Converts a text style for the layout engine, whose sizes are whole numbers: 20.5 becomes 21, and
// negative spacing or line height becomes 0. The unrounded style is copied to the scratch and
// attached through the user data, so that outline, shadow and the exact size are still available
// for drawing.
qv_layout_text_config qv_ui_text_config(qv_ui_context* ctx, const qv_ui_text_style* s) {
  if (!isfinite(s->size) || s->size < 0 || !isfinite(s->letter_spacing) || !isfinite(s->line_height))
    qv_ui_fatal("qv_ui_text", "text style values must be finite");
  if (s->font_id >= QV_UI_MAX_FONTS) qv_ui_fatal("qv_ui_text", "font id must be below 8");
  qv_layout_text_config c{};
  c.color = s->color;
  c.font_id = s->font_id;
  c.font_size = (uint16_t)lroundf(s->size);
  c.letter_spacing = (uint16_t)lroundf(s->letter_spacing > 0 ? s->letter_spacing : 0);
  c.line_height = (uint16_t)lroundf(s->line_height > 0 ? s->line_height : 0);
  c.wrap = s->wrap;
  c.align = s->align;
  qv_ui_text_style* copy = (qv_ui_text_style*)qv_ui_frame_alloc(ctx, sizeof(qv_ui_text_style));
  *copy = *s;
  qv_ui_user_data* ud = (qv_ui_user_data*)qv_ui_frame_alloc(ctx, sizeof(qv_ui_user_data));
  *ud = *qv_ui_default_user_data(QV_UI_KIND_LABEL);
  ud->flags |= QV_UI_UD_TEXT_STYLE;
  // Stores the pointer to the copied style, not the style itself, in the data bytes;
  // QV_UI_UD_TEXT_STYLE marks that it is there. memcpy avoids assuming that the byte array is
  // aligned for a pointer.
  memcpy(ud->data, &copy, sizeof(copy));
  c.user_data = ud;
  return c;
}

void qv_ui_text(qv_ui_context* ctx, const char* text, const qv_ui_text_style* style) {
  qv_ui_check_frame(ctx, "qv_ui_text");
  // Null text adds no element, while an empty string still does.
  if (!text) return;
  if (!style) style = &ctx->default_text;
  qv_layout_text_config c = qv_ui_text_config(ctx, style);
  size_t n = strlen(text);
  // The text is copied, so the caller may reuse its buffer as soon as this returns.
  qv_layout_text_element(ctx->layout, {qv_ui_frame_text(ctx, text, n), (int32_t)n}, &c, 0);
}

// Opens and closes the element in one call, so it takes no entry in the open stack, cannot have
// children and needs no qv_ui_close. The description is copied to the scratch for the renderer.
void qv_ui_image(qv_ui_context* ctx, uint32_t id, const qv_ui_style* style, const qv_ui_image_desc* image) {
  qv_ui_check_frame(ctx, "qv_ui_image");
  if (!image || image->param_bytes > 64) qv_ui_fatal("qv_ui_image", "image needs a description with <= 64 parameter bytes");
  static const qv_ui_style kEmpty{};
  if (!style) style = &kEmpty;
  qv_ui_check_style(style, "qv_ui_image");
  qv_ui_image_desc* copy = (qv_ui_image_desc*)qv_ui_frame_alloc(ctx, sizeof(qv_ui_image_desc));
  *copy = *image;
  qv_ui_open_layout(ctx, id, style, qv_ui_default_user_data(QV_UI_KIND_IMAGE), nullptr, style->background,
                    style->radius, copy);
  qv_layout_close(ctx->layout);
  qv_ui_pop_z(ctx);
}
