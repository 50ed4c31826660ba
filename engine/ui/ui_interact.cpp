// Pointer interaction: registration, hover resolution, capture, clicks,
// hit tests through element transforms and clipping, and gestures.
#include <math.h>
#include <string.h>

#include "engine/ui/ui_internal.h"

namespace {

bool inside(qv_layout_rect r, float x, float y) {
  return x >= r.x && y >= r.y && x <= r.x + r.width && y <= r.y + r.height;
}

qv_layout_rect padded(qv_layout_rect r, const qv_ui_hit_padding* pad) {
  if (!pad) return r;
  return {r.x - pad->left, r.y - pad->top, r.width + pad->left + pad->right, r.height + pad->top + pad->bottom};
}

// Whether `p` (layout units) lies in what the element shows: inside every
// clipping ancestor (the clip is drawn untransformed, as a scissor) and
// inside its rectangle, widened by the padding, under its transform.
bool hit_data(const qv_ui_context* ctx, const qv_layout_element_data& d, qv_layout_vec2 p,
              const qv_ui_hit_padding* pad) {
  if (!inside(d.clip, p.x, p.y)) return false;
  qv_layout_vec2 u = qv_ui_to_element_space(ctx, d.element, p);
  return inside(padded(d.rect, pad), u.x, u.y);
}

// Distance from `p` to the element's padded rectangle in its own space, for
// nearest-hit mode; negative when the point is outside every clip.
float distance_to(const qv_ui_context* ctx, const qv_layout_element_data& d, qv_layout_vec2 p,
                  const qv_ui_hit_padding* pad) {
  if (!inside(d.clip, p.x, p.y)) return -1.0f;
  qv_layout_vec2 u = qv_ui_to_element_space(ctx, d.element, p);
  qv_layout_rect r = padded(d.rect, pad);
  float cx = fmaxf(r.x, fminf(u.x, r.x + r.width)), cy = fmaxf(r.y, fminf(u.y, r.y + r.height));
  return sqrtf((u.x - cx) * (u.x - cx) + (u.y - cy) * (u.y - cy));
}

// The element a pointer at `p` acts on among the last frame's registrations:
// the highest z, then the smaller area, then the later registration
// (nearest-hit mode: within the hit radius, the nearest first).
uint32_t resolve(const qv_ui_context* ctx, qv_layout_vec2 p) {
  uint32_t best = 0;
  int32_t best_z = 0;
  float best_area = 0.0f, best_dist = 0.0f;
  for (uint32_t i = 0; i < ctx->last_reg_count; ++i) {
    const qv_ui_registration& r = ctx->last_regs[i];
    qv_layout_element_data d = qv_layout_element(ctx->layout, r.id);
    if (!d.found) continue;
    float dist = 0.0f;
    if (ctx->config.nearest_hit) {
      dist = distance_to(ctx, d, p, &r.pad);
      if (dist < 0.0f || dist > ctx->config.hit_radius) continue;
    } else if (!hit_data(ctx, d, p, &r.pad)) {
      continue;
    }
    float area = d.rect.width * d.rect.height;
    bool better = best == 0 || r.z > best_z;
    if (!better && r.z == best_z) {
      if (ctx->config.nearest_hit && dist != best_dist) better = dist < best_dist;
      else better = area <= best_area;
    }
    if (better) {
      best = r.id;
      best_z = r.z;
      best_area = area;
      best_dist = dist;
    }
  }
  return best;
}

qv_layout_vec2 to_layout(const qv_ui_context* ctx, float x, float y) {
  float sx = ctx->size.width / ctx->viewport.width, sy = ctx->size.height / ctx->viewport.height;
  return {(x - ctx->viewport.x) * sx, (y - ctx->viewport.y) * sy};
}

}  // namespace

qv_layout_vec2 qv_ui_to_element_space(const qv_ui_context* ctx, uint32_t element, qv_layout_vec2 p) {
  const qv_ui_transform* t = qv_ui_transform_at(ctx, element);
  float det = t->a * t->d - t->b * t->c;
  if (det == 0.0f) qv_ui_fatal("qv_ui_hit", "element transform has a zero determinant");
  float x = p.x - t->tx, y = p.y - t->ty;
  return {(t->d * x - t->c * y) / det, (-t->b * x + t->a * y) / det};
}

