// The GPU text renderer: glyph emission with its passes (shadow, outline,
// fill), decorations, the batch and its flush, pipeline building from the
// text material.
#include "engine/text/text_renderer.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/text/utf8.h"

namespace {

const char* const kTag = "text_renderer";
// Stored by init and restore so that the version comparison in the flush fails and the pipeline is
// built there.
const uint32_t kNoVersion = 0xFFFFFFFFu;  // forces a pipeline build at the next flush

// Weight, outline width and shadow offsets are in em and are scaled at draw time. All zeros means
// plain text, which is what init and a style reset produce.
struct text_style {
  float skew;
  float weight;
  float outline_width;
  float outline_color[4];
  float shadow_x, shadow_y, shadow_softness;
  float shadow_color[4];
  bool underline, strikethrough;
  float depth_step;
};

// The queued quads share one font and one material, which are bound at the flush; changing either
// has to flush first. Style and colour are baked into the vertices and need no flush.
struct text_state {
  bool initialized;
  qv_pipeline pipeline;
  qv_material_handle material;
  uint32_t material_version;
  qv_font font;
  text_style style;
  qv_buffer vertex_buffer;
  qv_buffer index_buffer;
  qv_text_vertex* vertices;  // QV_TEXT_BATCH_QUADS × 4
  uint32_t quads;
  qv_text_renderer_stats stats;
};

text_state g_text;

void require_init(const char* fn) {
  if (!g_text.initialized) qv_fatal(fn, "the text renderer is not initialised");
}

void require_finite(const char* fn, float v) {
  if (!isfinite(v)) qv_fatal(fn, "non-finite value");
}

void make_buffers() {
  static uint16_t indices[QV_TEXT_BATCH_QUADS * 6];
  for (uint32_t q = 0; q < QV_TEXT_BATCH_QUADS; ++q) {
    // Indices are 16 bits wide, so the batch may hold at most 16384 quads. Quad 1 gets 4, 5, 6, 6,
    // 7, 4.
    const uint16_t base = (uint16_t)(q * 4);
    const uint16_t corners[6] = {0, 1, 2, 2, 3, 0};
    for (int i = 0; i < 6; ++i) indices[q * 6 + i] = (uint16_t)(base + corners[i]);
  }
  qv_buffer_desc ib = {};
  ib.type = QV_BUFFER_INDEX;
  ib.usage = QV_USAGE_STATIC;
  ib.data = indices;
  ib.size = sizeof indices;
  ib.index_type = QV_INDEX_U16;
  ib.label = "text_indices";
  g_text.index_buffer = qv_gfx_make_buffer(&ib);
  // Refilled by orphaning at every flush.
  qv_buffer_desc vb = {};
  vb.type = QV_BUFFER_VERTEX;
  vb.usage = QV_USAGE_DYNAMIC;
  vb.size = QV_TEXT_BATCH_QUADS * 4 * QV_TEXT_VERTEX_BYTES;
  vb.label = "text_vertices";
  g_text.vertex_buffer = qv_gfx_make_buffer(&vb);
}

// Zeroed handles let the next call, or a flush without a pipeline, see that nothing is there.
void destroy_gpu_objects() {
  if (g_text.pipeline.id) qv_gfx_destroy_pipeline(g_text.pipeline);
  if (g_text.vertex_buffer.id) qv_gfx_destroy_buffer(g_text.vertex_buffer);
  if (g_text.index_buffer.id) qv_gfx_destroy_buffer(g_text.index_buffer);
  g_text.pipeline = {0};
  g_text.vertex_buffer = {0};
  g_text.index_buffer = {0};
}

// The offsets are running sums of 4-byte floats: 3 end at 12, 2 at 20, then 4 each at 36, 52 and
// 68, and the last at 72. They must agree with qv_text_vertex and QV_TEXT_VERTEX_BYTES.
qv_vertex_layout text_layout() {
  qv_vertex_layout l = {};
  const struct {
    uint32_t format;
    uint16_t offset;
  } attrs[6] = {{QV_VERTEX_FLOAT3, 0},  {QV_VERTEX_FLOAT2, 12}, {QV_VERTEX_FLOAT4, 20},
                {QV_VERTEX_FLOAT4, 36}, {QV_VERTEX_FLOAT4, 52}, {QV_VERTEX_FLOAT, 68}};
  for (uint8_t i = 0; i < 6; ++i) l.attrs[i] = {i, attrs[i].format, attrs[i].offset};
  l.attr_count = 6;
  l.stride = QV_TEXT_VERTEX_BYTES;
  return l;
}

void build_pipeline() {
  if (g_text.pipeline.id) qv_gfx_destroy_pipeline(g_text.pipeline);
  g_text.pipeline = {0};
  const qv_material* m = qv_material_get(g_text.material);
  if (!m) return;
  g_text.material_version = m->version;
  if (!m->ready || !m->vertex_shader.id || !m->fragment_shader.id) return;
  bool alpha = m->blend_mode != QV_MATERIAL_BLEND_OPAQUE;
  if (!alpha)
    qv_log(QV_LOG_WARN, kTag, "text material '%s': expected QV_BLEND_MODE_ALPHA for Slug rendering",
           m->label[0] ? m->label : "?");
  qv_pipeline_desc d = {};
  d.vertex_shader = m->vertex_shader;
  d.fragment_shader = m->fragment_shader;
  d.layout = text_layout();
  d.depth_test = m->depth_test != 0;
  d.depth_write = m->depth_write != 0;
  d.depth_func = QV_DEPTH_LESS_EQUAL;
  d.cull_mode = (uint8_t)m->cull_mode;
  d.blend_enabled = alpha;
  d.blend_src = QV_BLEND_SRC_ALPHA;
  d.blend_dst = QV_BLEND_ONE_MINUS_SRC_ALPHA;
  d.label = "text_renderer";
  g_text.pipeline = qv_gfx_make_pipeline(&d);
  if (g_text.pipeline.id) qv_gfx_set_uniform_block(g_text.pipeline, "Globals", 0);
}

// The glyph cache calls this before it overwrites texels that queued quads may still refer to.
void flush_hook() { qv_text_renderer_flush(); }

// >>emission
struct affine {
  float m[16];
};

// Column-major transform of the point (x, y, 0). The bottom row is not read, so perspective in the
// matrix has no effect.
void apply(const affine& t, float x, float y, float out[3]) {
  out[0] = t.m[0] * x + t.m[4] * y + t.m[12];
  out[1] = t.m[1] * x + t.m[5] * y + t.m[13];
  out[2] = t.m[2] * x + t.m[6] * y + t.m[14];
}

qv_text_vertex* next_quad() {
  // The flush sets the count back to 0, which keeps the index below in range. Callers must fill
  // all four vertices before asking for another quad or looking up a glyph, as either can flush.
  if (g_text.quads >= QV_TEXT_BATCH_QUADS) qv_text_renderer_flush();
  return &g_text.vertices[4 * g_text.quads++];
}

// Copies the bits instead of converting the value, since a float cannot hold every integer above
// 2^24. The reader has to reinterpret them as unsigned integers.
void put_u32(float* slot, uint32_t v) { memcpy(slot, &v, 4); }

void emit_glyph(const affine& t, float px, float py, float s, const qv_glyph_entry* g, uint8_t bands,
                const float color[4], float depth) {
  float x0 = g->x_min, y0 = g->y_min, x1 = g->x_max, y1 = g->y_max;
  // The quad grows by half a local unit on each side, and this is the same margin in font units,
  // so glyph coordinates still match positions. At s = 0.02 it is 25 units.
  float hp = 0.5f / s;
  const float pos[4][2] = {{px + x0 * s - 0.5f, py + y0 * s - 0.5f},
                           {px + x1 * s + 0.5f, py + y0 * s - 0.5f},
                           {px + x1 * s + 0.5f, py + y1 * s + 0.5f},
                           {px + x0 * s - 0.5f, py + y1 * s + 0.5f}};
  const float uv[4][2] = {{x0 - hp, y0 - hp}, {x1 + hp, y0 - hp}, {x1 + hp, y1 + hp}, {x0 - hp, y1 + hp}};
  qv_text_vertex* v = next_quad();
  for (int i = 0; i < 4; ++i) {
    apply(t, pos[i][0], pos[i][1], v[i].position);
    v[i].glyph[0] = uv[i][0];
    v[i].glyph[1] = uv[i][1];
    put_u32(&v[i].glyph_data[0], g->curve_start);
    put_u32(&v[i].glyph_data[1], g->band_row);
    put_u32(&v[i].glyph_data[2], g->vertical_curve_start);
    put_u32(&v[i].glyph_data[3], bands);
    v[i].box[0] = x0;
    v[i].box[1] = y0;
    v[i].box[2] = x1;
    v[i].box[3] = y1;
    memcpy(v[i].color, color, 16);
    v[i].depth = depth;
  }
}

void emit_rect(const affine& t, float x0, float y0, float x1, float y1, const float color[4], float depth) {
  const float pos[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  qv_text_vertex* v = next_quad();
  for (int i = 0; i < 4; ++i) {
    // Zero glyph data means a band count of 0, so the quad refers to no curves. Unlike glyph
    // quads, rectangles get no margin.
    memset(&v[i], 0, sizeof v[i]);
    apply(t, pos[i][0], pos[i][1], v[i].position);
    memcpy(v[i].color, color, 16);
    v[i].depth = depth;
  }
}

// A glyph the cache cannot hold is not drawn but still takes its place.
int16_t glyph_advance(const qv_glyph_entry* g, uint32_t codepoint) {
  return g ? g->advance : qv_font_get_glyph_metrics(g_text.font, codepoint).advance;
}

// `s` turns font units into local units; the line advance and letter spacing are already in local
// units.
struct pass_params {
  const char* text;
  size_t length;
  float s, line_advance, letter_spacing;
};

// One pass over the text; returns the depth value after it.
float emit_pass(const affine& t, const pass_params& p, int16_t key, const float color[4], float ox, float oy,
                float depth) {
  uint8_t bands = qv_font_band_count(g_text.font);
  float px = 0.0f, py = 0.0f;
  bool have_prev = false, glyph_on_line = false;
  uint32_t prev = 0;
  size_t pos = 0;
  uint32_t cp;
  while (qv_utf8_next(p.text, p.length, &pos, &cp)) {
    // A carriage return takes no space and just breaks the kerning pair, so CR LF counts as one
    // line break.
    if (cp == 13) {
      have_prev = false;
      continue;
    }
    if (cp == 10) {
      have_prev = false;
      glyph_on_line = false;
      px = 0.0f;
      py -= p.line_advance;
      continue;
    }
    // Spacing goes before each glyph except the first of a line, so nothing trails at the line's
    // end.
    if (glyph_on_line) px += p.letter_spacing;
    if (have_prev) px += (float)qv_font_get_kerning(g_text.font, prev, cp) * p.s;
    // This lookup can evict a glyph or reset the cache, flushing the batch on the way. The entry
    // is used up before the next lookup, so it is not read after being replaced.
    const qv_glyph_entry* g = qv_font_get_glyph(g_text.font, cp, key);
    // Glyphs without width, such as spaces, queue no quad and use no depth step, but still move
    // the pen.
    if (g && g->x_min < g->x_max) {
      emit_glyph(t, px + ox, py + oy, p.s, g, bands, color, depth);
      depth += g_text.style.depth_step;
    }
    px += (float)glyph_advance(g, cp) * p.s;
    prev = cp;
    have_prev = true;
    glyph_on_line = true;
  }
  return depth;
}

// Lays the text out again to find each line's width. Its rules for spacing, kerning and line
// breaks have to match emit_pass, or the lines would not end where the glyphs do.
void emit_decorations(const affine& t, const pass_params& p, int16_t key, const float color[4], float depth) {
  const qv_font_metrics m = qv_font_get_metrics(g_text.font);
  float line_y = 0.0f, width = 0.0f;
  bool have_prev = false, glyph_on_line = false;
  uint32_t prev = 0;
  size_t pos = 0;
  uint32_t cp;
  auto end_line = [&]() {
    // An empty line gets no decoration.
    if (!glyph_on_line) return;
    if (g_text.style.underline) {
      // The underline position is its top edge, whereas the strikeout position below is a bottom
      // edge. With position -100, thickness 50 and s = 0.02, the bar spans -3 to -2.
      emit_rect(t, 0.0f, line_y + (m.underline_position - m.underline_thickness) * p.s, width,
                line_y + m.underline_position * p.s, color, depth);
      depth += g_text.style.depth_step;
    }
    if (g_text.style.strikethrough) {
      emit_rect(t, 0.0f, line_y + m.strikeout_position * p.s, width,
                line_y + (m.strikeout_position + m.strikeout_thickness) * p.s, color, depth);
      depth += g_text.style.depth_step;
    }
  };
  while (qv_utf8_next(p.text, p.length, &pos, &cp)) {
    if (cp == 13) {
      have_prev = false;
      continue;
    }
    if (cp == 10) {
      end_line();
      have_prev = false;
      glyph_on_line = false;
      width = 0.0f;
      line_y -= p.line_advance;
      continue;
    }
    if (glyph_on_line) width += p.letter_spacing;
    if (have_prev) width += (float)qv_font_get_kerning(g_text.font, prev, cp) * p.s;
    width += (float)glyph_advance(qv_font_get_glyph(g_text.font, cp, key), cp) * p.s;
    prev = cp;
    have_prev = true;
    glyph_on_line = true;
  }
  // The last line may end without a line feed, so it is closed here.
  end_line();
}

}  // namespace

// >>lifecycle
void qv_text_renderer_init(void) {
  if (g_text.initialized) qv_fatal("qv_text_renderer_init", "called twice");
  // Wipes the whole state, so a style set before initialisation is lost.
  g_text = {};
  g_text.vertices = (qv_text_vertex*)calloc((size_t)QV_TEXT_BATCH_QUADS * 4, sizeof(qv_text_vertex));
  if (!g_text.vertices) qv_fatal("qv_text_renderer_init", "batch allocation failed");
  make_buffers();
  g_text.material_version = kNoVersion;
  qv_font_set_flush_hook(flush_hook);
  g_text.initialized = true;
}

void qv_text_renderer_shutdown(void) {
  if (!g_text.initialized) return;
  destroy_gpu_objects();
  // Unhooked before the vertices are freed, so the glyph cache can no longer ask for a flush.
  // Quads still queued are dropped, not drawn.
  qv_font_set_flush_hook(nullptr);
  free(g_text.vertices);
  g_text = {};
}

bool qv_text_renderer_initialized(void) { return g_text.initialized; }

void qv_text_renderer_restore(void) {
  require_init("qv_text_renderer_restore");
  destroy_gpu_objects();
  make_buffers();
  // Queued quads are discarded. Font, material and style survive, and the pipeline is rebuilt at
  // the next flush.
  g_text.quads = 0;
  g_text.material_version = kNoVersion;
}

// >>state
void qv_text_set_font(qv_font font) {
  require_init("qv_text_set_font");
  if (font == g_text.font) return;
  // The flush binds the textures of the current font for the whole batch, so quads of the old font
  // must go out first.
  if (g_text.quads) qv_text_renderer_flush();
  g_text.font = font;
}

void qv_text_set_material(qv_material_handle material) {
  require_init("qv_text_set_material");
  if (!qv_material_valid(material)) qv_fatal("qv_text_set_material", "the material does not exist");
  if (material == g_text.material) return;
  if (g_text.quads) qv_text_renderer_flush();
  g_text.material = material;
  // Built at once; later changes to the same material are noticed by version at the flush.
  build_pipeline();
}

void qv_text_set_skew(float skew) {
  require_finite("qv_text_set_skew", skew);
  g_text.style.skew = skew;
}

void qv_text_set_weight(float em) {
  require_finite("qv_text_set_weight", em);
  g_text.style.weight = em;
}

void qv_text_set_outline(float width_em, const float color[4]) {
  const char* fn = "qv_text_set_outline";
  require_finite(fn, width_em);
  for (int i = 0; i < 4; ++i) require_finite(fn, color[i]);
  g_text.style.outline_width = width_em;
  memcpy(g_text.style.outline_color, color, 16);
}

void qv_text_set_shadow(float offset_x_em, float offset_y_em, float softness, const float color[4]) {
  const char* fn = "qv_text_set_shadow";
  require_finite(fn, offset_x_em);
  require_finite(fn, offset_y_em);
  require_finite(fn, softness);
  for (int i = 0; i < 4; ++i) require_finite(fn, color[i]);
  g_text.style.shadow_x = offset_x_em;
  g_text.style.shadow_y = offset_y_em;
  g_text.style.shadow_softness = softness;  // kept with the style; drawing does not blur
  memcpy(g_text.style.shadow_color, color, 16);
}

void qv_text_set_underline(bool on) { g_text.style.underline = on; }
void qv_text_set_strikethrough(bool on) { g_text.style.strikethrough = on; }

void qv_text_set_depth_step(float step) {
  require_finite("qv_text_set_depth_step", step);
  g_text.style.depth_step = step;
}

// Font and material are not part of the style and stay set.
void qv_text_reset_style(void) { g_text.style = {}; }

// >>drawing
void qv_text_draw(const char* text, size_t length, const float transform[16], float size, const float color[4],
                  float letter_spacing, float extra_line_spacing) {
  const char* fn = "qv_text_draw";
  require_init(fn);
  if (!text || length == 0) return;
  if (!g_text.font) qv_fatal(fn, "no font set");
  if (!qv_font_valid(g_text.font)) qv_fatal(fn, "the current font is no longer valid");
  const qv_font_metrics m = qv_font_get_metrics(g_text.font);
  // Besides skipping invalid metrics, this keeps the scale below from dividing by zero.
  if (!m.valid || m.units_per_em == 0) return;
  const text_style& st = g_text.style;
  pass_params p;
  p.text = text;
  p.length = length;
  // Size 20 with 1000 units per em gives 0.02 local units per font unit.
  p.s = size / (float)m.units_per_em;
  // A font without a line height falls back to the text size.
  p.line_advance = (m.line_height ? (float)m.line_height * p.s : size) + extra_line_spacing;
  p.letter_spacing = letter_spacing;
  affine t;
  memcpy(t.m, transform, sizeof t.m);
  // Adds a share of the x axis to the y axis: with skew 0.2, a point 10 above the baseline moves 2
  // to the right. All passes and the decorations use this matrix.
  if (st.skew != 0.0f)
    for (int i = 0; i < 4; ++i) t.m[4 + i] += st.skew * t.m[i];
  float upem = (float)m.units_per_em;
  int16_t kf = qv_font_weight_key(st.weight * upem);
  bool outline = st.outline_width > 0.0f && st.outline_color[3] > 0.0f;
  // The outline is the same glyph, thickened by its width on top of the text weight, and shows
  // around the fill drawn over it. The shadow uses this key too, so it is as wide as the outlined
  // text.
  int16_t ko = outline ? qv_font_weight_key((st.outline_width + st.weight) * upem) : kf;
  // Carried from pass to pass, so with a positive step later passes get larger values: shadow,
  // outline, fill, decorations.
  float depth = 0.0f;
  if (st.shadow_color[3] > 0.0f)
    depth = emit_pass(t, p, ko, st.shadow_color, size * st.shadow_x, size * st.shadow_y, depth);
  if (outline) depth = emit_pass(t, p, ko, st.outline_color, 0.0f, 0.0f, depth);
  depth = emit_pass(t, p, kf, color, 0.0f, 0.0f, depth);
  if (st.underline || st.strikethrough) emit_decorations(t, p, kf, color, depth);
}

void qv_text_draw_cstr(const char* text, const float transform[16], float size, const float color[4],
                       float letter_spacing, float extra_line_spacing) {
  // A null string becomes length 0, which qv_text_draw ignores.
  qv_text_draw(text, text ? strlen(text) : 0, transform, size, color, letter_spacing, extra_line_spacing);
}

void qv_text_renderer_flush(void) {
  if (!g_text.initialized || g_text.quads == 0) return;
  if (g_text.material) {
    const qv_material* m = qv_material_get(g_text.material);
    // Picks up material edits made since the pipeline was built, including a material that has
    // become ready.
    if (m && m->version != g_text.material_version) build_pipeline();
  }
  uint32_t quads = g_text.quads;
  // Reset before the pipeline check so that a discarded batch is emptied too; otherwise a full
  // batch would leave next_quad without room.
  g_text.quads = 0;
  if (!g_text.pipeline.id) {
    qv_log(QV_LOG_WARN, kTag, "qv_text_renderer_flush: no pipeline -- discarding %u glyphs", quads);
    g_text.stats.quads_dropped += quads;
    return;
  }
  // Gives the buffer new storage, so data a previous draw may still be reading is not overwritten,
  // and uploads just the queued part.
  qv_gfx_orphan_buffer(g_text.vertex_buffer, g_text.vertices, quads * 4 * QV_TEXT_VERTEX_BYTES);
  qv_gfx_bind_pipeline(g_text.pipeline);
  qv_gfx_bind_vertex_buffer(g_text.vertex_buffer);
  qv_gfx_bind_index_buffer(g_text.index_buffer);
  if (g_text.font && qv_font_valid(g_text.font)) {
    qv_gfx_bind_texture(qv_font_curve_texture(g_text.font), 0);
    qv_gfx_bind_texture(qv_font_band_texture(g_text.font), 1);
    // The sampler values must equal the slots the two textures were bound to above.
    qv_gfx_set_uniform_int("u_curve_texture", 0);
    qv_gfx_set_uniform_int("u_band_texture", 1);
    qv_gfx_set_uniform_int("u_curve_tex_width", qv_font_curve_texture_width(g_text.font));
  }
  if (const qv_material* m = qv_material_get(g_text.material))
    for (uint32_t i = 0; i < m->uniform_count; ++i) qv_gfx_set_uniform_vec4(m->uniform_names[i], m->uniforms[i]);
  qv_gfx_draw_indexed(0, quads * 6, quads * 4);
  g_text.stats.draws++;
  g_text.stats.quads_drawn += quads;
  g_text.stats.last_draw_quads = quads;
}

// >>inspection
qv_text_renderer_stats qv_text_renderer_get_stats(void) { return g_text.stats; }

// Points into the live batch, not a copy. Vertices past the reported quads are leftovers, and the
// next draw or flush changes what is valid.
const qv_text_vertex* qv_text_renderer_batch(uint32_t* quads) {
  if (quads) *quads = g_text.quads;
  return g_text.vertices;
}
