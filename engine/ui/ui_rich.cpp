// Rich text as a UI element: parsed and laid out every frame into a
// fixed-size custom element; links report hover and click like buttons.
#include <math.h>
#include <string.h>

#include "engine/log/log.h"
#include "engine/ui/ui_internal.h"

namespace {

// pressed keeps the link that was under the pointer when the press began, or 0, so that a later
// release can be compared with it.
struct LinkState {
  uint32_t hovered;
  uint32_t pressed;
};

float bridge_measure(uint32_t font, const char* s, uint32_t n, float size, void* user) {
  qv_ui_context* ctx = (qv_ui_context*)user;
  if (!ctx->font_api.measure) return 0.0f;
  float w = 0.0f, h = 0.0f;
  ctx->font_api.measure(font, s, n, size, 0.0f, &w, &h, ctx->font_api.user);
  return w;
}

// Scales font units to the text size: 1000 units per em at size 20 gives 0.02, so an ascent of 800
// becomes 16. Descent is negative below the baseline, as the fallback shows. Without usable
// metrics the fallback also avoids dividing by zero.
qv_rich_metrics bridge_metrics(uint32_t font, float size, void* user) {
  qv_ui_context* ctx = (qv_ui_context*)user;
  if (!ctx->font_api.metrics) return {0.8f * size, -0.2f * size};
  qv_ui_font_metrics m = ctx->font_api.metrics(font, ctx->font_api.user);
  if (m.units_per_em <= 0.0f) return {0.8f * size, -0.2f * size};
  float s = size / m.units_per_em;
  return {m.ascent * s, m.descent * s};
}

bool bridge_image(uint32_t atlas, uint64_t region, float* width, float* height, void* user) {
  qv_ui_context* ctx = (qv_ui_context*)user;
  return ctx->region_size && ctx->region_size(atlas, region, width, height, ctx->region_size_user);
}

}  // namespace

namespace {

bool has_links(const qv_rich_doc* doc) {
  for (uint32_t r = 0; r < doc->run_count; ++r)
    if (doc->runs[r].style.link) return true;
  return false;
}

// The block's payload in the frame's scratch, at the size it uses; null
// (with one warning a frame) when the scratch cannot hold it.
qv_ui_rich_payload* keep(qv_ui_context* ctx, uint32_t id, const char* text, uint32_t length) {
  const qv_rich_doc* doc = &ctx->rich_doc;
  const qv_rich_block* block = &ctx->rich_block;
  size_t runs = sizeof(qv_rich_run) * doc->run_count, frags = sizeof(qv_rich_frag) * block->frag_count;
  size_t used = ctx->scratch_used;
  auto* pl = (qv_ui_rich_payload*)qv_ui_frame_try_alloc(ctx, sizeof(qv_ui_rich_payload));
  auto* run_copy = (qv_rich_run*)(pl ? qv_ui_frame_try_alloc(ctx, runs) : nullptr);
  auto* frag_copy = (qv_rich_frag*)(run_copy ? qv_ui_frame_try_alloc(ctx, frags) : nullptr);
  char* text_copy = frag_copy ? (char*)qv_ui_frame_try_alloc(ctx, (size_t)length + 1) : nullptr;
  if (!text_copy) {
    ctx->scratch_used = used;
    if (ctx->rich_warned_frame != ctx->frame) {
      ctx->rich_warned_frame = ctx->frame;
      qv_log(QV_LOG_WARN, "ui.rich", "rich text %08x not drawn: the frame's scratch is full (%u bytes)", id,
             (unsigned)QV_UI_SCRATCH_BYTES);
    }
    return nullptr;
  }
  memcpy(run_copy, doc->runs, runs);
  memcpy(frag_copy, block->frags, frags);
  if (length) memcpy(text_copy, text, length);
  text_copy[length] = 0;
  *pl = {};
  pl->text = text_copy;
  pl->runs = run_copy;
  pl->run_count = doc->run_count;
  pl->frags = frag_copy;
  pl->frag_count = block->frag_count;
  return pl;
}

}  // namespace

