// Rich text as a UI element: parsed and laid out every frame into a
// fixed-size custom element; links report hover and click like buttons.
#include <math.h>
#include <string.h>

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

qv_ui_rich_result qv_ui_rich_text(qv_ui_context* ctx, uint32_t id, const qv_ui_user_data* user_data,
                                  const qv_rich_base_style* base, const qv_rich_tagset* tags, const char* text,
                                  uint32_t length, float max_width, float time) {
  qv_ui_check_frame(ctx, "qv_ui_rich_text");
  if (!base || !isfinite(base->size) || base->size <= 0 || !isfinite(max_width) || !isfinite(time))
    qv_ui_fatal("qv_ui_rich_text", "needs a base style with a positive size and finite width and time");
  // The payload and the text copy live in frame memory because the layout element keeps pointing
  // at the payload after this function returns.
  qv_ui_rich_payload* pl = (qv_ui_rich_payload*)qv_ui_frame_alloc(ctx, sizeof(qv_ui_rich_payload));
  const char* copy = qv_ui_frame_text(ctx, text ? text : "", text ? length : 0);
  pl->base = *base;
  pl->time = time;
  qv_rich_parse(copy, text ? length : 0, base, tags, &pl->doc);
  qv_rich_fonts fonts = {bridge_measure, bridge_metrics, bridge_image, ctx};
  qv_rich_layout(&pl->doc, base, &fonts, max_width, &pl->block);

  qv_ui_rich_result res{};
  res.size = {pl->block.width, pl->block.height};
  // Links: the fragment under the pointer, with press and release on the same link.
  qv_ui_interaction in = qv_ui_interact(ctx, id, nullptr);
  LinkState* ls = (LinkState*)qv_ui_state_get(ctx, id, sizeof(LinkState), qv_ui_tag("rlnk"));
  qv_layout_rect rect{};
  uint32_t under = 0;
  // The fragments come from this frame's text layout, but the element's position comes from the
  // last finished layout, so nothing can be hit until the element has been laid out once.
  if (in.hovered && qv_ui_element_rect(ctx, id, &rect)) {
    for (uint32_t f = 0; f < pl->block.frag_count; ++f) {
      const qv_rich_frag* fr = &pl->block.frags[f];
      uint32_t link = pl->doc.runs[fr->run].style.link;
      if (!link) continue;
      // Fragment positions are relative to the block. The top is the baseline minus the ascent,
      // and subtracting the negative descent adds it to the height: 16 - (-4) = 20. A link broken
      // over several lines has a box per fragment, and link_rect gets just the one hit.
      qv_layout_rect r = {rect.x + fr->x, rect.y + fr->baseline - fr->ascent, fr->width, fr->ascent - fr->descent};
      if (in.pos.x >= r.x && in.pos.x <= r.x + r.width && in.pos.y >= r.y && in.pos.y <= r.y + r.height) {
        under = link;
        res.link_rect = r;
        break;
      }
    }
  }
  // Stored before the click test, so a press and release within one frame still count. Pressing
  // link 3 and releasing over link 5 gives no click.
  if (in.pressed) ls->pressed = under;
  res.link = under;
  res.hovered = under != 0;
  res.clicked = in.clicked && under != 0 && under == ls->pressed;
  // Clearing has to come after the click test, which needs the pressed link. A press made in this
  // same frame is kept.
  if (in.released || !in.held) {
    if (!in.pressed) ls->pressed = 0;
  }
  ls->hovered = under;
  pl->hovered_link = under;

  qv_ui_style st{};
  st.sizing = {qv_layout_fixed(res.size.width), qv_layout_fixed(res.size.height)};
  qv_ui_user_data ud = user_data ? *user_data : *qv_ui_default_user_data(QV_UI_KIND_RICH);
  if (ud.kind == QV_UI_KIND_CUSTOM) qv_ui_fatal("qv_ui_rich_text", "rich text cannot carry the custom kind");
  ud.payload = pl;
  qv_layout_element_decl d{};
  d.id = id;
  d.layout.sizing = st.sizing;
  d.custom = pl;
  // ud is a local, so the element gets a copy in frame memory that outlives the call. The caller's
  // own user data stays unchanged.
  qv_ui_user_data* udc = (qv_ui_user_data*)qv_ui_frame_alloc(ctx, sizeof(qv_ui_user_data));
  *udc = ud;
  d.user_data = udc;
  qv_layout_open(ctx->layout, &d);
  qv_layout_close(ctx->layout);
  return res;
}
