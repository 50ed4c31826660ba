// Pop-ups and modals: nesting layers, placement with flipping, open/close
// animation and dismissal of the topmost one.
#include <math.h>
#include <string.h>

#include "engine/ui/ui_internal.h"

namespace {

// Kept between frames in the state store and zeroed when first created. open is the flag as last
// stored, so a call can tell a pop-up that was already open from one opening now.
struct PopupState {
  uint8_t open;
  uint8_t seen;
  float progress;
};

}  // namespace

// The main axis flips to the other side of the anchor when the first choice runs off screen. With
// H 600, an anchor at y 500 of height 40, gap 8 and a panel 100 high, below ends at 648, so y
// becomes 500 - 8 - 100 = 392.
qv_layout_vec2 qv_ui_popup_position(const qv_ui_context* ctx, const qv_ui_popup_place* place, qv_layout_dims size) {
  const qv_layout_rect& a = place->anchor;
  float W = ctx->size.width, H = ctx->size.height, g = place->gap;
  float x = a.x, y = a.y;
  switch (place->type) {
    case QV_UI_PLACE_BELOW:
      y = a.y + a.height + g;
      if (y + size.height > H) y = a.y - g - size.height;
      break;
    case QV_UI_PLACE_ABOVE:
      y = a.y - g - size.height;
      if (y < 0.0f) y = a.y + a.height + g;
      break;
    case QV_UI_PLACE_RIGHT:
      x = a.x + a.width + g;
      if (x + size.width > W) x = a.x - g - size.width;
      break;
    case QV_UI_PLACE_LEFT:
      x = a.x - g - size.width;
      if (x < 0.0f) x = a.x + a.width + g;
      break;
    default:
      x = (W - size.width) * 0.5f;
      y = (H - size.height) * 0.5f;
      return {x, y};
  }
  // Keep the cross axis on screen.
  if (place->type <= QV_UI_PLACE_ABOVE) x = fminf(fmaxf(x, 0.0f), fmaxf(0.0f, W - size.width));
  // The inner fmaxf covers a panel larger than the screen: the upper bound becomes 0 and the panel
  // is pinned to the top edge.
  if (place->type >= QV_UI_PLACE_RIGHT) y = fminf(fmaxf(y, 0.0f), fmaxf(0.0f, H - size.height));
  return {x, y};
}

