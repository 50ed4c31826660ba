// Positions, visible areas, render commands sorted by z, and the record of
// the finished layout that the next frame queries (element data, hover).
#include <math.h>
#include <string.h>

#include "engine/ui/layout/layout_internal.h"

// Turns sized elements into screen positions, visible areas and drawing commands, and keeps a
// record of the layout for later queries. Positioning walks elements in declaration order, so a
// parent's box, final height and clip exist before its children need them. Emission then sorts the
// trees by z and walks each one depth-first, writing commands and, along the same walk, the
// results with their drawing order. The element lookup and the pointer hit test read those
// results, so they answer for the last emitted layout. Widths must be settled before positioning,
// and positioning must finish before emission.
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
qv_layout_rect child_area(const qv_layout_elem* p, const qv_layout_rect& box, qv_layout_rect clip) {
  qv_layout_rect own = kUnbounded;
  if (p->flags & QV_LAYOUT_ELEM_CLIP_X) {
    own.x = box.x;
    own.width = box.width;
  }
  if (p->flags & QV_LAYOUT_ELEM_CLIP_Y) {
    own.y = box.y;
    own.height = box.height;
  }
  return intersect(clip, own);
}

float align_offset(uint8_t align, float extra) {
  // Overflowing content is pinned to the start edge whatever the alignment, rather than sticking
  // out before it. With 40 to spare, center shifts by 20 and end by 40.
  if (extra <= 0.0f) return 0.0f;
  return align == QV_LAYOUT_ALIGN_CENTER ? extra * 0.5f : (align == QV_LAYOUT_ALIGN_END ? extra : 0.0f);
}

void place_children(qv_layout_context* ctx, const qv_layout_elem* e, const qv_layout_rect& box) {
  const qv_layout_elem& l = *e;
  float x = box.x + (float)l.padding.left, y = box.y + (float)l.padding.top;
  if (is_clipping(e)) {
    const qv_layout_paint* p = &ctx->paints[e->paint];  // a clipping element always has one
    x += p->child_offset.x;
    y += p->child_offset.y;
  }
  float inner_w = box.width - (float)l.padding.left - (float)l.padding.right;
  float inner_h = box.height - (float)l.padding.top - (float)l.padding.bottom;
  const uint32_t* kids = &ctx->children[e->first_child];
  bool ltr = l.direction != QV_LAYOUT_TOP_TO_BOTTOM;
  const float content = e->along_sum;
  float cursor = ltr ? x + align_offset(l.align_x, inner_w - content) : y + align_offset(l.align_y, inner_h - content);
  for (uint32_t k = 0; k < e->child_count; ++k) {
    qv_layout_elem* c = &ctx->elems[kids[k]];
    qv_layout_rect& r = ctx->results[kids[k]].rect;
    r.width = c->dims.width;
    r.height = c->dims.height;
    if (ltr) {
      r.x = cursor;
      r.y = y + align_offset(l.align_y, inner_h - c->dims.height);
      cursor += c->dims.width + (float)l.child_gap;
    } else {
      r.y = cursor;
      r.x = x + align_offset(l.align_x, inner_w - c->dims.width);
      cursor += c->dims.height + (float)l.child_gap;
    }
    c->flags |= QV_LAYOUT_ELEM_POSITIONED;
  }
}

bool place_floating(qv_layout_context* ctx, qv_layout_elem* e, uint32_t index) {
  const qv_layout_root* r = &ctx->roots[e->root];
  const qv_layout_floating& f = r->floating;
  qv_layout_rect target = {0.0f, 0.0f, ctx->dimensions.width, ctx->dimensions.height};
  bool ready = true;
  if (r->target != QV_LAYOUT_NONE) {
    target = ctx->results[r->target].rect;
    ready = (ctx->elems[r->target].flags & QV_LAYOUT_ELEM_POSITIONED) != 0;
  }
  float px = (float)(f.parent_point / 3) * 0.5f, py = (float)(f.parent_point % 3) * 0.5f;
  float ex = (float)(f.element_point / 3) * 0.5f, ey = (float)(f.element_point % 3) * 0.5f;
  qv_layout_rect& box = ctx->results[index].rect;
  box.width = e->dims.width;
  box.height = e->dims.height;
  box.x = target.x + target.width * px - e->dims.width * ex + f.offset.x;
  box.y = target.y + target.height * py - e->dims.height * ey + f.offset.y;
  e->flags |= QV_LAYOUT_ELEM_POSITIONED;
  return ready;
}

