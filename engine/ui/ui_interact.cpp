// Pointer interaction: registration, hover resolution, capture, clicks,
// hit tests through element transforms and clipping, and gestures.
#include <math.h>
#include <string.h>

#include "engine/ui/ui_internal.h"

// Turns raw pointer data into hover, press, drag, click and gesture results for UI elements known
// by id. Elements put their id and z into the registration list, from which qv_ui_resolve_hover
// picks one candidate per pointer; qv_ui_interact_z then confirms that candidate with a
// transformed hit test and records capture in pstate, which carries a press across frames.
// Pointers are scaled to layout units in place, so the pointers_converted flag keeps a second call
// from scaling them twice. Hover resolution reads the coordinates as they stand and needs the
// conversion done before it.
void qv_ui_convert_pointers(qv_ui_context* ctx) {
  if (ctx->pointers_converted) return;
  float sx = ctx->size.width / ctx->viewport.width, sy = ctx->size.height / ctx->viewport.height;
  for (uint32_t i = 0; i < ctx->pointer_count; ++i) {
    qv_pointer* p = &ctx->pointers[i];
    p->x = (p->x - ctx->viewport.x) * sx;
    p->y = (p->y - ctx->viewport.y) * sy;
    // Deltas are scaled but not shifted by the viewport origin, since they are differences. With a
    // layout 960 wide in a viewport 1920 wide starting at 20, x = 100 becomes 40 and dx = 10
    // becomes 5.
    p->dx *= sx;
    p->dy *= sy;
  }
  ctx->pointers_converted = true;
}

const qv_pointer* qv_ui_pointer(qv_ui_context* ctx, uint32_t i) {
  return i < ctx->pointer_count ? &ctx->pointers[i] : nullptr;
}
uint32_t qv_ui_pointer_count(const qv_ui_context* ctx) { return ctx->pointer_count; }
uint32_t qv_ui_hover_candidate(const qv_ui_context* ctx, uint32_t i) {
  return i < QV_UI_MAX_POINTERS ? ctx->pstate[i].hover : 0;
}

bool qv_ui_element_rect(const qv_ui_context* ctx, uint32_t id, qv_layout_rect* out) {
  qv_layout_element_data d = qv_layout_element(ctx->layout, id);
  if (!d.found) return false;
  if (out) *out = d.rect;
  return true;
}

// >>hit test
namespace {

bool inside(qv_layout_rect r, float x, float y) {
  return x >= r.x && y >= r.y && x <= r.x + r.width && y <= r.y + r.height;
}

bool hit_data(const qv_ui_context* ctx, const qv_layout_element_data& d, qv_layout_vec2 p,
              const qv_ui_hit_padding* pad) {
  const qv_ui_transform* t = qv_ui_transform_at(ctx, d.element);
  float det = t->a * t->d - t->b * t->c;
  if (det == 0.0f) qv_ui_fatal("qv_ui_hit", "element transform has a zero determinant");
  // Into the element's untransformed space.
  float x = p.x - t->tx, y = p.y - t->ty;
  // Applies the inverse of x' = a*x + c*y + tx, y' = b*x + d*y + ty. With a = d = 2, b = c = 0 and
  // tx = 10, ty = 0, the point (30, 20) maps back to (10, 10).
  float ux = (t->d * x - t->c * y) / det, uy = (-t->b * x + t->a * y) / det;
  // The clip is tested without padding, so padding can't make an element react outside its clipped
  // area.
  if (!inside(d.clip, ux, uy)) return false;
  qv_layout_rect r = d.rect;
  if (pad) r = {r.x - pad->left, r.y - pad->top, r.width + pad->left + pad->right, r.height + pad->top + pad->bottom};
  return inside(r, ux, uy);
}

}  // namespace

bool qv_ui_hit(qv_ui_context* ctx, uint32_t id, qv_layout_vec2 point, const qv_ui_hit_padding* padding) {
  qv_layout_element_data d = qv_layout_element(ctx->layout, id);
  return d.found && hit_data(ctx, d, point, padding);
}

// >>registration and hover
void qv_ui_register(qv_ui_context* ctx, uint32_t id) {
  qv_ui_check_frame(ctx, "qv_ui_register");
  // When the list is full, further ids are dropped and can't become hover candidates.
  if (ctx->reg_count < ctx->config.max_elements) ctx->regs[ctx->reg_count++] = {id, qv_ui_current_z(ctx)};
}