// True means the panel is open for children and needs one qv_ui_popup_end; false means nothing was
// opened and no end may follow. Keep calling while *open is false, since these calls run the
// closing animation.
bool qv_ui_popup_begin(qv_ui_context* ctx, uint32_t id, const qv_ui_popup_anim* anim, const qv_ui_popup_place* place,
                       bool* open) {
  qv_ui_check_frame(ctx, "qv_ui_popup_begin");
  if (!anim || !place || !open) qv_ui_fatal("qv_ui_popup_begin", "needs an animation, a placement and an open flag");
  if (ctx->popup_depth + 1 >= QV_UI_MAX_POPUP_DEPTH) qv_ui_fatal("qv_ui_popup_begin", "pop-ups nested 16 deep");
  if (!(isfinite(anim->rate) && anim->rate >= 0 && isfinite(anim->start_opacity) && anim->closed_scale > 0 &&
        isfinite(anim->closed_scale) && isfinite(anim->offset_x) && isfinite(anim->offset_y)))
    qv_ui_fatal("qv_ui_popup_begin", "animation values must be finite, closed scale > 0");
  uint32_t depth = ctx->popup_depth + 1;
  // Deeper pop-ups get higher layers: a base of 100 gives 100, 200, 300. The value is cast to
  // int16_t below, so it must stay within 32767.
  int32_t layer = (int32_t)(ctx->config.popup_base_layer * depth);
  PopupState* st = (PopupState*)qv_ui_state_get(ctx, qv_ui_state_key(id, 0x500B7E00u), sizeof(PopupState),
                                                qv_ui_tag("popt"));
  // Dismissal: only the topmost pop-up of the previous frame listens.
  if (*open && st->open && ctx->top_popup_prev == id) {
    if (anim->close_on_escape && ctx->key_pressed && ctx->key_pressed(QV_KEY_ESCAPE, ctx->key_user)) *open = false;
  }
  uint32_t backdrop_id = qv_ui_state_key(id, 0x500CA7C0u);
  bool was_open = st->open;
  st->open = *open ? 1 : 0;
  if (!was_open && *open && !st->seen) st->progress = anim->rate == 0 ? 1.0f : 0.0f;
  st->seen = 1;
  float target = *open ? 1.0f : 0.0f;
  // Each frame covers a fraction of the remaining distance, capped at 1 so it can't overshoot.
  // Rate 10 at dt 0.016 gives k = 0.16, so progress runs 0, 0.16, 0.294. The snap below ends the
  // approach on the exact target.
  float k = anim->rate == 0 ? 1.0f : fminf(1.0f, anim->rate * ctx->dt);
  st->progress += (target - st->progress) * k;
  if (fabsf(target - st->progress) < 1.0f / 1024.0f) st->progress = target;
  float p = st->progress;
  // Returns before popup_depth is raised, so a closed pop-up leaves the nesting count untouched.
  // Progress goes back to 0 so that the next opening starts from the closed look.
  if (!*open && p <= 1.0f / 256.0f) {
    st->progress = 0.0f;
    return false;
  }
  ctx->popup_depth = depth;
  ctx->popups[depth - 1] = {id, p};
  // With >=, a later pop-up of equal depth replaces an earlier one as topmost.
  if (depth >= ctx->top_popup_depth) {
    ctx->top_popup = id;
    ctx->top_popup_depth = depth;
  }
  // The backdrop: a full-layout element under the panel that takes the
  // pointer from everything below (a click on it is outside). A pop-up that
  // neither closes on outside clicks nor dims has none and blocks nothing.
  if (anim->close_on_outside || anim->backdrop.a > 0.0f) {
    qv_ui_style back{};
    back.sizing = {qv_layout_grow(), qv_layout_grow()};
    back.floating.attach_to = QV_LAYOUT_FLOAT_ROOT;
    back.floating.z_index = (int16_t)layer;
    qv_layout_color bc = anim->backdrop;
    bc.a *= p;
    qv_ui_interaction bin = qv_ui_interact_z(ctx, backdrop_id, nullptr, layer);
    // was_open keeps the opening click from counting as an outside click. The panel is still built
    // in this frame; the closing animation starts on the next call.
    if (anim->close_on_outside && *open && was_open && ctx->top_popup_prev == id && bin.clicked) *open = false;
    qv_ui_open_layout(ctx, backdrop_id, &back, qv_ui_default_user_data(QV_UI_KIND_MODAL), nullptr, bc, 0.0f, nullptr);
    qv_layout_close(ctx->layout);
    qv_ui_pop_z(ctx);
  }
  // The panel, placed from its size in the last layout.
  static const qv_ui_style kEmpty{};
  qv_ui_style panel = place->style ? *place->style : kEmpty;
  qv_ui_check_style(&panel, "qv_ui_popup_begin");
  qv_layout_rect last{};
  // The result is ignored, hence the zeroed rect: a panel with no earlier layout is placed as if
  // it had no size.
  qv_ui_element_rect(ctx, id, &last);
  qv_layout_vec2 pos = qv_ui_popup_position(ctx, place, {last.width, last.height});
  panel.floating = {};
  panel.floating.attach_to = QV_LAYOUT_FLOAT_ROOT;
  panel.floating.offset = pos;
  panel.floating.z_index = (int16_t)layer;
  // Animated look: offsets scaled by (1 - p), scale from the closed scale to 1,
  // opacity from the start value to 1.
  qv_ui_tween t = qv_ui_tween_identity();
  t.v[QV_UI_TW_SCALE_X] = t.v[QV_UI_TW_SCALE_Y] = anim->closed_scale + (1.0f - anim->closed_scale) * p;
  t.v[QV_UI_TW_OFFSET_X] = anim->offset_x * (1.0f - p);
  t.v[QV_UI_TW_OFFSET_Y] = anim->offset_y * (1.0f - p);
  t.v[QV_UI_TW_OPACITY] = anim->start_opacity + (1.0f - anim->start_opacity) * p;
  // For a huge closed scale, rounding can turn the sum into 0 near p = 1, and qv_ui_animate_set
  // stops on scales that aren't positive.
  if (t.v[QV_UI_TW_SCALE_X] <= 0.0f) t.v[QV_UI_TW_SCALE_X] = t.v[QV_UI_TW_SCALE_Y] = 1e-3f;
  // Set directly rather than through qv_ui_animate, because p is already smoothed and a second
  // smoothing would lag behind it.
  qv_ui_animate_set(ctx, id, &t);
  qv_ui_push_z(ctx, layer);
  qv_ui_register(ctx, id);  // the panel takes the pointer over the backdrop
  qv_ui_pop_z(ctx);
  if (ctx->open_count >= QV_UI_OPEN_STACK) qv_ui_fatal("qv_ui_popup_begin", "elements nested too deep");
  ctx->open[ctx->open_count++] = {id, false, false, layer};
  qv_ui_open_layout(ctx, id, &panel, qv_ui_default_user_data(QV_UI_KIND_POPUP), nullptr, panel.background,
                    panel.radius, nullptr);
  return true;
}

// Call once for each begin that returned true, after the panel's children. Lowering the depth lets
// the next sibling reuse this layer.
void qv_ui_popup_end(qv_ui_context* ctx) {
  qv_ui_check_frame(ctx, "qv_ui_popup_end");
  if (ctx->popup_depth == 0) qv_ui_fatal("qv_ui_popup_end", "no pop-up is open");
  qv_ui_close(ctx);
  --ctx->popup_depth;
}

// Drops the open flag and progress, so the next begin treats the id as a pop-up it has not met
// before.
void qv_ui_popup_forget(qv_ui_context* ctx, uint32_t id) {
  qv_ui_state_remove(ctx, qv_ui_state_key(id, 0x500B7E00u));
}