qv_ui_rich_result qv_ui_rich_text(qv_ui_context* ctx, uint32_t id, const qv_ui_user_data* user_data,
                                  const qv_rich_base_style* base, const qv_rich_tagset* tags, const char* text,
                                  uint32_t length, float max_width, float time) {
  qv_ui_check_frame(ctx, "qv_ui_rich_text");
  if (!base || !isfinite(base->size) || base->size <= 0 || !isfinite(max_width) || !isfinite(time))
    qv_ui_fatal("qv_ui_rich_text", "needs a base style with a positive size and finite width and time");
  if (!text) length = 0;
  qv_rich_doc* doc = &ctx->rich_doc;
  qv_rich_block* block = &ctx->rich_block;
  qv_rich_parse(text ? text : "", length, base, tags, doc);
  qv_rich_fonts fonts = {bridge_measure, bridge_metrics, bridge_image, ctx};
  qv_rich_layout(doc, base, &fonts, max_width, block);

  qv_ui_rich_result res{};
  res.size = {block->width, block->height};
  // Links: the fragment under the pointer, with press and release on the
  // same link. A block without links leaves the pointer alone.
  uint32_t under = 0;
  if (has_links(doc)) {
    qv_ui_interaction in = qv_ui_interact(ctx, id, nullptr);
    LinkState* ls = (LinkState*)qv_ui_state_get(ctx, id, sizeof(LinkState), qv_ui_tag("rlnk"));
    qv_layout_element_data d = qv_layout_element(ctx->layout, id);
    auto link_at = [&](qv_layout_vec2 p, qv_layout_rect* out) -> uint32_t {
      qv_layout_vec2 u = qv_ui_to_element_space(ctx, d.element, p);  // link areas move with the element
      for (uint32_t f = 0; f < block->frag_count; ++f) {
        const qv_rich_frag* fr = &block->frags[f];
        uint32_t link = doc->runs[fr->run].style.link;
        if (!link) continue;
        qv_layout_rect r = {d.rect.x + fr->x, d.rect.y + fr->baseline - fr->ascent, fr->width, fr->ascent - fr->descent};
        if (u.x >= r.x && u.x <= r.x + r.width && u.y >= r.y && u.y <= r.y + r.height) {
          if (out) *out = r;
          return link;
        }
      }
      return 0;
    };
    if (d.found && (in.hovered || in.pressed)) {
      if (in.hovered) under = link_at(in.pos, &res.link_rect);
      if (in.pressed) ls->pressed = link_at(in.press_pos, nullptr);
    } else if (in.pressed) {
      ls->pressed = 0;
    }
    res.link = under;
    res.hovered = under != 0;
    res.clicked = in.clicked && under != 0 && under == ls->pressed;
    if (in.released || !in.held) ls->pressed = 0;  // also after a tap, pressed and released in one frame
    ls->hovered = under;
  }

  qv_ui_rich_payload* pl = keep(ctx, id, text ? text : "", length);
  if (pl) {
    pl->base = *base;
    pl->time = time;
    pl->hovered_link = under;
  }
  qv_ui_user_data ud = user_data ? *user_data : *qv_ui_default_user_data(QV_UI_KIND_RICH);
  if (ud.kind == QV_UI_KIND_CUSTOM) qv_ui_fatal("qv_ui_rich_text", "rich text cannot carry the custom kind");
  ud.payload = pl;
  qv_layout_element_decl decl{};
  decl.id = id;
  decl.layout.sizing = {qv_layout_fixed(res.size.width), qv_layout_fixed(res.size.height)};
  decl.custom = pl;
  qv_ui_user_data* udc = (qv_ui_user_data*)qv_ui_frame_try_alloc(ctx, sizeof(qv_ui_user_data));
  if (udc) *udc = ud;
  decl.user_data = udc;
  qv_layout_open(ctx->layout, &decl);
  qv_layout_close(ctx->layout);
  return res;
}