// Element `i` once its own height and (unless it floats) its place are
// final: its children's heights, its own place when it floats, its visible
// area and its children's places. False when it floats over an element not
// placed yet.
bool position_element(qv_layout_context* ctx, uint32_t i) {
  qv_layout_elem* e = &ctx->elems[i];
  // Heights settle top-down here: the element's own is final by now.
  qv_layout_distribute_element(ctx, i, 1);
  bool ready = true;
  if (i != 0 && e->root != QV_LAYOUT_NONE) ready = place_floating(ctx, e, i);
  qv_layout_result* res = &ctx->results[i];
  res->clip = e->clip_elem != QV_LAYOUT_NONE ? ctx->child_clips[e->clip_elem] : kUnbounded;
  if (is_clipping(e)) ctx->child_clips[i] = child_area(e, res->rect, res->clip);
  if (e->child_count) place_children(ctx, e, res->rect);
  return ready;
}

void place_root(qv_layout_context* ctx) {
  qv_layout_elem* root = &ctx->elems[0];
  ctx->results[0].rect = {0.0f, 0.0f, root->dims.width, root->dims.height};
  root->flags |= QV_LAYOUT_ELEM_POSITIONED;
}

// Every element in declaration order (the order that resolves any attachment
// in at most two passes).
bool position_once(qv_layout_context* ctx) {
  bool complete = true;
  place_root(ctx);
  for (uint32_t i = 0; i < ctx->elem_count; ++i) {
    if (!position_element(ctx, i)) complete = false;
  }
  return complete;
}

// >>commands
struct emitter {
  qv_layout_context* ctx;
  bool reported;
};

// The comparisons are strict, so a rectangle that only touches an edge still counts as visible: at
// width 800, x 800 is kept and x 801 is culled.
bool offscreen(const qv_layout_context* ctx, qv_layout_rect r) {
  return r.x > ctx->dimensions.width || r.y > ctx->dimensions.height || r.x + r.width < 0.0f ||
         r.y + r.height < 0.0f;
}

// A command for element `index` (none when culled or out of room); the
// caller adds what its type carries beyond these.
inline qv_layout_command* push(emitter* em, uint8_t type, uint32_t index, const qv_layout_rect& rect, int16_t z,
                               const qv_layout_color& color, const qv_layout_corner_radius& radius) {
  qv_layout_context* ctx = em->ctx;
  if (type != QV_LAYOUT_CMD_SCISSOR_START && type != QV_LAYOUT_CMD_SCISSOR_END && ctx->culling &&
      offscreen(ctx, rect))
    return nullptr;
  if (ctx->command_count >= ctx->max_commands) {
    if (!em->reported) qv_layout_report(ctx, QV_LAYOUT_ERROR_ARENA_FULL, "more render commands than the layout holds");
    em->reported = true;
    return nullptr;
  }
  qv_layout_command* c = &ctx->commands[ctx->command_count++];
  c->rect = rect;
  c->id = ctx->elems[index].id;
  c->element = index;
  c->z_index = z;
  c->type = type;
  c->color = color;
  c->radius = radius;
  c->border_left = c->border_right = c->border_top = c->border_bottom = 0;
  c->text = {nullptr, 0};
  c->text_config = nullptr;
  c->payload = nullptr;
  c->user_data = ctx->user_data[index];
  return c;
}

const qv_layout_color kNoColor = {0.0f, 0.0f, 0.0f, 0.0f};
const qv_layout_corner_radius kNoRadius = {0.0f, 0.0f, 0.0f, 0.0f};

void emit_text(emitter* em, uint32_t index, const qv_layout_elem* e, int16_t z) {
  qv_layout_context* ctx = em->ctx;
  const qv_layout_rect& box = ctx->results[index].rect;
  const qv_layout_text_rec* t = &ctx->texts[e->text];
  for (uint32_t j = 0; j < t->line_count; ++j) {
    const qv_layout_line* line = &ctx->lines[t->first_line + j];
    if (line->text.length <= 0) continue;
    float x = box.x + align_offset(t->config.align, box.width - line->width);
    float y = box.y + (float)j * t->line_height + (t->line_height - t->measured_height) * 0.5f;
    qv_layout_command* c =
        push(em, QV_LAYOUT_CMD_TEXT, index, {x, y, line->width, t->measured_height}, z, t->config.color, kNoRadius);
    if (!c) continue;
    c->text = line->text;
    c->text_config = &t->config;
  }
}

