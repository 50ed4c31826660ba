// The UI renderer: render commands to shapes, sprites and text.
#include "engine/ui/draw/ui_render.h"

#include <math.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/render/atlas.h"
#include "engine/render/material.h"
#include "engine/render/shapes.h"
#include "engine/render/sprite.h"
#include "engine/text/font.h"
#include "engine/text/text_renderer.h"
#include "engine/ui/draw/ui_render_internal.h"

namespace {

// Walks a finished frame's layout commands in order and turns each into shape triangles, a text
// run or a nine-slice sprite, or hands it to a caller's draw function. A single Renderer carries
// the open batch kind, the pixel scale and the clip stack through the helpers. Geometry stays in
// layout units, and the projection or the pixel scale takes it to the framebuffer. Anything that
// changes the batch kind, sprite material, scissor or viewport must flush first, because queued
// primitives are drawn with whatever state is current at the flush.
enum Batch { BATCH_NONE, BATCH_SHAPES, BATCH_TEXT, BATCH_SPRITES };

struct ScissorRect {
  int32_t x, y, w, h;  // framebuffer pixels, origin bottom left
};

// State of one qv_ui_render call. scissor_depth counts nesting and may exceed the 64 stored
// rectangles, so that pushes and pops still pair up.
struct Renderer {
  qv_ui_context* ctx;
  qv_ui_render_desc desc;
  Batch batch;
  uint32_t sprite_material;
  float vx, vy, vw, vh;  // the UI's area in pixels (origin top left)
  float sx, sy;          // pixels per layout unit
  ScissorRect scissors[64];
  uint32_t scissor_depth;
  bool sprites_used;
};

// Submits the open batch through its own renderer. Clearing sprite_material forces the next image
// to begin a new sprite batch even when its material is the same.
void flush_batch(Renderer* r) {
  switch (r->batch) {
    case BATCH_SHAPES: qv_shapes_flush(); break;
    case BATCH_TEXT: qv_text_renderer_flush(); break;
    case BATCH_SPRITES: qv_sprite_renderer_flush(); break;
    default: break;
  }
  r->batch = BATCH_NONE;
  r->sprite_material = 0;
}

// Flushing on a change of kind keeps painter's order: text queued over a rectangle has to be drawn
// after it. Sprites also depend on their material, so image_command does its own check.
void use(Renderer* r, Batch b) {
  if (r->batch != b) flush_batch(r);
  r->batch = b;
}

// >>geometry
void apply(const qv_ui_transform* t, float x, float y, float out[3]) {
  out[0] = t->a * x + t->c * y + t->tx;
  out[1] = t->b * x + t->d * y + t->ty;
  out[2] = 0.0f;
}

// Multiplies the command colour by the element's transform colour and, when ud is given, by its
// tint. Alpha 0.8 with opacity 0.5 and tint alpha 0.5 gives 0.2. A null ud counts as a white tint.
void tinted(const qv_layout_color& c, const qv_ui_transform* t, const qv_ui_user_data* ud, float out[4]) {
  float tr = 1, tg = 1, tb = 1, ta = 1;
  if (ud) {
    tr = ud->tint[0];
    tg = ud->tint[1];
    tb = ud->tint[2];
    ta = ud->tint[3];
  }
  out[0] = c.r * t->r * tr;
  out[1] = c.g * t->g * tg;
  out[2] = c.b * t->b_mul * tb;
  out[3] = c.a * t->opacity * ta;
}

// The outline of a rounded rectangle: 7 points per corner, clockwise on
// screen from the top-left corner's left end.
void rounded_outline(qv_layout_rect r, const float radii[4], float pts[28][2]) {
  const float(*arc)[2] = qv_ui_arc_table();
  // Radii are capped at half the shorter side so opposite arcs cannot cross: a 100 by 20 box
  // asking for radius 16 gets 10.
  float limit = fminf(r.width, r.height) * 0.5f;
  // Corner centres and the table index each arc starts at.
  const float cx[4] = {0, 1, 1, 0}, cy[4] = {0, 0, 1, 1};
  // Each corner takes seven entries at 15 degree steps, a quarter turn. The top right runs from 18
  // to 24, and the modulo wraps 24 to entry 0, where the bottom right starts.
  const int start[4] = {12, 18, 0, 6};
  int n = 0;
  for (int k = 0; k < 4; ++k) {
    float rad = fmaxf(0.0f, fminf(radii[k], limit));
    float ox = r.x + cx[k] * r.width + (cx[k] == 0 ? rad : -rad);
    float oy = r.y + cy[k] * r.height + (cy[k] == 0 ? rad : -rad);
    for (int i = 0; i <= 6; ++i) {
      const float* p = arc[(start[k] + i) % 24];
      pts[n][0] = ox + p[0] * rad;
      pts[n][1] = oy + p[1] * rad;
      ++n;
    }
  }
}

// Corner order of the radius arrays: top left, top right, bottom right, bottom left.
void radii_of(const qv_layout_corner_radius& c, float out[4]) {
  out[0] = c.top_left;
  out[1] = c.top_right;
  out[2] = c.bottom_right;
  out[3] = c.bottom_left;
}

// Fills the shape as a fan of 28 triangles around the centre, which works because a rounded
// rectangle is convex. With radius 0 the seven points of a corner coincide and their triangles
// have no area. Empty or fully transparent rectangles return before they can break the current
// batch.
void fill_rect(Renderer* r, qv_layout_rect rect, const qv_layout_corner_radius& radius, const float color[4],
               const qv_ui_transform* t) {
  if (rect.width <= 0 || rect.height <= 0 || color[3] <= 0.0f) return;
  use(r, BATCH_SHAPES);
  float radii[4], pts[28][2];
  radii_of(radius, radii);
  rounded_outline(rect, radii, pts);
  float c[3], a[3], b[3];
  apply(t, rect.x + rect.width * 0.5f, rect.y + rect.height * 0.5f, c);
  for (int i = 0; i < 28; ++i) {
    apply(t, pts[i][0], pts[i][1], a);
    apply(t, pts[(i + 1) % 28][0], pts[(i + 1) % 28][1], b);
    qv_shapes_triangle(c, a, b, color);
  }
}

// Builds a ring between an outer and an inner outline. Both have 28 points in the same corner
// order, so point i of one pairs with point i of the other and each step makes a quad of two
// triangles.
void border(Renderer* r, const qv_layout_command* cmd, const float color[4], const qv_ui_transform* t) {
  if (color[3] <= 0.0f) return;
  use(r, BATCH_SHAPES);
  qv_layout_rect o = cmd->rect;
  float l = cmd->border_left, rt = cmd->border_right, tp = cmd->border_top, bt = cmd->border_bottom;
  // Clamped at zero, so borders wider than the box leave an inner rectangle of no size instead of
  // a negative one.
  qv_layout_rect in = {o.x + l, o.y + tp, fmaxf(0.0f, o.width - l - rt), fmaxf(0.0f, o.height - tp - bt)};
  float ro[4], ri[4];
  radii_of(cmd->radius, ro);
  // Inner corners lose the wider of their two sides.
  const float widths[4] = {fmaxf(l, tp), fmaxf(rt, tp), fmaxf(rt, bt), fmaxf(l, bt)};
  // An outer radius of 8 with a left border of 2 and a top border of 5 leaves 3; a border wider
  // than the radius gives a square inner corner.
  for (int k = 0; k < 4; ++k) ri[k] = fmaxf(0.0f, ro[k] - widths[k]);
  float po[28][2], pi[28][2];
  rounded_outline(o, ro, po);
  rounded_outline(in, ri, pi);
  float a[3], b[3], c[3], d[3];
  for (int i = 0; i < 28; ++i) {
    int j = (i + 1) % 28;
    apply(t, po[i][0], po[i][1], a);
    apply(t, po[j][0], po[j][1], b);
    apply(t, pi[j][0], pi[j][1], c);
    apply(t, pi[i][0], pi[i][1], d);
    qv_shapes_triangle(a, b, c, color);
    qv_shapes_triangle(a, c, d, color);
  }
}

// The area is kept from the top left while the viewport counts from the bottom, hence the flip: in
// a 720 pixel framebuffer, top 100 and height 200 give y = 420.
void set_viewport(const Renderer* r) {
  qv_gfx_set_viewport((int32_t)r->vx, r->desc.framebuffer_height - (int32_t)(r->vy + r->vh), (int32_t)r->vw,
                      (int32_t)r->vh);
}

// >>scissor
// The innermost clip (with scissor_depth > 0); deeper than the stack holds,
// the innermost kept rectangle stands in.
const ScissorRect& top_scissor(const Renderer* r) {
  return r->scissors[(r->scissor_depth < 64 ? r->scissor_depth : 64) - 1];
}

void set_scissor(Renderer* r) {
  if (r->scissor_depth == 0) {
    qv_gfx_set_scissor_enabled(false);
    return;
  }
  const ScissorRect& s = top_scissor(r);
  qv_gfx_set_scissor(s.x, s.y, s.w, s.h);
  qv_gfx_set_scissor_enabled(true);
}

// Converts a layout rectangle to framebuffer pixels, limits it to the UI area and the enclosing
// clip, and makes it current. The flush comes first so that primitives already queued keep the old
// clip.
void push_scissor(Renderer* r, qv_layout_rect rect) {
  flush_batch(r);
  float x0 = fmaxf(r->vx, r->vx + rect.x * r->sx), y0 = fmaxf(r->vy, r->vy + rect.y * r->sy);
  float x1 = fminf(r->vx + r->vw, r->vx + (rect.x + rect.width) * r->sx);
  float y1 = fminf(r->vy + r->vh, r->vy + (rect.y + rect.height) * r->sy);
  // Rounds outward so partly covered pixels stay visible. Edges at 10.4 and 20.2 become 10 and 21,
  // height 11; in a 100 pixel framebuffer the flipped y is 100 - 10 - 11 = 79.
  ScissorRect s = {(int32_t)floorf(x0), 0, (int32_t)fmaxf(0.0f, ceilf(x1) - floorf(x0)),
                   (int32_t)fmaxf(0.0f, ceilf(y1) - floorf(y0))};
  s.y = r->desc.framebuffer_height - (int32_t)floorf(y0) - s.h;
  if (r->scissor_depth) {
    const ScissorRect& p = top_scissor(r);
    int32_t ax = s.x > p.x ? s.x : p.x, ay = s.y > p.y ? s.y : p.y;
    int32_t bx = s.x + s.w < p.x + p.w ? s.x + s.w : p.x + p.w, by = s.y + s.h < p.y + p.h ? s.y + s.h : p.y + p.h;
    // Clips that do not overlap give a zero size, never a negative one.
    s = {ax, ay, bx > ax ? bx - ax : 0, by > ay ? by - ay : 0};
  }
  if (r->scissor_depth < 64) r->scissors[r->scissor_depth] = s;
  // Counted even when the rectangle was not stored, otherwise the matching pop would remove an
  // outer clip.
  ++r->scissor_depth;
  set_scissor(r);
}

// Queued primitives belong to the clip being removed, so they are flushed before it goes. A pop
// without a push leaves the depth at zero.
void pop_scissor(Renderer* r) {
  flush_batch(r);
  if (r->scissor_depth) --r->scissor_depth;
  set_scissor(r);
}

// >>custom
// The caller draws; the batches before it are flushed and the viewport and
// scissor it may change are put back.
void custom_command(Renderer* r, const qv_layout_command* cmd, const qv_ui_transform* t,
                    const qv_ui_custom_payload* payload) {
  flush_batch(r);
  float corners[4][3];
  const qv_layout_rect& rc = cmd->rect;
  apply(t, rc.x, rc.y, corners[0]);
  apply(t, rc.x + rc.width, rc.y, corners[1]);
  apply(t, rc.x, rc.y + rc.height, corners[2]);
  apply(t, rc.x + rc.width, rc.y + rc.height, corners[3]);
  // Takes the bounds of all four transformed corners, since under rotation any of them can be the
  // extreme one.
  float x0 = corners[0][0], x1 = x0, y0 = corners[0][1], y1 = y0;
  for (const float* c : corners) {
    x0 = fminf(x0, c[0]), x1 = fmaxf(x1, c[0]);
    y0 = fminf(y0, c[1]), y1 = fmaxf(y1, c[1]);
  }
  qv_ui_custom_draw_info info = {};
  // The box is given from the top left but the clip from the bottom left; framebuffer_height lets
  // the callee convert between them. Without a clip, the clip fields stay zero.
  info.x = r->vx + x0 * r->sx;
  info.y = r->vy + y0 * r->sy;
  info.width = (x1 - x0) * r->sx;
  info.height = (y1 - y0) * r->sy;
  info.framebuffer_height = r->desc.framebuffer_height;
  info.opacity = t->opacity;
  if (r->scissor_depth) {
    const ScissorRect& s = top_scissor(r);
    info.clipped = true;
    info.clip_x = s.x, info.clip_y = s.y, info.clip_width = s.w, info.clip_height = s.h;
  }
  payload->draw(&info, payload->user);
  set_viewport(r);
  set_scissor(r);
}

// >>text
void text_command(Renderer* r, const qv_layout_command* cmd, const qv_ui_transform* t, const qv_ui_user_data* ud) {
  const qv_layout_text_config* cfg = cmd->text_config;
  uint32_t font = qv_ui_font(r->ctx, cfg->font_id);
  if (!qv_font_valid(font) || cmd->text.length <= 0) return;
  qv_font_metrics m = qv_font_get_metrics(font);
  if (!m.valid || m.units_per_em == 0) return;
  use(r, BATCH_TEXT);
  qv_text_set_font(font);
  float size = (float)cfg->font_size;
  float s = size / (float)m.units_per_em;
  // The line box is centred vertically in the element.
  float baseline = cmd->rect.y + (cmd->rect.height - (float)(m.ascent - m.descent) * s) * 0.5f + (float)m.ascent * s;
  float color[4];
  tinted(cmd->color, t, nullptr, color);
  const qv_ui_text_style* style = nullptr;
  // The user data bytes hold a pointer to the style, not the style itself, so the pointer is
  // copied out.
  if (ud && (ud->flags & QV_UI_UD_TEXT_STYLE)) memcpy(&style, ud->data, sizeof(style));
  if (style) {
    // An explicit weight wins over bold, which alone means 0.04 em.
    float weight = style->weight != 0 ? style->weight : (style->bold ? 0.04f : 0.0f);
    if (weight != 0) qv_text_set_weight(weight);
    if (style->outline_width > 0) {
      float oc[4];
      tinted(style->outline_color, t, nullptr, oc);
      qv_text_set_outline(style->outline_width, oc);
    }
    if (style->shadow_color.a > 0) {
      float sc[4];
      tinted(style->shadow_color, t, nullptr, sc);
      // The text renderer's y points up and the UI's down, so the vertical offset changes sign.
      qv_text_set_shadow(style->shadow_dx, -style->shadow_dy, 0.0f, sc);
    }
    if (style->underline) qv_text_set_underline(true);
    if (style->strikethrough) qv_text_set_strikethrough(true);
  }
  float mtx[16];
  qv_ui_text_matrix(t, cmd->rect.x, baseline, mtx);
  qv_text_draw(cmd->text.chars, (size_t)cmd->text.length, mtx, size, color, (float)cfg->letter_spacing, 0.0f);
  // Style settings persist between draws; without the reset the next plain text would inherit this
  // outline or shadow.
  if (style) qv_text_reset_style();
}

// >>images
void image_command(Renderer* r, const qv_layout_command* cmd, const qv_ui_transform* t) {
  const qv_ui_image_desc* img = (const qv_ui_image_desc*)cmd->payload;
  const qv_atlas* atlas = img ? qv_atlas_get(img->sprite) : nullptr;
  uint32_t material = img && img->material ? img->material : qv_ui_sprite_material(r->ctx);
  if (!atlas || !material || img->region >= qv_atlas_region_count(atlas)) return;
  const qv_material* mat = qv_material_get(material);
  if (!mat) return;
  if (r->batch != BATCH_SPRITES || r->sprite_material != material) {
    flush_batch(r);
    qv_sprite_renderer_begin(material);
    r->batch = BATCH_SPRITES;
    r->sprite_material = material;
    r->sprites_used = true;
  }
  // Tint: the background colour, or white at the element's opacity.
  qv_layout_color c = cmd->color;
  if (c.r == 0 && c.g == 0 && c.b == 0 && c.a == 0) c = {1, 1, 1, 1};
  float col[4];
  tinted(c, t, nullptr, col);
  uint32_t packed = 0;
  for (int k = 0; k < 4; ++k) {
    float v = fminf(fmaxf(col[k], 0.0f), 1.0f);
    packed |= (uint32_t)lroundf(v * 255.0f) << (8 * k);
  }
  // Extra per-instance values the material asks for, by name.
  uint32_t extra = 0;
  const qv_atlas_region* region = qv_atlas_region_at(atlas, img->region);
  for (uint32_t a = 0; a < mat->attribute_count; ++a) {
    uint8_t loc = mat->attribute_locations[a];
    if (loc == 0 || loc == 2 || loc == 3) continue;
    float v[4] = {0, 0, 0, 0};
    if (mat->attribute_hashes[a] == qv_ui_hash_name("a_layout")) {
      float h = cmd->rect.height;
      v[0] = h > 0 ? cmd->rect.width / h : 1.0f;
      v[1] = cmd->rect.width;
      v[2] = cmd->rect.height;
      qv_sprite_renderer_set_extra(extra, v);
    } else if (mat->attribute_hashes[a] == qv_ui_hash_name("a_uvrect")) {
      qv_ui_region_uv_bounds(atlas, region, v);
      qv_sprite_renderer_set_extra(extra, v);
    }
    ++extra;
  }
  // In the element's own space, then through its transform: turned with it
  // (two corners alone would lose the turn, and a quarter turn draws nothing).
  const float m[6] = {t->a, t->b, t->c, t->d, t->tx, t->ty};
  qv_sprite_renderer_draw_nine_slice_mapped(atlas, img->region, cmd->rect.x, cmd->rect.y, cmd->rect.width,
                                            cmd->rect.height, 1.0f, packed, 0.0f, m);
}

}  // namespace

