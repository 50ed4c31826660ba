// Kinetic scroll containers: drag with rubber band, release with friction,
// wheel steps, smoothing, spring-back and scroll bars.
#include <math.h>
#include <string.h>

#include "engine/ui/ui_internal.h"

// qv_ui_state_get stops on a size above QV_UI_STATE_BYTES, so a growing struct has to be checked
// against that limit.
static_assert(sizeof(qv_ui_scroll_state) == 52, "scroll state is 52 bytes");

// Zero-initialised first, so horizontal scrolling stays off unless the caller turns it on.
qv_ui_scroll_opts qv_ui_scroll_defaults(void) {
  qv_ui_scroll_opts o{};
  o.vertical = true;
  o.friction = 0.92f;
  o.smoothing = 18.0f;
  o.rubber_band = 0.55f;
  o.spring_back = 12.0f;
  o.wheel_step = 40.0f;
  o.bar_thickness = 12.0f;
  o.bar_min_thumb = 24.0f;
  o.bar_margin = 6.0f;
  o.bar_hover_scale = 1.2f;
  return o;
}

namespace {

// Begin and qv_ui_scroll_to must use the same tag, because either may create the entry and
// qv_ui_state_get stops on a mismatch.
const uint32_t kTag = qv_ui_tag("scrl");
const float kDragThreshold = 6.0f;

// Overscroll o past an end of a view of length L, with resistance c.
float rubber(float o, float c, float length) {
  // The result grows ever more slowly and stays below the view length. With c 0.55 and length 400,
  // pulling 100 past the end shows 55 * 400 / 455, about 48.
  if (o <= 0.0f || length <= 0.0f) return 0.0f;
  return c * o * length / (c * o + length);
}

// Inside 0 ... max the raw offset passes unchanged; only the part beyond an end is damped. With
// max 300, raw 400 and a view of 400 at c 0.55, the result is about 348.
float banded(float raw, float max, float c, float length) {
  if (raw < 0.0f) return -rubber(-raw, c, length);
  if (raw > max) return max + rubber(raw - max, c, length);
  return raw;
}

// Points into the stored scroll state, so one routine can move either axis in place. offset is
// what is shown, target is where it is heading, and max is the largest offset in range.
struct Axis {
  float* offset;
  float* target;
  float* velocity;
  float* drag_start;
  float max;
  float view;
};

// Moves the target by the velocity, then lets the shown offset follow. Because the decay is a
// power of dt, it doesn't depend on the frame rate: friction 0.92 over 1/30 s gives 0.92 squared,
// about 0.846.
void free_motion(const qv_ui_scroll_opts& o, Axis a, float dt) {
  // Momentum: the velocity decays by the friction factor per 1/60 s.
  *a.target += *a.velocity * dt;
  *a.velocity *= powf(o.friction, dt * 60.0f);
  // Decay by a factor alone would leave a tiny drift, so anything under 1 unit per second counts
  // as stopped.
  if (fabsf(*a.velocity) < 1.0f) *a.velocity = 0.0f;
  float clamped = fminf(fmaxf(*a.target, 0.0f), a.max);
  // Past an end, momentum is dropped and a spring pulls the target back. From -50 with spring_back
  // 12 at 1/60 s the factor is 0.2, so the next target is -40.
  if (clamped != *a.target) {
    *a.velocity = 0.0f;
    *a.target += (clamped - *a.target) * fminf(1.0f, o.spring_back * dt);
    if (fabsf(clamped - *a.target) < 0.01f) *a.target = clamped;
    // Out of range the displayed offset follows the spring directly.
    *a.offset = *a.target;
    return;
  }
  *a.offset += (*a.target - *a.offset) * fminf(1.0f, o.smoothing * dt);
  if (fabsf(*a.target - *a.offset) < 0.01f) *a.offset = *a.target;
}

}  // namespace

