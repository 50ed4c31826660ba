// Positions, visible areas, render commands sorted by z, and the record of
// the finished layout that the next frame queries (element data, hover).
#include <math.h>
#include <string.h>

#include "engine/ui/layout/layout_internal.h"

uint32_t qv_layout_result_find(const qv_layout_context* ctx, uint32_t id);

namespace {

const qv_layout_rect kUnbounded = {-1e30f, -1e30f, 2e30f, 2e30f};

qv_layout_rect intersect(qv_layout_rect a, qv_layout_rect b) {
  float x0 = qv_maxf(a.x, b.x), y0 = qv_maxf(a.y, b.y);
  float x1 = qv_minf(a.x + a.width, b.x + b.width), y1 = qv_minf(a.y + a.height, b.y + b.height);
  return {x0, y0, qv_maxf(0.0f, x1 - x0), qv_maxf(0.0f, y1 - y0)};
}

bool is_clipping(const qv_layout_elem* e) { return (e->flags & (QV_LAYOUT_ELEM_CLIP_X | QV_LAYOUT_ELEM_CLIP_Y)) != 0; }

// The area an element leaves visible to its children.
qv_layout_rect child_area(const qv_layout_elem* p, qv_layout_rect clip) {
  if (!is_clipping(p)) return clip;
  qv_layout_rect own = kUnbounded;
  if (p->flags & QV_LAYOUT_ELEM_CLIP_X) {
    own.x = p->box.x;
    own.width = p->box.width;
  }
  if (p->flags & QV_LAYOUT_ELEM_CLIP_Y) {
    own.y = p->box.y;
    own.height = p->box.height;
  }
  return intersect(clip, own);
}

float align_offset(uint8_t align, float extra) {
  if (extra <= 0.0f) return 0.0f;
  return align == QV_LAYOUT_ALIGN_CENTER ? extra * 0.5f : (align == QV_LAYOUT_ALIGN_END ? extra : 0.0f);
}

void place_children(qv_layout_context* ctx, const qv_layout_elem* e) {
  const qv_layout_elem& l = *e;
  float x = e->box.x + (float)l.padding.left, y = e->box.y + (float)l.padding.top;
  if (is_clipping(e)) {
    const qv_layout_paint* p = &ctx->paints[e->paint];  // a clipping element always has one
    x += p->child_offset.x;
    y += p->child_offset.y;
  }
  float inner_w = e->box.width - (float)l.padding.left - (float)l.padding.right;
  float inner_h = e->box.height - (float)l.padding.top - (float)l.padding.bottom;
  const uint32_t* kids = &ctx->children[e->first_child];
  bool ltr = l.direction != QV_LAYOUT_TOP_TO_BOTTOM;
  float content = (float)l.child_gap * (float)(e->child_count ? e->child_count - 1 : 0);
  for (uint32_t k = 0; k < e->child_count; ++k) {
    const qv_layout_elem* c = &ctx->elems[kids[k]];
    content += ltr ? c->dims.width : c->dims.height;
  }
  float cursor = ltr ? x + align_offset(l.align_x, inner_w - content) : y + align_offset(l.align_y, inner_h - content);
  for (uint32_t k = 0; k < e->child_count; ++k) {
    qv_layout_elem* c = &ctx->elems[kids[k]];
    c->box.width = c->dims.width;
    c->box.height = c->dims.height;
    if (ltr) {
      c->box.x = cursor;
      c->box.y = y + align_offset(l.align_y, inner_h - c->dims.height);
      cursor += c->dims.width + (float)l.child_gap;
    } else {
      c->box.y = cursor;
      c->box.x = x + align_offset(l.align_x, inner_w - c->dims.width);
      cursor += c->dims.height + (float)l.child_gap;
    }
    c->flags |= QV_LAYOUT_ELEM_POSITIONED;
  }
}

bool place_floating(qv_layout_context* ctx, qv_layout_elem* e) {
  const qv_layout_root* r = &ctx->roots[e->root];
  const qv_layout_floating& f = r->floating;
  qv_layout_rect target = {0.0f, 0.0f, ctx->dimensions.width, ctx->dimensions.height};
  bool ready = true;
  if (r->target != QV_LAYOUT_NONE) {
    target = ctx->elems[r->target].box;
    ready = (ctx->elems[r->target].flags & QV_LAYOUT_ELEM_POSITIONED) != 0;
  }
  float px = (float)(f.parent_point / 3) * 0.5f, py = (float)(f.parent_point % 3) * 0.5f;
  float ex = (float)(f.element_point / 3) * 0.5f, ey = (float)(f.element_point % 3) * 0.5f;
  e->box.width = e->dims.width;
  e->box.height = e->dims.height;
  e->box.x = target.x + target.width * px - e->dims.width * ex + f.offset.x;
  e->box.y = target.y + target.height * py - e->dims.height * ey + f.offset.y;
  e->flags |= QV_LAYOUT_ELEM_POSITIONED;
  return ready;
}

bool position_once(qv_layout_context* ctx) {
  bool complete = true;
  qv_layout_elem* root = &ctx->elems[0];
  root->box = {0.0f, 0.0f, root->dims.width, root->dims.height};
  root->flags |= QV_LAYOUT_ELEM_POSITIONED;
  for (uint32_t i = 0; i < ctx->elem_count; ++i) {
    qv_layout_elem* e = &ctx->elems[i];
    // Heights settle top-down here too: the element's own is final by now.
    qv_layout_distribute_element(ctx, i, 1);
    if (i != 0 && e->root != QV_LAYOUT_NONE && !place_floating(ctx, e)) complete = false;
    qv_layout_area* area = &ctx->areas[i];
    area->clip = e->clip_elem != QV_LAYOUT_NONE ? ctx->areas[e->clip_elem].child_clip : kUnbounded;
    area->child_clip = child_area(e, area->clip);
    if (e->child_count) place_children(ctx, e);
  }
  return complete;
}

// >>commands
struct emitter {
  qv_layout_context* ctx;
  bool reported;
};

bool offscreen(const qv_layout_context* ctx, qv_layout_rect r) {
  return r.x > ctx->dimensions.width || r.y > ctx->dimensions.height || r.x + r.width < 0.0f ||
         r.y + r.height < 0.0f;
}

qv_layout_command* push(emitter* em, uint8_t type, uint32_t index, qv_layout_rect rect, int16_t z) {
  qv_layout_context* ctx = em->ctx;
  if (type != QV_LAYOUT_CMD_SCISSOR_START && type != QV_LAYOUT_CMD_SCISSOR_END && ctx->culling &&
      offscreen(ctx, rect))
    return nullptr;
  if (ctx->command_count >= ctx->max_commands) {
    if (!em->reported) qv_layout_report(ctx, QV_LAYOUT_ERROR_ARENA_FULL, "more render commands than the layout holds");
    em->reported = true;
    return nullptr;
  }
  const qv_layout_elem* e = &ctx->elems[index];
  qv_layout_command* c = &ctx->commands[ctx->command_count++];
  c->rect = rect;
  c->id = e->id;
  c->element = index;
  c->z_index = z;
  c->type = type;
  c->color = {0.0f, 0.0f, 0.0f, 0.0f};
  c->radius = e->paint != QV_LAYOUT_NONE ? ctx->paints[e->paint].radius : qv_layout_corner_radius{};
  c->border_left = c->border_right = c->border_top = c->border_bottom = 0;
  c->text = {nullptr, 0};
  c->text_config = nullptr;
  c->payload = nullptr;
  c->user_data = ctx->user_data[index];
  return c;
}

void emit_open(emitter* em, uint32_t index, int16_t z) {
  qv_layout_context* ctx = em->ctx;
  const qv_layout_elem* e = &ctx->elems[index];
  qv_layout_command* c = nullptr;
  if (e->text != QV_LAYOUT_NONE) {
    const qv_layout_text_rec* t = &ctx->texts[e->text];
    for (uint32_t j = 0; j < t->line_count; ++j) {
      const qv_layout_line* line = &ctx->lines[t->first_line + j];
      if (line->text.length <= 0) continue;
      float x = e->box.x + align_offset(t->config.align, e->box.width - line->width);
      float y = e->box.y + (float)j * t->line_height + (t->line_height - t->measured_height) * 0.5f;
      c = push(em, QV_LAYOUT_CMD_TEXT, index, {x, y, line->width, t->measured_height}, z);
      if (!c) continue;
      c->text = line->text;
      c->text_config = &t->config;
      c->color = t->config.color;
      c->radius = {};
    }
    return;
  }
  if (e->paint == QV_LAYOUT_NONE) return;  // neither paints nor clips
  const qv_layout_paint& d = ctx->paints[e->paint];
  if (d.image) {
    if ((c = push(em, QV_LAYOUT_CMD_IMAGE, index, e->box, z))) c->payload = d.image;
  } else if (d.custom) {
    if ((c = push(em, QV_LAYOUT_CMD_CUSTOM, index, e->box, z))) c->payload = d.custom;
  } else if (d.background.a > 0.0f) {
    c = push(em, QV_LAYOUT_CMD_RECTANGLE, index, e->box, z);
  }
  if (c) c->color = d.background;
  if (is_clipping(e)) push(em, QV_LAYOUT_CMD_SCISSOR_START, index, ctx->areas[index].child_clip, z);
}

void emit_close(emitter* em, uint32_t index, int16_t z) {
  qv_layout_context* ctx = em->ctx;
  const qv_layout_elem* e = &ctx->elems[index];
  if (e->paint == QV_LAYOUT_NONE) return;
  const qv_layout_border& b = ctx->paints[e->paint].border;
  if (b.left || b.right || b.top || b.bottom) {
    qv_layout_command* c = push(em, QV_LAYOUT_CMD_BORDER, index, e->box, z);
    if (c) {
      c->color = b.color;
      c->border_left = b.left;
      c->border_right = b.right;
      c->border_top = b.top;
      c->border_bottom = b.bottom;
    }
  }
  if (b.between_children && e->child_count > 1) {
    const uint32_t* kids = &ctx->children[e->first_child];
    bool ltr = e->direction != QV_LAYOUT_TOP_TO_BOTTOM;
    float w = (float)b.between_children;
    for (uint32_t k = 1; k < e->child_count; ++k) {
      const qv_layout_rect& prev = ctx->elems[kids[k - 1]].box;
      const qv_layout_rect& next = ctx->elems[kids[k]].box;
      qv_layout_rect r;
      if (ltr) {
        float mid = (prev.x + prev.width + next.x) * 0.5f;
        r = {mid - w * 0.5f, e->box.y, w, e->box.height};
      } else {
        float mid = (prev.y + prev.height + next.y) * 0.5f;
        r = {e->box.x, mid - w * 0.5f, e->box.width, w};
      }
      qv_layout_command* c = push(em, QV_LAYOUT_CMD_RECTANGLE, index, r, z);
      if (c) {
        c->color = b.color;
        c->radius = {};
      }
    }
  }
  if (is_clipping(e)) push(em, QV_LAYOUT_CMD_SCISSOR_END, index, ctx->areas[index].child_clip, z);
}

uint32_t parent_id_of(const qv_layout_context* ctx, const qv_layout_elem* e) {
  for (uint32_t p = e->parent; p != QV_LAYOUT_NONE; p = ctx->elems[p].parent) {
    if (ctx->elems[p].id) return ctx->elems[p].id;
  }
  return 0;
}

// `parent_id`: the id of the nearest identified ancestor.
void record_result(qv_layout_context* ctx, uint32_t index, int16_t z, uint32_t parent_id) {
  const qv_layout_elem* e = &ctx->elems[index];
  ctx->result_order[ctx->result_count++] = index;
  qv_layout_result* out = &ctx->results[index];
  const qv_layout_area* area = &ctx->areas[index];
  out->id = e->id;
  out->element = index;
  out->rect = e->box;
  out->clip = area->clip;
  out->content = area->content;
  out->clip_parent = e->clip_elem != QV_LAYOUT_NONE ? ctx->elems[e->clip_elem].id : 0;
  out->parent_id = parent_id;
  out->z_index = z;
}

void emit_tree(emitter* em, const qv_layout_root* root) {
  qv_layout_context* ctx = em->ctx;
  const qv_layout_elem* top = &ctx->elems[root->element];
  int16_t z = root->z_index;
  qv_layout_result_tree* tree = &ctx->trees[ctx->tree_count++];
  tree->first = ctx->result_count;
  tree->pointer_mode = root->pointer_mode;
  bool scissor = root->element != 0 && top->clip_elem != QV_LAYOUT_NONE;
  const qv_layout_rect top_clip = ctx->areas[root->element].clip;
  if (scissor) push(em, QV_LAYOUT_CMD_SCISSOR_START, root->element, top_clip, z);
  // Depth-first: each stack entry is (element, next child).
  uint32_t* stack = ctx->dfs_stack;
  uint32_t depth = 0;
  stack[0] = root->element;
  stack[1] = 0;
  depth = 1;
  // A tree's top element may float over an element of another tree: its
  // ancestors are looked up; inside the tree the walk knows them.
  record_result(ctx, root->element, z, parent_id_of(ctx, top));
  emit_open(em, root->element, z);
  while (depth) {
    uint32_t index = stack[(depth - 1) * 2];
    uint32_t& next = stack[(depth - 1) * 2 + 1];
    const qv_layout_elem* e = &ctx->elems[index];
    if (next < e->child_count) {
      uint32_t child = ctx->children[e->first_child + next++];
      record_result(ctx, child, z, e->id ? e->id : ctx->results[index].parent_id);
      emit_open(em, child, z);
      stack[depth * 2] = child;
      stack[depth * 2 + 1] = 0;
      ++depth;
    } else {
      emit_close(em, index, z);
      --depth;
    }
  }
  if (scissor) push(em, QV_LAYOUT_CMD_SCISSOR_END, root->element, top_clip, z);
  tree->count = ctx->result_count - tree->first;
}

}  // namespace