// What an element draws before its children: its text lines, or its box
// (image, custom or rectangle) and the scissor of its clip.
void emit_open(emitter* em, uint32_t index, const qv_layout_elem* e, int16_t z) {
  if (e->text != QV_LAYOUT_NONE) {
    emit_text(em, index, e, z);
    return;
  }
  if (e->paint == QV_LAYOUT_NONE) return;  // neither paints nor clips
  qv_layout_context* ctx = em->ctx;
  const qv_layout_paint& d = ctx->paints[e->paint];
  if (d.fill) {
    qv_layout_command* c = push(em, d.fill, index, ctx->results[index].rect, z, d.background, d.radius);
    if (c && d.fill != QV_LAYOUT_CMD_RECTANGLE) c->payload = d.fill == QV_LAYOUT_CMD_IMAGE ? d.image : d.custom;
  }
  if (d.close & QV_LAYOUT_CLOSE_CLIP)
    push(em, QV_LAYOUT_CMD_SCISSOR_START, index, ctx->child_clips[index], z, kNoColor, d.radius);
}

// What follows its children: its border, the lines between its children,
// the end of its scissor.
void emit_close(emitter* em, uint32_t index, const qv_layout_elem* e, int16_t z) {
  if (e->paint == QV_LAYOUT_NONE) return;
  qv_layout_context* ctx = em->ctx;
  const qv_layout_paint& d = ctx->paints[e->paint];
  if (!d.close) return;
  const qv_layout_rect& box = ctx->results[index].rect;
  const qv_layout_border& b = d.border;
  if (d.close & QV_LAYOUT_CLOSE_BORDER) {
    qv_layout_command* c = push(em, QV_LAYOUT_CMD_BORDER, index, box, z, b.color, d.radius);
    if (c) {
      c->border_left = b.left;
      c->border_right = b.right;
      c->border_top = b.top;
      c->border_bottom = b.bottom;
    }
  }
  if ((d.close & QV_LAYOUT_CLOSE_BETWEEN) && e->child_count > 1) {
    const uint32_t* kids = &ctx->children[e->first_child];
    bool ltr = e->direction != QV_LAYOUT_TOP_TO_BOTTOM;
    float w = (float)b.between_children;
    for (uint32_t k = 1; k < e->child_count; ++k) {
      const qv_layout_rect& prev = ctx->results[kids[k - 1]].rect;
      const qv_layout_rect& next = ctx->results[kids[k]].rect;
      qv_layout_rect r;
      if (ltr) {
        float mid = (prev.x + prev.width + next.x) * 0.5f;
        r = {mid - w * 0.5f, box.y, w, box.height};
      } else {
        float mid = (prev.y + prev.height + next.y) * 0.5f;
        r = {box.x, mid - w * 0.5f, box.width, w};
      }
      push(em, QV_LAYOUT_CMD_RECTANGLE, index, r, z, b.color, kNoRadius);
    }
  }
  if (d.close & QV_LAYOUT_CLOSE_CLIP)
    push(em, QV_LAYOUT_CMD_SCISSOR_END, index, ctx->child_clips[index], z, kNoColor, d.radius);
}

uint32_t parent_id_of(const qv_layout_context* ctx, const qv_layout_elem* e) {
  for (uint32_t p = e->parent; p != QV_LAYOUT_NONE; p = ctx->elems[p].parent) {
    if (ctx->elems[p].id) return ctx->elems[p].id;
  }
  return 0;
}

// The rest of an element's result (its rect, clip and content are written
// while sizing and positioning).
void record_result(qv_layout_context* ctx, uint32_t index, int16_t z, uint32_t parent_id, uint32_t clip_parent) {
  ctx->result_order[ctx->result_count++] = index;
  qv_layout_result* out = &ctx->results[index];
  out->id = ctx->elems[index].id;
  out->element = index;
  out->clip_parent = clip_parent;
  out->parent_id = parent_id;
  out->z_index = z;
}

