// Sliders: a track that sets its value from the pointer, with step rounding,
// clamping and a smoothly displayed thumb.
#include <math.h>

#include "engine/ui/ui_internal.h"

namespace {

struct SliderDrag {
  uint8_t dragging;
};

// The displayed fraction trails the real value; frame tells when it was last drawn, with 0 for a
// new entry.
struct SliderView {
  float fraction;
  uint32_t frame;
};

// The new fraction 0 ... 1 while the track is held (or released this frame).
bool pointer_fraction(qv_ui_context* ctx, uint32_t id, float* fraction) {
  qv_ui_interaction in = qv_ui_interact(ctx, id, nullptr);
  SliderDrag* drag = (SliderDrag*)qv_ui_state_get(ctx, id, sizeof(SliderDrag), qv_ui_tag("sldg"));
  if (in.pressed) drag->dragging = 1;
  // Worked out before the flag is cleared, so the release frame still delivers its final position.
  bool active = drag->dragging && (in.held || in.released || in.pressed);
  if (in.released || !in.held) drag->dragging = 0;
  qv_layout_rect r;
  // The drag flag is already updated here, so a track without a usable rect can't leave a stale
  // drag behind. The width test also guards the division.
  if (!active || !qv_ui_element_rect(ctx, id, &r) || r.width <= 0.0f) return false;
  // A track at x 100 with width 200 and the pointer at 150 gives 0.25. Positions beyond the ends
  // are held at 0 or 1.
  float f = (in.pos.x - r.x) / r.width;
  *fraction = f < 0 ? 0 : (f > 1 ? 1 : f);
  return true;
}

void draw_slider(qv_ui_context* ctx, uint32_t id, const qv_ui_style* track, const qv_ui_style* thumb, float fraction) {
  static const qv_ui_style kEmpty{};
  if (!track) track = &kEmpty;
  qv_ui_check_style(track, "qv_ui_slider");
  // Needs a key of its own because the drag entry already occupies the plain id with another tag.
  SliderView* view = (SliderView*)qv_ui_state_get(ctx, qv_ui_state_key(id, 0x51D3B1E0u), sizeof(SliderView),
                                                   qv_ui_tag("slvw"));
  // A slider that is new or skipped a frame jumps to its value instead of gliding from an old one.
  // Last drawn in frame 10, it glides in frame 11 but jumps in frame 12.
  if (view->frame == 0 || view->frame + 1 < ctx->frame) view->fraction = fraction;
  // At 1/60 s this closes a third of the remaining gap per frame; the cap prevents overshoot on
  // long frames.
  view->fraction += (fraction - view->fraction) * fminf(1.0f, 20.0f * ctx->dt);
  view->frame = ctx->frame;
  qv_ui_open_layout(ctx, id, track, qv_ui_default_user_data(QV_UI_KIND_SLIDER), nullptr, track->background,
                    track->radius, nullptr);
  qv_layout_rect r{};
  qv_ui_element_rect(ctx, id, &r);
  // The filled part of the track, then the thumb floating at the value.
  qv_ui_style fill = thumb ? *thumb : qv_ui_style{};
  if (thumb) qv_ui_check_style(thumb, "qv_ui_slider");
  float inner_h = r.height - track->padding.top - track->padding.bottom;
  float inner_w = r.width - track->padding.left - track->padding.right;
  // Padding wider than the track, or a track without a layout yet, would give a negative width.
  fill.sizing.width = qv_layout_fixed(fmaxf(0.0f, inner_w * view->fraction));
  fill.sizing.height = qv_layout_fixed(fmaxf(0.0f, inner_h));
  fill.floating = {};
  fill.background.a *= 0.45f;
  qv_ui_open_layout(ctx, qv_ui_state_key(id, 0x51D3F111u), &fill, qv_ui_default_user_data(QV_UI_KIND_SLIDER), nullptr,
                    fill.background, fill.radius, nullptr);
  qv_layout_close(ctx->layout);
  qv_ui_pop_z(ctx);
  qv_ui_style knob = thumb ? *thumb : qv_ui_style{};
  float size = r.height > 0 ? r.height : 16.0f;
  knob.sizing.width = qv_layout_fixed(size);
  knob.sizing.height = qv_layout_fixed(size);
  knob.radius = thumb ? thumb->radius : size * 0.5f;
  knob.floating = {};
  knob.floating.attach_to = QV_LAYOUT_FLOAT_PARENT;
  knob.floating.element_point = QV_LAYOUT_ATTACH_CENTER_CENTER;
  knob.floating.parent_point = QV_LAYOUT_ATTACH_LEFT_CENTER;
  // The knob's centre is attached to the middle of the track's left edge, so the offset is the
  // distance to that centre: padding 4 and inner width 192 at 0.25 give 52.
  knob.floating.offset = {track->padding.left + inner_w * view->fraction, 0.0f};
  knob.floating.z_index = (int16_t)qv_ui_current_z(ctx);
  qv_ui_open_layout(ctx, qv_ui_state_key(id, 0x51D37B00u), &knob, qv_ui_default_user_data(QV_UI_KIND_SLIDER), nullptr,
                    knob.background, knob.radius, nullptr);
  qv_layout_close(ctx->layout);
  qv_ui_pop_z(ctx);
  // The track closes last, so the fill and the knob are both its children.
  qv_layout_close(ctx->layout);
  qv_ui_pop_z(ctx);
}

}  // namespace