void qv_ui_resolve_hover(qv_ui_context* ctx) {
  for (uint32_t p = 0; p < QV_UI_MAX_POINTERS; ++p) {
    qv_ui_pointer_state* ps = &ctx->pstate[p];
    // Id 0 stands for no candidate, and slots without an active pointer are cleared too, so no
    // stale hover survives.
    ps->hover = 0;
    if (p >= ctx->pointer_count || !ctx->pointers[p].active) continue;
    float px = ctx->pointers[p].x, py = ctx->pointers[p].y;
    int32_t best_z = 0;
    float best_area = 0.0f, best_dist = 0.0f;
    for (uint32_t i = 0; i < ctx->reg_count; ++i) {
      const qv_ui_registration& r = ctx->regs[i];
      qv_layout_element_data d = qv_layout_element(ctx->layout, r.id);
      if (!d.found) continue;
      float dist = 0.0f;
      if (ctx->config.nearest_hit) {
        // Clamping gives the closest point of the rect, so the distance is 0 inside it. A rect
        // spanning x 10 to 30 with the pointer at x = 40 on the same row gives 10.
        float cx = fmaxf(d.rect.x, fminf(px, d.rect.x + d.rect.width));
        float cy = fmaxf(d.rect.y, fminf(py, d.rect.y + d.rect.height));
        dist = sqrtf((px - cx) * (px - cx) + (py - cy) * (py - cy));
        if (dist > ctx->config.hit_radius) continue;
      } else if (!inside(d.rect, px, py)) {
        continue;
      }
      float area = d.rect.width * d.rect.height;
      // Higher z wins first. At equal z the smaller area wins, so a 50x20 button beats the 200x100
      // panel around it; on equal areas the later registration wins.
      bool better = ps->hover == 0 || r.z > best_z ||
                    (r.z == best_z && (ctx->config.nearest_hit ? dist <= best_dist : area <= best_area));
      // Overlapping rects that both contain the pointer tie at distance 0, so area has to decide
      // here as well.
      if (ctx->config.nearest_hit && r.z == best_z && ps->hover && dist == best_dist) better = area <= best_area;
      if (better) {
        ps->hover = r.id;
        best_z = r.z;
        best_area = area;
        best_dist = dist;
      }
    }
  }
}

// >>interaction
qv_ui_interaction qv_ui_interact_z(qv_ui_context* ctx, uint32_t id, const qv_ui_hit_padding* padding, int32_t z) {
  qv_ui_check_frame(ctx, "qv_ui_interact");
  // Registering precedes the layout lookup, so an id without layout data yet still enters the
  // list.
  if (ctx->reg_count < ctx->config.max_elements) ctx->regs[ctx->reg_count++] = {id, z};
  qv_ui_interaction in{};
  in.pointer_id = -1;
  qv_layout_element_data d = qv_layout_element(ctx->layout, id);
  if (!d.found) return in;
  qv_ui_convert_pointers(ctx);
  // Touch: anything within the hit radius of the element counts as on it.
  qv_ui_hit_padding touch;
  if (ctx->config.nearest_hit) {
    // The cap keeps the cast within uint16_t; fractions are cut, so 12.5 becomes 12.
    uint16_t r = (uint16_t)fminf(ctx->config.hit_radius, 65535.0f);
    touch = {r, r, r, r};
    if (padding) {
      // Each side takes the larger value, not the sum: radius 12 with padding 20 on the left and 4
      // on the right gives 20 and 12.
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
    // A captured element keeps receiving the pointer even when it is off the element, which is
    // what lets a drag continue outside.
    if (ps->capture == id) {
      ps->capture_frame = ctx->frame;
      bool hit = hit_data(ctx, d, pos, padding);
      in.hovered = hit;
      in.held = b.down;
      // A pointer that turns inactive ends the press like a button release, and still clicks if
      // its last position hits.
      in.released = b.released || !ptr->active;
      in.clicked = in.released && hit;
      in.press_pos = ps->press;
      in.pos = pos;
      in.drag = {pos.x - ps->press.x, pos.y - ps->press.y};
      in.pointer_id = ptr->id;
      if (in.released) ps->capture = 0;
      return in;
    }
    // While one element holds the capture, others get no hover from that pointer.
    if (!ptr->active || ps->capture != 0 || ps->hover != id) continue;
    if (!hit_data(ctx, d, pos, padding)) continue;
    in.hovered = true;
    in.pos = pos;
    in.pointer_id = ptr->id;
    if (ctx->config.nearest_hit) {
      float cx = fmaxf(d.rect.x, fminf(pos.x, d.rect.x + d.rect.width));
      float cy = fmaxf(d.rect.y, fminf(pos.y, d.rect.y + d.rect.height));
      in.distance = sqrtf((pos.x - cx) * (pos.x - cx) + (pos.y - cy) * (pos.y - cy));
    }
    if (b.pressed) {
      ps->capture = id;
      ps->capture_frame = ctx->frame;
      ps->press = pos;
      in.pressed = true;
      in.held = b.down;
      in.press_pos = pos;
      // Pressed and released within one frame still clicks.
      if (b.released) {
        in.released = in.clicked = true;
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