// Maps layout x from 0 to width onto -1 to 1, and y from 0 to height onto 1 to -1, which turns y
// down into y up.
void qv_ui_projection(const qv_ui_context* ctx, float m[16]) {
  qv_layout_dims d = qv_ui_layout_size(ctx);
  memset(m, 0, 16 * sizeof(float));
  m[0] = 2.0f / d.width;
  m[5] = -2.0f / d.height;
  m[10] = 1.0f;
  m[12] = -1.0f;
  m[13] = 1.0f;
  m[15] = 1.0f;
}

void qv_ui_render(qv_ui_context* ctx, const qv_ui_render_desc* desc) {
  if (!ctx || !desc) qv_fatal("qv_ui_render", "needs a context and a description");
  if (qv_ui_frame_open(ctx)) qv_fatal("qv_ui_render", "called inside an open UI frame");
  // One shared instance, cleared on entry, so calls cannot nest: a custom draw function must not
  // call qv_ui_render.
  static Renderer r;
  memset(&r, 0, sizeof(r));
  r.ctx = ctx;
  r.desc = *desc;
  r.vx = (float)desc->x + desc->inset;
  r.vy = (float)desc->y + desc->inset;
  // At least one pixel remains, so a large inset cannot make the scale zero or negative: width 10
  // with inset 6 gives 1, not -2.
  r.vw = fmaxf(1.0f, (float)desc->width - 2.0f * desc->inset);
  r.vh = fmaxf(1.0f, (float)desc->height - 2.0f * desc->inset);
  qv_layout_dims size = qv_ui_layout_size(ctx);
  r.sx = r.vw / size.width;
  r.sy = r.vh / size.height;
  // Text queued before the UI must be drawn under the old viewport and globals, before both are
  // replaced below.
  if (qv_text_renderer_initialized()) qv_text_renderer_flush();
  set_viewport(&r);
  float proj[16];
  qv_ui_projection(ctx, proj);
  if (desc->globals.id) {
    // The block is 64 floats: the projection fills the first 16, and the area's pixel size goes in
    // 56 and 57.
    float block[64] = {};
    memcpy(block, proj, sizeof(proj));
    block[56] = r.vw;
    block[57] = r.vh;
    qv_gfx_update_buffer(desc->globals, block, sizeof(block));
    qv_gfx_bind_uniform_buffer(desc->globals, 0);
  }
  bool shapes = qv_shapes_ready();
  if (shapes) {
    qv_shapes_set_view_proj(proj);
    qv_shapes_set_depth_mode(false);
  }
  uint32_t text_material = qv_ui_text_material(ctx);
  if (text_material && qv_text_renderer_initialized()) qv_text_set_material(text_material);
  qv_layout_commands cmds = qv_ui_commands(ctx);
  for (uint32_t i = 0; i < cmds.count; ++i) {
    const qv_layout_command* cmd = &cmds.items[i];
    const qv_ui_transform* t = qv_ui_transform_at(ctx, cmd->element);
    const qv_ui_user_data* ud = (const qv_ui_user_data*)cmd->user_data;
    float color[4];
    switch (cmd->type) {
      case QV_LAYOUT_CMD_RECTANGLE:
        tinted(cmd->color, t, ud, color);
        if (shapes) fill_rect(&r, cmd->rect, cmd->radius, color, t);
        break;
      case QV_LAYOUT_CMD_BORDER:
        tinted(cmd->color, t, ud, color);
        if (shapes) border(&r, cmd, color, t);
        break;
      case QV_LAYOUT_CMD_TEXT:
        if (qv_text_renderer_initialized()) text_command(&r, cmd, t, ud);
        break;
      case QV_LAYOUT_CMD_IMAGE: image_command(&r, cmd, t); break;
      case QV_LAYOUT_CMD_SCISSOR_START: push_scissor(&r, cmd->rect); break;
      case QV_LAYOUT_CMD_SCISSOR_END: pop_scissor(&r); break;
      case QV_LAYOUT_CMD_CUSTOM:
        // Custom commands not marked with the custom kind carry a rich-text payload, which joins
        // the text batch.
        if (ud && ud->kind == QV_UI_KIND_CUSTOM && cmd->payload) {
          custom_command(&r, cmd, t, (const qv_ui_custom_payload*)cmd->payload);
        } else if (qv_text_renderer_initialized() && cmd->payload) {
          use(&r, BATCH_TEXT);
          qv_ui_render_rich((const qv_ui_rich_payload*)cmd->payload, &cmd->rect, t);
        }
        break;
      default: break;
    }
  }
  // The last batch has to go out while its clip is still set, since the scissor is switched off
  // next.
  flush_batch(&r);
  if (r.scissor_depth) {
    r.scissor_depth = 0;
    set_scissor(&r);
  }
  qv_gfx_set_scissor_enabled(false);
}