// Returns true when *value was written. That can happen without any pointer input, when the value
// was out of range, off a step or not finite.
bool qv_ui_slider(qv_ui_context* ctx, uint32_t id, const qv_ui_style* track, const qv_ui_style* thumb, float* value,
                  float min, float max, float step) {
  qv_ui_check_frame(ctx, "qv_ui_slider");
  if (!value || !isfinite(min) || !isfinite(max) || !(max > min) || !isfinite(step) || step < 0)
    qv_ui_fatal("qv_ui_slider", "needs a value and a finite range min < max with step >= 0");
  float old = isfinite(*value) ? *value : min;
  float v = fminf(fmaxf(old, min), max);
  float f;
  if (pointer_fraction(ctx, id, &f)) v = min + f * (max - min);
  // Steps count from min, not from 0: min 1 and step 3 turn 6 into 7. Rounding can pass max, as
  // with 0 ... 10 and step 4, where 10 becomes 12, so the clamp has to follow.
  if (step > 0) v = min + roundf((v - min) / step) * step;
  v = fminf(fmaxf(v, min), max);
  // A NaN compares false in the first test, so the second one makes sure it gets replaced.
  bool changed = fabsf(v - *value) > 1e-6f || !isfinite(*value);
  if (changed) *value = v;
  draw_slider(ctx, id, track, thumb, (v - min) / (max - min));
  return changed;
}

bool qv_ui_slider_int(qv_ui_context* ctx, uint32_t id, const qv_ui_style* track, const qv_ui_style* thumb,
                      int32_t* value, int32_t min, int32_t max, int32_t step) {
  qv_ui_check_frame(ctx, "qv_ui_slider_int");
  if (!value || max <= min || step < 0) qv_ui_fatal("qv_ui_slider_int", "needs a value and a range min < max");
  if (step == 0) step = 1;
  // 64-bit arithmetic, because max - min can exceed int32_t when the range spans most of it.
  int64_t v = *value < min ? min : (*value > max ? max : *value);
  float f;
  if (pointer_fraction(ctx, id, &f)) v = (int64_t)llroundf((float)min + f * (float)(max - min));
  // Adding half a step before the integer division rounds to the nearest step: from 0 with step 5,
  // 7 becomes 5 and 8 becomes 10.
  v = (int64_t)min + ((v - min + step / 2) / step) * step;
  // Step rounding can overshoot: 13 in 0 ... 13 with step 5 becomes 15. The float conversion above
  // can also land slightly outside a very large range.
  if (v > max) v = max;
  if (v < min) v = min;
  bool changed = v != *value;
  if (changed) *value = (int32_t)v;
  draw_slider(ctx, id, track, thumb, (float)(v - min) / (float)(max - min));
  return changed;
}