void qv_ui_convert_pointers(qv_ui_context* ctx) {
  if (ctx->pointers_converted) return;
  ctx->pointers_converted = true;
  float sx = ctx->size.width / ctx->viewport.width, sy = ctx->size.height / ctx->viewport.height;
  for (uint32_t i = 0; i < ctx->pointer_count; ++i) {
    qv_pointer* p = &ctx->pointers[i];
    *p = ctx->raw_pointers[i];
    qv_layout_vec2 at = to_layout(ctx, p->x, p->y);
    p->x = at.x;
    p->y = at.y;
    p->dx *= sx;
    p->dy *= sy;
    for (qv_pointer_button& b : p->buttons) {
      qv_layout_vec2 pr = to_layout(ctx, b.press_x, b.press_y), re = to_layout(ctx, b.release_x, b.release_y);
      b.press_x = pr.x, b.press_y = pr.y;
      b.release_x = re.x, b.release_y = re.y;
    }
  }
  const qv_pointer* p0 = &ctx->pointers[0];
  qv_layout_set_pointer(ctx->layout, {p0->x, p0->y}, p0->buttons[0].down);
  // What each pointer acts on, from where each of its events happened.
  for (uint32_t i = 0; i < QV_UI_MAX_POINTERS; ++i) {
    qv_ui_pointer_state* ps = &ctx->pstate[i];
    ps->hover = ps->press_target = 0;
    if (i >= ctx->pointer_count || !ctx->pointers[i].active) continue;
    const qv_pointer& p = ctx->pointers[i];
    ps->hover = resolve(ctx, {p.x, p.y});
    if (p.buttons[0].pressed) ps->press_target = resolve(ctx, {p.buttons[0].press_x, p.buttons[0].press_y});
  }
}

const qv_pointer* qv_ui_pointer(qv_ui_context* ctx, uint32_t i) {
  return i < ctx->pointer_count ? &ctx->pointers[i] : nullptr;
}
uint32_t qv_ui_pointer_count(const qv_ui_context* ctx) { return ctx->pointer_count; }
uint32_t qv_ui_hover_candidate(const qv_ui_context* ctx, uint32_t i) {
  return i < QV_UI_MAX_POINTERS ? ctx->pstate[i].hover : 0;
}

uint32_t qv_ui_target_at(const qv_ui_context* ctx, float x, float y) {
  if (ctx->frame == 0) return 0;
  return resolve(ctx, to_layout(ctx, x, y));
}

bool qv_ui_element_rect(const qv_ui_context* ctx, uint32_t id, qv_layout_rect* out) {
  qv_layout_element_data d = qv_layout_element(ctx->layout, id);
  if (!d.found) return false;
  if (out) *out = d.rect;
  return true;
}

// >>hit test
bool qv_ui_hit(qv_ui_context* ctx, uint32_t id, qv_layout_vec2 point, const qv_ui_hit_padding* padding) {
  qv_layout_element_data d = qv_layout_element(ctx->layout, id);
  return d.found && hit_data(ctx, d, point, padding);
}

// >>registration
void qv_ui_register(qv_ui_context* ctx, uint32_t id) {
  qv_ui_check_frame(ctx, "qv_ui_register");
  if (ctx->reg_count < ctx->config.max_elements) ctx->regs[ctx->reg_count++] = {id, qv_ui_current_z(ctx), {}};
}

// >>interaction
qv_ui_interaction qv_ui_interact_z(qv_ui_context* ctx, uint32_t id, const qv_ui_hit_padding* padding, int32_t z) {
  qv_ui_check_frame(ctx, "qv_ui_interact");
  if (ctx->reg_count < ctx->config.max_elements)
    ctx->regs[ctx->reg_count++] = {id, z, padding ? *padding : qv_ui_hit_padding{}};
  qv_ui_interaction in{};
  in.pointer_id = -1;
  qv_layout_element_data d = qv_layout_element(ctx->layout, id);
  if (!d.found) return in;
  qv_ui_convert_pointers(ctx);
  // Touch: anything within the hit radius of the element counts as on it.
  qv_ui_hit_padding touch;
  if (ctx->config.nearest_hit) {
    uint16_t r = (uint16_t)fminf(ctx->config.hit_radius, 65535.0f);
    touch = {r, r, r, r};
    if (padding) {
      touch.left = touch.left > padding->left ? touch.left : padding->left;
      touch.right = touch.right > padding->right ? touch.right : padding->right;
      touch.top = touch.top > padding->top ? touch.top : padding->top;
      touch.bottom = touch.bottom > padding->bottom ? touch.bottom : padding->bottom;
    }
    padding = &touch;
  }
  for (uint32_t p = 0; p < ctx->pointer_count; ++p) {
    const qv_pointer* ptr = &ctx->pointers[p];
    qv_ui_pointer_state* ps = &ctx->pstate[p];
    qv_layout_vec2 pos = {ptr->x, ptr->y};
    const qv_pointer_button& b = ptr->buttons[0];
    // A release clicks where it happened (a gone pointer: where it was last).
    qv_layout_vec2 up = b.released ? qv_layout_vec2{b.release_x, b.release_y} : pos;
    if (ps->capture == id) {
      ps->capture_frame = ctx->frame;
      in.hovered = hit_data(ctx, d, pos, padding);
      in.held = b.down;
      in.released = b.released || !ptr->active;
      in.clicked = in.released && hit_data(ctx, d, up, padding);
      in.press_pos = ps->press;
      in.pos = pos;
      in.drag = {pos.x - ps->press.x, pos.y - ps->press.y};
      in.pointer_id = ptr->id;
      if (in.released) ps->capture = 0;
      return in;
    }
    if (!ptr->active || ps->capture != 0) continue;
    bool hovered = ps->hover == id && hit_data(ctx, d, pos, padding);
    qv_layout_vec2 down = {b.press_x, b.press_y};
    bool pressed = b.pressed && ps->press_target == id && hit_data(ctx, d, down, padding);
    if (!hovered && !pressed) continue;
    in.hovered = hovered;
    in.pos = pos;
    in.pointer_id = ptr->id;
    if (ctx->config.nearest_hit) in.distance = fmaxf(0.0f, distance_to(ctx, d, pos, nullptr));
    if (pressed) {
      ps->capture = id;
      ps->capture_frame = ctx->frame;
      ps->press = down;
      in.pressed = true;
      in.held = b.down;
      in.press_pos = down;
      in.drag = {pos.x - down.x, pos.y - down.y};
      // Pressed and released within one frame (a tap) still clicks.
      if (b.released && !b.down) {
        in.released = true;
        in.clicked = hit_data(ctx, d, up, padding);
        ps->capture = 0;
      }
    }
    return in;
  }
  return in;
}