void qv_layout_position_tree(qv_layout_context* ctx) {
  // Every element starts unpositioned (flags are set at declaration).
  // A floating element attached to one declared after it needs a second pass.
  if (!position_once(ctx)) position_once(ctx);
}

void qv_layout_emit(qv_layout_context* ctx) {
  // Trees in z order, declaration order among equals (insertion sort: the
  // number of floating trees is small).
  uint32_t* order = ctx->child_stack;  // free after the declaration
  uint32_t n = ctx->root_count;
  for (uint32_t i = 0; i < n; ++i) {
    uint32_t k = i;
    while (k > 0 && ctx->roots[order[k - 1]].z_index > ctx->roots[i].z_index) {
      order[k] = order[k - 1];
      --k;
    }
    order[k] = i;
  }
  ctx->result_frame = ctx->frame;
  ctx->result_count = 0;
  ctx->tree_count = 0;
  emitter em{ctx, false};
  for (uint32_t i = 0; i < n; ++i) emit_tree(&em, &ctx->roots[order[i]]);
}

// >>queries
qv_layout_element_data qv_layout_element(const qv_layout_context* ctx, uint32_t id) {
  qv_layout_element_data d{};
  uint32_t r = qv_layout_result_find(ctx, id);
  if (r == QV_LAYOUT_NONE) return d;
  const qv_layout_result* res = &ctx->results[r];
  d.rect = res->rect;
  d.content = res->content;
  d.clip = res->clip;
  d.clip_parent = res->clip_parent;
  d.parent_id = res->parent_id;
  d.element = res->element;
  d.z_index = res->z_index;
  d.found = true;
  return d;
}