// An element on the walk's stack, with what its children inherit from it.
struct walk_frame {
  uint32_t element;
  uint32_t next;         // the next child to visit
  uint32_t parent_id;    // the id of the children's nearest identified ancestor
  uint32_t clip_parent;  // the id of the children's clipping ancestor, 0 when none
};

walk_frame frame_for(const qv_layout_context* ctx, uint32_t index) {
  const qv_layout_elem* e = &ctx->elems[index];
  uint32_t clip_parent = is_clipping(e) ? e->id : (e->clip_elem != QV_LAYOUT_NONE ? ctx->elems[e->clip_elem].id : 0);
  return {index, 0, e->id ? e->id : ctx->results[index].parent_id, clip_parent};
}

// One tree depth first: its commands and results; with `position`, each
// element is positioned as the walk reaches it (its parent, or for the top
// the tree it floats over, came before). Leaves, most of any tree, are
// handled in their parent's loop without a stack entry of their own.
void emit_tree(emitter* em, const qv_layout_root* root, bool position) {
  qv_layout_context* ctx = em->ctx;
  const uint32_t top_index = root->element;
  const qv_layout_elem* top = &ctx->elems[top_index];
  int16_t z = root->z_index;
  qv_layout_result_tree* tree = &ctx->trees[ctx->tree_count++];
  tree->first = ctx->result_count;
  tree->pointer_mode = root->pointer_mode;
  if (position) position_element(ctx, top_index);
  bool scissor = top_index != 0 && top->clip_elem != QV_LAYOUT_NONE;
  const qv_layout_rect top_clip = ctx->results[top_index].clip;
  const qv_layout_corner_radius top_radius = top->paint != QV_LAYOUT_NONE ? ctx->paints[top->paint].radius : kNoRadius;
  if (scissor) push(em, QV_LAYOUT_CMD_SCISSOR_START, top_index, top_clip, z, kNoColor, top_radius);
  // A tree's top element may float over an element of another tree: its
  // ancestors are looked up; inside the tree the walk knows them.
  record_result(ctx, top_index, z, parent_id_of(ctx, top),
                top->clip_elem != QV_LAYOUT_NONE ? ctx->elems[top->clip_elem].id : 0);
  emit_open(em, top_index, top, z);
  walk_frame* stack = (walk_frame*)ctx->dfs_stack;
  uint32_t depth = 1;
  stack[0] = frame_for(ctx, top_index);
  while (depth) {
    walk_frame* f = &stack[depth - 1];
    const qv_layout_elem* e = &ctx->elems[f->element];
    const uint32_t* kids = &ctx->children[e->first_child];
    // What the children see: the area this element leaves visible.
    const qv_layout_rect* kid_clip = is_clipping(e) ? &ctx->child_clips[f->element] : &ctx->results[f->element].clip;
    bool descended = false;
    while (f->next < e->child_count) {
      uint32_t child = kids[f->next++];
      const qv_layout_elem* c = &ctx->elems[child];
      bool leaf = c->child_count == 0;
      if (position) {
        if (leaf) {
          // What position_element does for a leaf, with its parent's clip at hand.
          qv_layout_result* res = &ctx->results[child];
          res->content.height = c->text != QV_LAYOUT_NONE ? c->dims.height : c->pad_sum[1];
          res->clip = *kid_clip;
          if (is_clipping(c)) ctx->child_clips[child] = child_area(c, res->rect, res->clip);
        } else {
          position_element(ctx, child);
        }
      }
      record_result(ctx, child, z, f->parent_id, f->clip_parent);
      if (leaf) {
        // Most leaves draw their box or their text and nothing after it.
        if (c->text != QV_LAYOUT_NONE) {
          emit_text(em, child, c, z);
        } else if (c->paint != QV_LAYOUT_NONE) {
          const qv_layout_paint& d = ctx->paints[c->paint];
          if (d.close) {
            emit_open(em, child, c, z);
            emit_close(em, child, c, z);
          } else if (d.fill == QV_LAYOUT_CMD_RECTANGLE) {
            push(em, QV_LAYOUT_CMD_RECTANGLE, child, ctx->results[child].rect, z, d.background, d.radius);
          } else if (d.fill) {
            emit_open(em, child, c, z);
          }
        }
        continue;
      }
      emit_open(em, child, c, z);
      stack[depth++] = frame_for(ctx, child);
      descended = true;
      break;
    }
    if (descended) continue;
    emit_close(em, f->element, e, z);
    --depth;
  }
  if (scissor) push(em, QV_LAYOUT_CMD_SCISSOR_END, top_index, top_clip, z, kNoColor, top_radius);
  tree->count = ctx->result_count - tree->first;
}