void qv_ui_scroll_begin(qv_ui_context* ctx, const qv_ui_user_data* user_data, uint32_t id, const qv_ui_style* style,
                        const qv_ui_scroll_opts* opts_in, const qv_ui_style* bar_style) {
  qv_ui_check_frame(ctx, "qv_ui_scroll_begin");
  static const qv_ui_style kEmpty{};
  if (!style) style = &kEmpty;
  qv_ui_check_style(style, "qv_ui_scroll_begin");
  qv_ui_scroll_opts o = opts_in ? *opts_in : qv_ui_scroll_defaults();
  if (!(o.friction > 0.0f && o.friction <= 1.0f)) qv_ui_fatal("qv_ui_scroll_begin", "friction must be in (0, 1]");
  if (!user_data) user_data = qv_ui_default_user_data(QV_UI_KIND_SCROLL);
  if (ctx->scroll_depth >= QV_UI_OPEN_STACK) qv_ui_fatal("qv_ui_scroll_begin", "scroll containers nested too deep");
  if (ctx->scroll_count >= QV_UI_MAX_SCROLLS) {
    // Past the per-frame limit: laid out, but not scrolling.
    ctx->scroll_open[ctx->scroll_depth++] = 0xFFFFFFFFu;
    qv_ui_open_layout(ctx, id, style, user_data, nullptr, style->background, style->radius, nullptr);
    return;
  }
  uint32_t index = ctx->scroll_count++;
  qv_ui_scroll_entry* entry = &ctx->scrolls[index];
  entry->id = id;
  entry->depth = ctx->scroll_depth;
  entry->opts = o;
  entry->has_bar_style = bar_style != nullptr;
  if (bar_style) entry->bar_style = *bar_style;
  entry->active = true;
  ctx->scroll_open[ctx->scroll_depth++] = index;

  qv_ui_scroll_state* s = (qv_ui_scroll_state*)qv_ui_state_get(ctx, id, sizeof(qv_ui_scroll_state), kTag);
  qv_layout_element_data d = qv_layout_element(ctx->layout, id);
  qv_ui_register(ctx, id);
  if (d.found) {
    s->content_w = d.content.width;
    s->content_h = d.content.height;
    qv_ui_convert_pointers(ctx);
    float dt = ctx->dt;
    Axis ax = {&s->offset_x, &s->target_x, &s->velocity_x, &s->drag_start_x,
               fmaxf(0.0f, d.content.width - d.rect.width), d.rect.width};
    Axis ay = {&s->offset_y, &s->target_y, &s->velocity_y, &s->drag_start_y,
               fmaxf(0.0f, d.content.height - d.rect.height), d.rect.height};
    // Pointer: a press inside starts a pending drag that takes over from the
    // pressed child once the pointer has moved far enough.
    if (s->dragging == 0) {
      for (uint32_t p = 0; p < ctx->pointer_count; ++p) {
        const qv_pointer* ptr = &ctx->pointers[p];
        // A press counts where it happened; the wheel where the pointer is.
        const qv_pointer_button& b = ptr->buttons[0];
        float px = b.pressed ? b.press_x : ptr->x, py = b.pressed ? b.press_y : ptr->y;
        bool in_view = px >= d.clip.x && py >= d.clip.y && px >= d.rect.x && py >= d.rect.y &&
                       px <= d.rect.x + d.rect.width && py <= d.rect.y + d.rect.height;
        // Hovering this container or something inside it (the layout's pointer
        // state covers the primary pointer; other pointers need the container itself).
        bool over = p == 0 ? qv_layout_pointer_over(ctx->layout, id) : ctx->pstate[p].hover == id;
        if (ptr->active && ptr->buttons[0].pressed && in_view && over) {
          s->dragging = 1;
          s->drag_pointer = (int8_t)p;
          s->press_x = px;
          s->press_y = py;
          s->drag_start_x = s->offset_x;
          s->drag_start_y = s->offset_y;
          s->velocity_x = s->velocity_y = 0.0f;
          break;
        }
        if (ptr->active && in_view && over && (ptr->scroll_x != 0.0f || ptr->scroll_y != 0.0f)) {
          if (o.horizontal) s->target_x = fminf(fmaxf(s->target_x + o.wheel_step * ptr->scroll_x, 0.0f), ax.max);
          if (o.vertical) s->target_y = fminf(fmaxf(s->target_y + o.wheel_step * ptr->scroll_y, 0.0f), ay.max);
        }
      }
    }
    if (s->dragging) {
      uint32_t p = (uint32_t)s->drag_pointer;
      const qv_pointer* ptr = p < ctx->pointer_count ? &ctx->pointers[p] : nullptr;
      bool held = ptr && ptr->active && ptr->buttons[0].down;
      float dx = ptr ? ptr->x - s->press_x : 0.0f, dy = ptr ? ptr->y - s->press_y : 0.0f;
      if (s->dragging == 1 && held) {
        float along = (o.horizontal ? dx * dx : 0.0f) + (o.vertical ? dy * dy : 0.0f);
        if (along > kDragThreshold * kDragThreshold) {
          s->dragging = 2;
          // The drag takes the pointer: the pressed child sees no click.
          ctx->pstate[p].capture = id;
          ctx->pstate[p].capture_frame = ctx->frame;
        }
      }
      if (s->dragging == 2) ctx->pstate[p].capture_frame = ctx->frame;
      if (s->dragging == 2 && held) {
        float step_x = ptr->dx, step_y = ptr->dy;
        if (o.horizontal) {
          float raw = s->drag_start_x - dx;
          s->target_x = s->offset_x = banded(raw, ax.max, o.rubber_band, ax.view);
          if (dt > 0) s->velocity_x = -step_x / dt;
        }
        if (o.vertical) {
          float raw = s->drag_start_y - dy;
          s->target_y = s->offset_y = banded(raw, ay.max, o.rubber_band, ay.view);
          if (dt > 0) s->velocity_y = -step_y / dt;
        }
      } else if (!held) {
        if (s->dragging == 2 && ctx->pstate[p].capture == id) ctx->pstate[p].capture = 0;
        s->dragging = 0;
        s->drag_pointer = -1;
      }
    }
    if (s->dragging != 2) {
      if (o.horizontal) free_motion(o, ax, dt);
      if (o.vertical) free_motion(o, ay, dt);
    }
  }
  if (!o.horizontal) s->offset_x = s->target_x = s->velocity_x = 0.0f;
  if (!o.vertical) s->offset_y = s->target_y = s->velocity_y = 0.0f;
  qv_layout_clip clip = {o.horizontal, o.vertical, {-s->offset_x, -s->offset_y}};
  if (!o.horizontal && !o.vertical) clip.vertical = true;
  qv_ui_open_layout(ctx, id, style, user_data, &clip, style->background, style->radius, nullptr);
}