namespace {
bool contains(qv_layout_rect r, qv_layout_vec2 p) {
  return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.width && p.y <= r.y + r.height;
}
}  // namespace

void qv_layout_set_pointer(qv_layout_context* ctx, qv_layout_vec2 position, bool down) {
  ctx->pointer = position;
  ctx->pointer_down = down;
  ctx->hovered_count = 0;
  for (uint32_t t = ctx->tree_count; t-- > 0;) {
    const qv_layout_result_tree* tree = &ctx->trees[t];
    bool hit = false;
    for (uint32_t i = tree->first; i < tree->first + tree->count; ++i) {
      const qv_layout_result* r = &ctx->results[ctx->result_order[i]];
      if (!contains(r->rect, position) || !contains(r->clip, position)) continue;
      hit = true;
      if (r->id) ctx->hovered[ctx->hovered_count++] = r->id;
    }
    if (hit && tree->pointer_mode == QV_LAYOUT_POINTER_CAPTURE) break;
  }
}

bool qv_layout_pointer_over(const qv_layout_context* ctx, uint32_t id) {
  for (uint32_t i = 0; i < ctx->hovered_count; ++i) {
    if (ctx->hovered[i] == id) return true;
  }
  return false;
}

uint32_t qv_layout_pointer_over_ids(const qv_layout_context* ctx, const uint32_t** ids) {
  if (ids) *ids = ctx->hovered;
  return ctx->hovered_count;
}

bool qv_layout_hovered(const qv_layout_context* ctx) {
  uint32_t id = qv_layout_open_id(ctx);
  return id != 0 && qv_layout_pointer_over(ctx, id);
}

uint32_t qv_layout_result_count(const qv_layout_context* ctx) { return ctx->result_frame ? ctx->elem_count : 0; }

qv_layout_element_info qv_layout_element_at(const qv_layout_context* ctx, uint32_t index) {
  const qv_layout_elem* e = &ctx->elems[index];
  return {e->id, e->parent, e->box, ctx->user_data[index], e->root != QV_LAYOUT_NONE};
}