// The element whose tree holds element `i`.
uint32_t tree_top(const qv_layout_context* ctx, uint32_t i) {
  while (ctx->elems[i].root == QV_LAYOUT_NONE) i = ctx->elems[i].parent;
  return i;
}

// Whether the trees, walked in `order`, can be positioned as they are walked
// with the same result as positioning every element in declaration order:
// each floating tree's target and clipping ancestor lie in trees walked
// before it, and its target was declared before it (so one pass in
// declaration order places it too).
bool position_in_walk(const qv_layout_context* ctx, const uint32_t* order, uint32_t n) {
  if (n == 1) return true;
  uint32_t* walked = ctx->dfs_stack;  // position in the walk by root record, free until the walk
  for (uint32_t k = 0; k < n; ++k) walked[order[k]] = k;
  for (uint32_t k = 0; k < n; ++k) {
    const qv_layout_root* r = &ctx->roots[order[k]];
    if (r->element == 0) continue;
    uint32_t clip = ctx->elems[r->element].clip_elem;
    if (r->target != QV_LAYOUT_NONE &&
        (r->target > r->element || walked[ctx->elems[tree_top(ctx, r->target)].root] >= k))
      return false;
    if (clip != QV_LAYOUT_NONE && walked[ctx->elems[tree_top(ctx, clip)].root] >= k) return false;
  }
  return true;
}

}  // namespace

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
  // Positioning is fused with the walk that writes the commands whenever
  // that gives the same result; otherwise every element is positioned first
  // (a floating element attached to one declared after it needs a second
  // pass). Every element starts unpositioned (flags are set at declaration).
  bool in_walk = position_in_walk(ctx, order, n);
  if (in_walk) {
    place_root(ctx);
  } else if (!position_once(ctx)) {
    position_once(ctx);
  }
  ctx->result_frame = ctx->frame;
  ctx->result_count = 0;
  ctx->tree_count = 0;
  emitter em{ctx, false};
  for (uint32_t i = 0; i < n; ++i) emit_tree(&em, &ctx->roots[order[i]], in_walk);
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

// Tests against the last emitted layout and rebuilds the hovered list from scratch. Trees are
// stored bottom to top, hence the backward loop.
void qv_layout_set_pointer(qv_layout_context* ctx, qv_layout_vec2 position, bool down) {
  ctx->pointer = position;
  ctx->pointer_down = down;
  ctx->hovered_count = 0;
  for (uint32_t t = ctx->tree_count; t-- > 0;) {
    const qv_layout_result_tree* tree = &ctx->trees[t];
    bool hit = false;
    for (uint32_t i = tree->first; i < tree->first + tree->count; ++i) {
      const qv_layout_result* r = &ctx->results[ctx->result_order[i]];
      // The clip is tested too, so a part of an element that is scrolled out of view does not
      // react.
      if (!contains(r->rect, position) || !contains(r->clip, position)) continue;
      // Set before the id check, so an unnamed element also lets a capturing tree block the trees
      // beneath it.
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
  // The list belongs to the context and is rewritten by the next qv_layout_set_pointer; pass null
  // to get only the count.
  if (ids) *ids = ctx->hovered;
  return ctx->hovered_count;
}

bool qv_layout_hovered(const qv_layout_context* ctx) {
  // Asks about the element currently open in the declaration. One without an id cannot be matched
  // against the list and reports false.
  uint32_t id = qv_layout_open_id(ctx);
  return id != 0 && qv_layout_pointer_over(ctx, id);
}

uint32_t qv_layout_result_count(const qv_layout_context* ctx) { return ctx->result_frame ? ctx->elem_count : 0; }

qv_layout_element_info qv_layout_element_at(const qv_layout_context* ctx, uint32_t index) {
  const qv_layout_elem* e = &ctx->elems[index];
  return {e->id, e->parent, ctx->results[index].rect, ctx->user_data[index], e->root != QV_LAYOUT_NONE};
}