namespace {

// Runs while the container is still open, so the thumb becomes its child and can attach to it as
// parent.
void scroll_bar(qv_ui_context* ctx, const qv_ui_scroll_entry* e, const qv_ui_scroll_state* s, bool vertical) {
  qv_layout_element_data d = qv_layout_element(ctx->layout, e->id);
  if (!d.found) return;
  float view = vertical ? d.rect.height : d.rect.width;
  float content = vertical ? s->content_h : s->content_w;
  // Half a unit of slack avoids a bar caused by rounding, and leaves max above zero for the
  // division below.
  if (content <= view + 0.5f || view <= 0.0f) return;
  const qv_ui_scroll_opts& o = e->opts;
  // Adding 0 or 1 gives the two bars of one container different ids.
  uint32_t thumb_id = qv_ui_state_key(e->id, 0x510D7E00u) + (vertical ? 0u : 1u);
  float track = view - 2.0f * o.bar_margin;
  // The thumb takes the visible share of the track. View 400, content 1000 and margin 6 give a
  // track of 388 and a thumb of about 155. The minimum keeps it from shrinking too far in long
  // content, and the track caps it in small views.
  float thumb = fmaxf(o.bar_min_thumb, track * view / content);
  if (thumb > track) thumb = track;
  float max = content - view;
  float offset = vertical ? s->offset_y : s->offset_x;
  // Clamped so that the thumb stops at the end of its track while the content is overscrolled.
  float frac = fminf(fmaxf(offset / max, 0.0f), 1.0f);
  qv_ui_interaction hov = qv_ui_query(ctx, thumb_id);
  float thick = o.bar_thickness * (hov.hovered ? o.bar_hover_scale : 1.0f);
  qv_ui_style st = e->has_bar_style ? e->bar_style : qv_ui_style{};
  if (!e->has_bar_style) {
    st.background = {0.15f, 0.13f, 0.11f, 0.45f};
    st.radius = thick * 0.5f;
  }
  st.sizing.width = qv_layout_fixed(vertical ? thick : thumb);
  st.sizing.height = qv_layout_fixed(vertical ? thumb : thick);
  st.floating = {};
  st.floating.attach_to = QV_LAYOUT_FLOAT_PARENT;
  st.floating.z_index = (int16_t)qv_ui_current_z(ctx);
  if (vertical) {
    st.floating.element_point = st.floating.parent_point = QV_LAYOUT_ATTACH_RIGHT_TOP;
    // The thumb can travel track - thumb. With 388, 155 and frac 0.5 it sits at 6 + 116.5 = 122.5.
    // The negative x moves it inward from the right edge.
    st.floating.offset = {-o.bar_margin, o.bar_margin + frac * (track - thumb)};
  } else {
    st.floating.element_point = st.floating.parent_point = QV_LAYOUT_ATTACH_LEFT_BOTTOM;
    st.floating.offset = {o.bar_margin + frac * (track - thumb), -o.bar_margin};
  }
  qv_ui_register(ctx, thumb_id);
  qv_ui_open_layout(ctx, thumb_id, &st, qv_ui_default_user_data(QV_UI_KIND_SCROLLBAR), nullptr, st.background,
                    st.radius, nullptr);
  qv_layout_close(ctx->layout);
  qv_ui_pop_z(ctx);
}

}  // namespace