qv_ui_interaction qv_ui_interact(qv_ui_context* ctx, uint32_t id, const qv_ui_hit_padding* padding) {
  return qv_ui_interact_z(ctx, id, padding, qv_ui_current_z(ctx));
}

// Reports the state without registering the element or changing capture, and tests without
// padding. The pointer id may be set while hovered is false, as when a captured pointer has left
// the element.
qv_ui_interaction qv_ui_query(qv_ui_context* ctx, uint32_t id) {
  qv_ui_interaction in{};
  in.pointer_id = -1;
  qv_layout_element_data d = qv_layout_element(ctx->layout, id);
  if (!d.found) return in;
  qv_ui_convert_pointers(ctx);
  for (uint32_t p = 0; p < ctx->pointer_count; ++p) {
    const qv_pointer* ptr = &ctx->pointers[p];
    const qv_ui_pointer_state* ps = &ctx->pstate[p];
    if (ps->capture == id || (ptr->active && ps->hover == id && ps->capture == 0)) {
      in.hovered = hit_data(ctx, d, {ptr->x, ptr->y}, nullptr);
      in.held = ps->capture == id && ptr->buttons[0].down;
      in.pos = {ptr->x, ptr->y};
      in.pointer_id = ptr->id;
      break;
    }
  }
  return in;
}

// >>gestures
namespace {

// Kept per element id between frames; time is the element's own clock, summed from the frame dt.
struct GestureState {
  float time;
  float press_time;
  float last_press_time;
  float last_x, last_y;
  uint32_t last_frame;
  uint8_t had_press;
  uint8_t long_fired;
  uint8_t holding;
};

}  // namespace

// Needs the result of this frame's interaction, and should run once per frame for an id because
// each call advances the clock.
void qv_ui_apply_gestures(qv_ui_context* ctx, uint32_t id, const qv_ui_gesture_opts* opts, qv_ui_interaction* in) {
  GestureState* g = (GestureState*)qv_ui_state_get(ctx, qv_ui_state_key(id, 0x65C0E5A7u), sizeof(GestureState),
                                                   qv_ui_tag("evgs"));
  // Gesture data disappears when the element is not seen for a frame.
  if (g->last_frame + 1 < ctx->frame) memset(g, 0, sizeof(*g));
  g->last_frame = ctx->frame;
  g->time += ctx->dt;
  if (in->pressed) {
    if (opts->double_tap && g->had_press && g->time - g->last_press_time <= ctx->config.double_tap_interval) {
      float dx = in->press_pos.x - g->last_x, dy = in->press_pos.y - g->last_y;
      float r = ctx->config.double_tap_distance;
      // Comparing squares avoids a root: an offset of (6, 8) gives 100 and just passes for a
      // distance of 10.
      if (dx * dx + dy * dy <= r * r) in->double_tap = true;
    }
    g->had_press = 1;
    g->last_press_time = g->time;
    g->last_x = in->press_pos.x;
    g->last_y = in->press_pos.y;
    g->press_time = g->time;
    g->long_fired = 0;
    g->holding = 1;
    if (in->double_tap) g->had_press = 0;  // a third tap starts a new pair
  }
  // Only a new press sets holding, so sliding off and back does not resume the hold. The check for
  // a positive long_press also guards the division.
  if (opts->long_press > 0 && g->holding && in->held && in->hovered) {
    float progress = (g->time - g->press_time) / opts->long_press;
    in->long_press_progress = progress < 0 ? 0 : (progress > 1 ? 1 : progress);
    // long_fired limits the event to one frame per hold, while progress stays at 1.
    if (progress >= 1.0f && !g->long_fired) {
      g->long_fired = 1;
      in->long_press = true;
    }
  } else {
    // Released or left: the hold starts over.
    g->holding = 0;
    g->long_fired = 0;
    in->long_press_progress = 0;
  }
}