// The bars have to be added before the container's layout element closes, or they would not be its
// children.
void qv_ui_scroll_end(qv_ui_context* ctx) {
  qv_ui_check_frame(ctx, "qv_ui_scroll_end");
  if (ctx->scroll_depth == 0) qv_ui_fatal("qv_ui_scroll_end", "no scroll container is open");
  uint32_t index = ctx->scroll_open[--ctx->scroll_depth];
  if (index != 0xFFFFFFFFu) {
    const qv_ui_scroll_entry* e = &ctx->scrolls[index];
    const qv_ui_scroll_state* s = (const qv_ui_scroll_state*)qv_ui_state_find(ctx, e->id);
    if (s && e->opts.vertical) scroll_bar(ctx, e, s, true);
    if (s && e->opts.horizontal) scroll_bar(ctx, e, s, false);
  }
  qv_layout_close(ctx->layout);
  qv_ui_pop_z(ctx);
}

// Changes the target only, so the view glides there over the next frames. The range isn't known
// here; begin springs an excessive target back. May be called before the container first appears,
// since the entry is created on demand.
void qv_ui_scroll_to(qv_ui_context* ctx, uint32_t id, float x, float y) {
  if (!isfinite(x) || !isfinite(y)) qv_ui_fatal("qv_ui_scroll_to", "offsets must be finite");
  qv_ui_scroll_state* s = (qv_ui_scroll_state*)qv_ui_state_get(ctx, id, sizeof(qv_ui_scroll_state), kTag);
  s->target_x = x;
  s->target_y = y;
  s->velocity_x = s->velocity_y = 0.0f;
}

// Returns null until the container has state. The lookup compares no tag, so pass only ids of
// scroll containers.
const qv_ui_scroll_state* qv_ui_scroll_get(qv_ui_context* ctx, uint32_t id) {
  return (const qv_ui_scroll_state*)qv_ui_state_find(ctx, id);
}
