// Context creation, element ids and the declaration of a frame's tree.
#include <math.h>
#include <string.h>

#include "engine/ui/layout/layout_internal.h"

// >>memory
namespace {

// Carves every table of a layout context out of one caller block, then records a frame's element
// tree into those tables. Between begin and end, each open or text call appends an element whose
// parent is the top of the open stack; close moves the finished children from a shared child stack
// into one contiguous run and fits the element. The end call closes the root, enters the ids,
// resolves floating targets, and only then runs sizing, positioning and command emission in that
// order. Two id maps alternate by frame number, so the last result stays searchable while a new
// frame is declared.
size_t align_up(size_t v) { return (v + 15u) & ~(size_t)15u; }

uint32_t id_map_capacity(uint32_t max_elements) {
  // A power of two lets a mask replace the modulo, and twice the element count keeps the map at
  // most half full, so a probe always meets a free slot. For 100 elements: 200, rounded up to 256.
  uint32_t cap = 16;
  while (cap < max_elements * 2u) cap <<= 1;
  return cap;
}

struct layout_sizes {
  size_t header, elems, paints, child_clips, user_data, stacks, children, parents, texts, lines, words, roots, ids, commands, dfs, results, trees, hovered;
  uint32_t lines_cap, words_cap, commands_cap, id_cap;
};

layout_sizes compute_sizes(uint32_t n) {
  layout_sizes s{};
  s.lines_cap = n * 2u + 64u;
  s.words_cap = n * 4u + 256u;
  s.commands_cap = n * 3u + s.lines_cap + 64u;
  s.id_cap = id_map_capacity(n);
  s.header = align_up(sizeof(qv_layout_context));
  s.elems = align_up(sizeof(qv_layout_elem) * (n + 1));
  s.paints = align_up(sizeof(qv_layout_paint) * (n + 1));
  s.child_clips = align_up(sizeof(qv_layout_rect) * (n + 1));
  s.user_data = align_up(sizeof(void*) * (n + 1));
  s.stacks = align_up(sizeof(uint32_t) * (n + 1)) * 4;  // open stack, its clips, child stack, child marks
  s.children = align_up(sizeof(uint32_t) * (n + 1));
  s.parents = align_up(sizeof(uint32_t) * (n + 1));
  s.texts = align_up(sizeof(qv_layout_text_rec) * (n + 1));
  s.lines = align_up(sizeof(qv_layout_line) * s.lines_cap);
  s.words = align_up(sizeof(qv_layout_word) * s.words_cap);
  s.roots = align_up(sizeof(qv_layout_root) * (n + 1));
  s.ids = align_up(sizeof(qv_layout_slot) * s.id_cap) * 2;  // working and result maps
  s.commands = align_up(sizeof(qv_layout_command) * s.commands_cap);
  s.dfs = align_up(sizeof(uint32_t) * 4 * (n + 1));  // the emission walk's frames
  s.results = align_up(sizeof(qv_layout_result) * (n + 1)) + align_up(sizeof(uint32_t) * (n + 1));
  s.trees = align_up(sizeof(qv_layout_result_tree) * (n + 1));
  s.hovered = align_up(sizeof(uint32_t) * (n + 1));
  return s;
}

size_t total_size(const layout_sizes& s) {
  return s.header + s.elems + s.paints + s.child_clips + s.user_data + s.stacks + s.children + s.parents + s.texts + s.lines + s.words + s.roots + s.ids + s.commands + s.dfs +
         s.results + s.trees + s.hovered + 16;
}

void* carve(uint8_t** cursor, size_t bytes) {
  // Does no bounds check: the caller has already compared the block with the total. Section sizes
  // are multiples of 16, so each returned pointer keeps the alignment of the first.
  void* p = *cursor;
  *cursor += bytes;
  return p;
}

}  // namespace

size_t qv_layout_min_memory(uint32_t max_elements) {
  // Returns 0 for a count that create would refuse as well.
  if (max_elements == 0 || max_elements > 65535) return 0;
  return total_size(compute_sizes(max_elements));
}

void qv_layout_report(qv_layout_context* ctx, int type, const char* message) {
  if (ctx && ctx->on_error) ctx->on_error(type, {message, (int32_t)strlen(message)}, ctx->error_user);
}

qv_layout_context* qv_layout_create(void* memory, size_t size, const qv_layout_desc* desc) {
  uint32_t n = desc ? desc->max_elements : 0;
  bool ok = desc && memory && n >= 1 && n <= 65535 && size >= total_size(compute_sizes(n));
  if (!ok) {
    if (desc && desc->on_error) {
      const char* msg = (n < 1 || n > 65535) ? "max elements must be 1 ... 65535"
                                              : "the memory block is smaller than the layout needs";
      desc->on_error(QV_LAYOUT_ERROR_ARENA_FULL, {msg, (int32_t)strlen(msg)}, desc->error_user);
    }
    return nullptr;
  }
  layout_sizes s = compute_sizes(n);
  uint8_t* cursor = (uint8_t*)align_up((size_t)memory);
  memset(cursor, 0, total_size(s) - 16);
  qv_layout_context* ctx = (qv_layout_context*)carve(&cursor, s.header);
  ctx->max_elements = n;
  ctx->max_lines = s.lines_cap;
  ctx->max_words = s.words_cap;
  ctx->max_commands = s.commands_cap;
  ctx->dimensions = desc->dimensions;
  ctx->measure = desc->measure;
  ctx->measure_user = desc->measure_user;
  ctx->on_error = desc->on_error;
  ctx->error_user = desc->error_user;
  ctx->culling = !desc->no_culling;
  ctx->elems = (qv_layout_elem*)carve(&cursor, s.elems);
  ctx->paints = (qv_layout_paint*)carve(&cursor, s.paints);
  ctx->child_clips = (qv_layout_rect*)carve(&cursor, s.child_clips);
  ctx->user_data = (void**)carve(&cursor, s.user_data);
  size_t stack = s.stacks / 4;
  ctx->open_stack = (uint32_t*)carve(&cursor, stack);
  ctx->open_clips = (uint32_t*)carve(&cursor, stack);
  ctx->child_stack = (uint32_t*)carve(&cursor, stack);
  ctx->child_marks = (uint32_t*)carve(&cursor, stack);
  ctx->children = (uint32_t*)carve(&cursor, s.children);
  ctx->parents = (uint32_t*)carve(&cursor, s.parents);
  ctx->texts = (qv_layout_text_rec*)carve(&cursor, s.texts);
  ctx->lines = (qv_layout_line*)carve(&cursor, s.lines);
  ctx->words = (qv_layout_word*)carve(&cursor, s.words);
  ctx->roots = (qv_layout_root*)carve(&cursor, s.roots);
  ctx->id_maps[0] = (qv_layout_slot*)carve(&cursor, s.ids / 2);
  ctx->id_maps[1] = (qv_layout_slot*)carve(&cursor, s.ids / 2);
  ctx->id_mask = s.id_cap - 1;
  ctx->commands = (qv_layout_command*)carve(&cursor, s.commands);
  ctx->dfs_stack = (uint32_t*)carve(&cursor, s.dfs);
  ctx->results = (qv_layout_result*)carve(&cursor, align_up(sizeof(qv_layout_result) * (n + 1)));
  ctx->result_order = (uint32_t*)carve(&cursor, align_up(sizeof(uint32_t) * (n + 1)));
  ctx->trees = (qv_layout_result_tree*)carve(&cursor, s.trees);
  ctx->hovered = (uint32_t*)carve(&cursor, s.hovered);
  return ctx;
}

void qv_layout_set_measure(qv_layout_context* ctx, qv_layout_measure_fn fn, void* user) {
  // Text is measured as it is declared, so a function must be set before the first text element of
  // a frame.
  ctx->measure = fn;
  ctx->measure_user = user;
}

void qv_layout_set_error_handler(qv_layout_context* ctx, qv_layout_error_fn fn, void* user) {
  ctx->on_error = fn;
  ctx->error_user = user;
}

// The root takes its fixed size from here at begin, so new dimensions must be set before that call
// to shape the coming frame.
void qv_layout_set_dimensions(qv_layout_context* ctx, qv_layout_dims dims) { ctx->dimensions = dims; }
qv_layout_dims qv_layout_dimensions(const qv_layout_context* ctx) { return ctx->dimensions; }

// >>ids
uint32_t qv_layout_id(const char* name, size_t length) {
  // Jenkins' one-at-a-time hash.
  uint32_t h = 0;
  for (size_t i = 0; i < length; ++i) {
    // The cast makes bytes of 0x80 and above add the same amount whether char is signed or not.
    h += (uint8_t)name[i];
    h += h << 10;
    h ^= h >> 6;
  }
  h += h << 3;
  h ^= h >> 11;
  h += h << 15;
  // Id 0 means anonymous, so a hash of 0 becomes 1. An empty name also ends up here with 0 and
  // gets 1.
  return h ? h : 1u;
}

// A null name counts as empty and yields id 1.
uint32_t qv_layout_id_cstr(const char* name) { return qv_layout_id(name, name ? strlen(name) : 0); }

uint32_t qv_layout_id_indexed(const char* name, size_t length, uint32_t index) {
  // Both multipliers applied on the index's path are odd and the shifts are reversible, so two
  // indexes of one name get different ids, except where a result of 0 is replaced by 1.
  uint32_t x = index * 0x9E3779B1u;
  uint32_t y = qv_layout_id(name, length) * 0x85EBCA6Bu;
  // Equal halves cancel to 0, which the mixing below would leave at 0.
  if (x == y) return 1u;
  uint32_t h = x ^ y;
  h ^= h >> 13;
  h *= 0xC2B2AE35u;
  h ^= h >> 16;
  return h ? h : 1u;
}

// >>id map
namespace {

// Inserts `id` -> `index`; false when the id is already present this frame.
bool map_insert(qv_layout_slot* slots, uint32_t mask, uint32_t stamp, uint32_t id, uint32_t index) {
  // Linear probing that wraps at the end of the table. With mask 15, ids 5 and 21 both start at
  // slot 5, so the second one goes to slot 6.
  for (uint32_t i = id & mask;; i = (i + 1) & mask) {
    qv_layout_slot* s = &slots[i];
    // A slot with another frame's stamp counts as free, so a new frame needs no clearing of the
    // map.
    if (s->stamp != stamp) {
      *s = {id, index, stamp};
      return true;
    }
    if (s->id == id) return false;
  }
}

uint32_t map_find(const qv_layout_slot* slots, uint32_t mask, uint32_t stamp, uint32_t id) {
  if (id == 0) return QV_LAYOUT_NONE;
  for (uint32_t i = id & mask;; i = (i + 1) & mask) {
    const qv_layout_slot* s = &slots[i];
    // A free slot ends the search: entries are not removed within a frame, so the id would have
    // been placed here at the latest.
    if (s->stamp != stamp) return QV_LAYOUT_NONE;
    if (s->id == id) return s->index;
  }
}

}  // namespace

// Enters the frame's ids into the working map in one go at the end: the
// probes of a tight loop overlap (the slots are prefetched a few elements
// ahead) where one probe per declaration would wait for its cache miss.
// The first of two elements sharing an id keeps it.
void qv_layout_map_ids(qv_layout_context* ctx) {
  // The low bit of the frame number picks the map, leaving the previous frame's ids untouched in
  // the other one.
  qv_layout_slot* slots = ctx->id_maps[ctx->frame & 1];
  const uint32_t mask = ctx->id_mask, stamp = ctx->frame, n = ctx->elem_count;
  const uint32_t ahead = 8;
  for (uint32_t i = 0; i < n; ++i) {
    if (i + ahead < n) __builtin_prefetch(&slots[ctx->elems[i + ahead].id & mask], 1);
    uint32_t id = ctx->elems[i].id;
    // A later duplicate is reported but stays in the tree; it just cannot be found by id.
    if (id != 0 && !map_insert(slots, mask, stamp, id, i)) {
      qv_layout_report(ctx, QV_LAYOUT_ERROR_DUPLICATE_ID, "two elements share one id");
    }
  }
}

uint32_t qv_layout_find_working(const qv_layout_context* ctx, uint32_t id) {
  // Finds nothing of the current frame until end has entered the ids.
  return map_find(ctx->id_maps[ctx->frame & 1], ctx->id_mask, ctx->frame, id);
}

uint32_t qv_layout_result_find(const qv_layout_context* ctx, uint32_t id) {
  // Zero means that no layout has finished yet.
  if (ctx->result_frame == 0) return QV_LAYOUT_NONE;
  return map_find(ctx->id_maps[ctx->result_frame & 1], ctx->id_mask, ctx->result_frame, id);
}

// >>declaration
namespace {

float clamp_size(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// The next element record, linked in under the innermost open element (null
// when the layout is full); the caller fills in the rest.
inline qv_layout_elem* new_record(qv_layout_context* ctx, uint32_t id, void* user_data, uint32_t* index_out) {
  if (ctx->elem_count >= ctx->max_elements) {
    qv_layout_report(ctx, QV_LAYOUT_ERROR_TOO_MANY_ELEMENTS, "more elements than the layout's maximum");
    return nullptr;
  }
  const uint32_t index = ctx->elem_count++;
  qv_layout_elem* e = &ctx->elems[index];
  uint32_t parent = QV_LAYOUT_NONE, clip_elem = QV_LAYOUT_NONE;
  if (ctx->open_count) {
    parent = ctx->open_stack[ctx->open_count - 1];
    clip_elem = ctx->open_clips[ctx->open_count - 1];
  }
  e->parent = parent;
  e->first_child = 0;
  e->child_count = 0;
  e->text = QV_LAYOUT_NONE;
  e->root = QV_LAYOUT_NONE;
  e->clip_elem = clip_elem;
  e->id = id;
  e->paint = QV_LAYOUT_NONE;
  ctx->user_data[index] = user_data;
  *index_out = index;
  return e;
}

// One axis of a declared element's sizing, sized as a leaf: what
// qv_layout_fit_element gives an element without children (close sizes it
// again when it has some).
// Returns the axis's QV_LAYOUT_ELEM_SHRINKS_* and _GROWS_* flags.
uint8_t size_axis(qv_layout_context* ctx, qv_layout_elem* e, int axis, const qv_layout_sizing_axis& a, float pad,
                  bool clipped, float* dim, float* min_dim) {
  e->type[axis] = a.type;
  if (a.type == QV_LAYOUT_SIZING_PERCENT) {
    float percent = a.percent;
    if (!(percent <= 1.0f)) {
      qv_layout_report(ctx, QV_LAYOUT_ERROR_PERCENT_OVER_1, "a percent size must be 0 ... 1");
      percent = 1.0f;
    }
    if (!(percent >= 0.0f)) percent = 0.0f;
    e->min[axis] = percent;
    e->max[axis] = INFINITY;
    *dim = 0.0f;  // its parent sizes it
    *min_dim = 0.0f;
    return 0;
  }
  float lo = a.min, hi = a.max <= 0.0f ? INFINITY : a.max;
  e->min[axis] = lo;
  e->max[axis] = hi;
  *dim = clamp_size(pad, lo, hi);
  *min_dim = clamp_size(clipped ? 0.0f : pad, lo, hi);
  if (a.type == QV_LAYOUT_SIZING_FIXED) return 0;
  return (uint8_t)((QV_LAYOUT_ELEM_SHRINKS_X | (a.type == QV_LAYOUT_SIZING_GROW ? QV_LAYOUT_ELEM_GROWS_X : 0)) << axis);
}

// A declared element under the innermost open one: only the fields the
// passes read are copied for every element, the paint fields only when
// something uses them.
uint32_t new_element(qv_layout_context* ctx, const qv_layout_element_decl* decl) {
  uint32_t index;
  qv_layout_elem* e = new_record(ctx, decl->id, decl->user_data, &index);
  if (!e) return QV_LAYOUT_NONE;
  const qv_layout_config& l = decl->layout;
  const bool clip_x = decl->clip.horizontal, clip_y = decl->clip.vertical;
  const uint8_t clip = (uint8_t)((clip_x ? QV_LAYOUT_ELEM_CLIP_X : 0) | (clip_y ? QV_LAYOUT_ELEM_CLIP_Y : 0));
  e->padding = l.padding;
  // Whole numbers below 2^17 add exactly in either order.
  const float pad_x = (float)(l.padding.left + l.padding.right), pad_y = (float)(l.padding.top + l.padding.bottom);
  e->pad_sum[0] = pad_x;
  e->pad_sum[1] = pad_y;
  e->child_gap = l.child_gap;
  e->align_x = l.align_x;
  e->align_y = l.align_y;
  e->direction = l.direction;
  const qv_layout_border& b = decl->border;
  uint64_t sides;  // left, right, top, bottom
  memcpy(&sides, &b.left, sizeof sides);
  uint8_t fill = decl->background.a > 0.0f ? QV_LAYOUT_CMD_RECTANGLE : 0;
  if (decl->custom) fill = QV_LAYOUT_CMD_CUSTOM;
  if (decl->image) fill = QV_LAYOUT_CMD_IMAGE;
  const uint8_t close = (uint8_t)((sides ? QV_LAYOUT_CLOSE_BORDER : 0) | (b.between_children ? QV_LAYOUT_CLOSE_BETWEEN : 0) |
                                  (clip ? QV_LAYOUT_CLOSE_CLIP : 0));
  if (fill | close) {
    e->paint = ctx->paint_count++;
    qv_layout_paint* p = &ctx->paints[e->paint];
    // Member by member: whole records copy as blocks.
    p->background = decl->background;
    p->radius = decl->radius;
    p->border = b;
    p->image = decl->image;
    p->custom = decl->custom;
    p->child_offset = decl->clip.child_offset;
    p->fill = fill;
    p->close = close;
  }
  uint8_t resize = size_axis(ctx, e, 0, l.sizing.width, pad_x, clip_x, &e->dims.width, &e->min_dims.width);
  resize |= size_axis(ctx, e, 1, l.sizing.height, pad_y, clip_y, &e->dims.height, &e->min_dims.height);
  e->flags = clip | resize;
  return index;
}

// Its children are closed and still in cache: size it to fit them now (a
// leaf was sized when it opened). Its height fits once the widths are
// settled and its text has wrapped.
void fit_closed(qv_layout_context* ctx, uint32_t index) {
  qv_layout_elem* e = &ctx->elems[index];
  if (e->child_count == 0) return;
  qv_layout_fit_element(ctx, e, 0);
  ctx->parents[ctx->parent_count++] = index;
}

// The element becomes the innermost open one; its children will be clipped
// by it or by what clips it.
void push_open(qv_layout_context* ctx, uint32_t index) {
  const qv_layout_elem* e = &ctx->elems[index];
  ctx->open_clips[ctx->open_count] = (e->flags & (QV_LAYOUT_ELEM_CLIP_X | QV_LAYOUT_ELEM_CLIP_Y)) ? index : e->clip_elem;
  ctx->open_stack[ctx->open_count++] = index;
}

void add_root(qv_layout_context* ctx, uint32_t index, uint32_t target, const qv_layout_floating& f) {
  qv_layout_root* r = &ctx->roots[ctx->root_count];
  *r = {index, target, f.z_index, f.pointer_mode, ctx->root_count, f};
  // A root index on an element marks it as the top of its own tree; close reads this mark to keep
  // it out of its parent's children.
  ctx->elems[index].root = ctx->root_count++;
}

}  // namespace

void qv_layout_begin(qv_layout_context* ctx) {
  if (ctx->in_frame) {
    qv_layout_report(ctx, QV_LAYOUT_ERROR_UNBALANCED, "begin while a layout is open");
    return;
  }
  ctx->in_frame = true;
  // Frames alternate between the two id maps; the wrap skips 0 and keeps the parity.
  ctx->frame = ctx->frame + 1 ? ctx->frame + 1 : 2;
  ctx->elem_count = 0;
  ctx->open_count = 0;
  ctx->skipped_depth = 0;
  ctx->child_stack_count = 0;
  ctx->children_count = 0;
  ctx->parent_count = 0;
  ctx->paint_count = 0;
  ctx->text_count = 0;
  ctx->line_count = 0;
  ctx->word_count = 0;
  ctx->root_count = 0;
  ctx->command_count = 0;
  ctx->space_valid = false;  // the measure function may answer otherwise in another frame
  qv_layout_element_decl root{};
  root.id = qv_layout_id_cstr("qv_layout/root");
  root.layout.sizing.width = qv_layout_fixed(ctx->dimensions.width);
  root.layout.sizing.height = qv_layout_fixed(ctx->dimensions.height);
  uint32_t index = new_element(ctx, &root);
  add_root(ctx, index, QV_LAYOUT_NONE, root.floating);
  ctx->child_marks[0] = 0;
  push_open(ctx, index);
}

void qv_layout_open(qv_layout_context* ctx, const qv_layout_element_decl* decl) {
  if (!ctx->in_frame) {
    qv_layout_report(ctx, QV_LAYOUT_ERROR_UNBALANCED, "open outside a layout frame");
    return;
  }
  if (ctx->skipped_depth) {
    ++ctx->skipped_depth;
    return;
  }
  uint32_t index = new_element(ctx, decl);
  if (index == QV_LAYOUT_NONE) {
    ctx->skipped_depth = 1;
    return;
  }
  qv_layout_elem* e = &ctx->elems[index];
  const qv_layout_floating* f = &decl->floating;
  if (f->attach_to != QV_LAYOUT_FLOAT_NONE) {
    // The target of an element attachment is resolved at the end, when every
    // element of the frame is known.
    uint32_t target = f->attach_to == QV_LAYOUT_FLOAT_PARENT ? e->parent : QV_LAYOUT_NONE;
    add_root(ctx, index, target, *f);
    if (!f->clip_to_parent) e->clip_elem = QV_LAYOUT_NONE;
  }
  ctx->child_marks[ctx->open_count] = ctx->child_stack_count;
  push_open(ctx, index);
}

void qv_layout_close(qv_layout_context* ctx) {
  if (ctx->skipped_depth) {
    --ctx->skipped_depth;
    return;
  }
  if (!ctx->in_frame || ctx->open_count <= 1) {
    qv_layout_report(ctx, QV_LAYOUT_ERROR_UNBALANCED, "close without an open element");
    return;
  }
  uint32_t index = ctx->open_stack[--ctx->open_count];
  qv_layout_elem* e = &ctx->elems[index];
  uint32_t mark = ctx->child_marks[ctx->open_count];
  e->first_child = ctx->children_count;
  e->child_count = ctx->child_stack_count - mark;
  // Most elements are leaves: no library call for an empty copy.
  const uint32_t* from = &ctx->child_stack[mark];
  uint32_t* to = &ctx->children[ctx->children_count];
  for (uint32_t k = 0; k < e->child_count; ++k) to[k] = from[k];
  ctx->children_count += e->child_count;
  ctx->child_stack_count = mark;
  if (e->root == QV_LAYOUT_NONE) ctx->child_stack[ctx->child_stack_count++] = index;
  fit_closed(ctx, index);
}

// >>text
namespace {

qv_layout_dims measure(qv_layout_context* ctx, const char* chars, int32_t length, const qv_layout_text_config* cfg) {
  // Empty text never reaches the callback and has no height; the caller replaces a zero height
  // later.
  if (length <= 0) return {0.0f, 0.0f};
  return ctx->measure({chars, length}, cfg, ctx->measure_user);
}

// A space in this text's font: one measure per distinct configuration in a
// row (the measure function sees only the text and its configuration).
qv_layout_dims measure_space(qv_layout_context* ctx, const qv_layout_text_config* cfg) {
  if (!ctx->space_valid || memcmp(&ctx->space_config, cfg, sizeof *cfg) != 0) {
    memcpy(&ctx->space_config, cfg, sizeof *cfg);  // padding too, so that equal bytes compare equal
    ctx->space = measure(ctx, " ", 1, cfg);
    ctx->space_valid = true;
  }
  return ctx->space;
}

// A word's width kept for wrapping; once the words are full, this text's
// words are measured again if it wraps.
void keep_word(qv_layout_context* ctx, qv_layout_text_rec* t, int32_t start, int32_t length, float width) {
  if (t->word_count == QV_LAYOUT_NONE) return;
  if (ctx->word_count >= ctx->max_words) {
    t->word_count = QV_LAYOUT_NONE;
    return;
  }
  ctx->words[ctx->word_count++] = {start, length, width};
  ++t->word_count;
}

bool push_line(qv_layout_context* ctx, qv_layout_text_rec* t, const char* chars, int32_t length, float width) {
  if (ctx->line_count >= ctx->max_lines) {
    qv_layout_report(ctx, QV_LAYOUT_ERROR_TOO_MANY_TEXT_LINES, "more text lines than the layout holds");
    return false;
  }
  // A text record keeps only its first line and a count, so its lines must be pushed one after
  // another with no other text in between.
  ctx->lines[ctx->line_count++] = {{chars, length}, width};
  ++t->line_count;
  return true;
}

}  // namespace

void qv_layout_text_element(qv_layout_context* ctx, qv_layout_text text, const qv_layout_text_config* config,
                            uint32_t id) {
  if (!ctx->in_frame) {
    qv_layout_report(ctx, QV_LAYOUT_ERROR_UNBALANCED, "text outside a layout frame");
    return;
  }
  if (ctx->skipped_depth) return;
  uint32_t index;
  qv_layout_elem* e = new_record(ctx, id, config->user_data, &index);
  if (!e) return;
  const uint8_t wrap = config->wrap;  // read once: the stores below may alias the config
  // A plain element (no padding, sizes to fit, nothing painted) that holds a text.
  e->text = ctx->text_count++;
  e->dims = {0.0f, 0.0f};
  e->min_dims = {0.0f, 0.0f};
  e->min[0] = e->min[1] = 0.0f;
  e->max[0] = e->max[1] = INFINITY;
  e->pad_sum[0] = e->pad_sum[1] = 0.0f;
  e->padding = {0, 0, 0, 0};
  e->child_gap = 0;
  e->type[0] = e->type[1] = QV_LAYOUT_SIZING_FIT;
  e->align_x = e->align_y = QV_LAYOUT_ALIGN_START;
  e->direction = QV_LAYOUT_LEFT_TO_RIGHT;
  e->flags = wrap == QV_LAYOUT_WRAP_WORDS ? QV_LAYOUT_ELEM_WRAPS | QV_LAYOUT_ELEM_SHRINKS_X : 0;
  qv_layout_text_rec* t = &ctx->texts[e->text];
  t->text = text;
  t->config = *config;
  t->preferred = {0.0f, 0.0f};
  t->min_width = 0.0f;
  t->measured_height = 0.0f;
  t->line_height = 0.0f;
  t->space_width = 0.0f;
  t->first_line = ctx->line_count;
  t->line_count = 0;
  t->first_word = ctx->word_count;
  t->word_count = 0;
  ctx->child_stack[ctx->child_stack_count++] = index;
  if (!ctx->measure) {
    qv_layout_report(ctx, QV_LAYOUT_ERROR_MEASURE_MISSING, "text without a measure function");
    return;
  }
  // One scan: the unwrapped lines (split at newlines unless nothing wraps)
  // are the final lines whenever the element ends up at least this wide; the
  // longest word (words are split at spaces and newlines) is as narrow as it
  // can get.
  const char* s = text.chars;
  const int32_t n = text.length > 0 ? text.length : 0;
  const bool words = wrap == QV_LAYOUT_WRAP_WORDS, lines = wrap != QV_LAYOUT_WRAP_NONE;
  float max_h = 0.0f, widest = 0.0f, longest = 0.0f;
  int32_t start = 0;  // of the current line
  auto end_line = [&](int32_t end) {
    qv_layout_dims d = measure(ctx, s + start, end - start, config);
    if (d.width > widest) widest = d.width;
    if (d.height > max_h) max_h = d.height;
    push_line(ctx, t, s + start, end - start, d.width);
    start = end + 1;
  };
  if (words) {
    for (int32_t i = 0;;) {
      const int32_t w0 = i;
      while (i < n && s[i] != ' ' && s[i] != '\n') ++i;
      if (i > w0) {
        float w = measure(ctx, s + w0, i - w0, config).width;
        if (w > longest) longest = w;
        keep_word(ctx, t, w0, i - w0, w);
      }
      if (i >= n) break;
      if (s[i] == '\n') end_line(i);
      ++i;
    }
  } else if (lines) {
    for (int32_t i = 0; i < n; ++i) {
      if (s[i] == '\n') end_line(i);
    }
  }
  end_line(n);
  if (max_h <= 0.0f) max_h = measure_space(ctx, config).height;
  const float line_height = config->line_height > 0 ? (float)config->line_height : max_h;
  t->preferred = {widest, line_height * (float)t->line_count};
  t->measured_height = max_h;
  t->line_height = line_height;
  t->min_width = widest;
  if (words) {
    t->space_width = measure_space(ctx, config).width;
    t->min_width = longest;
  }
  e->dims = t->preferred;
  e->min_dims = {t->min_width, line_height};
}

// >>end
qv_layout_commands qv_layout_end(qv_layout_context* ctx) {
  if (!ctx->in_frame) {
    qv_layout_report(ctx, QV_LAYOUT_ERROR_UNBALANCED, "end without begin");
    return {nullptr, 0};
  }
  if (ctx->open_count > 1 || ctx->skipped_depth) {
    qv_layout_report(ctx, QV_LAYOUT_ERROR_UNBALANCED, "end with elements still open");
    ctx->skipped_depth = 0;
    while (ctx->open_count > 1) qv_layout_close(ctx);
  }
  // Close the root.
  qv_layout_elem* root = &ctx->elems[0];
  root->first_child = ctx->children_count;
  root->child_count = ctx->child_stack_count;
  memcpy(&ctx->children[ctx->children_count], ctx->child_stack, root->child_count * sizeof(uint32_t));
  ctx->children_count += root->child_count;
  ctx->open_count = 0;
  fit_closed(ctx, 0);
  qv_layout_map_ids(ctx);
  // Element attachments.
  for (uint32_t r = 1; r < ctx->root_count; ++r) {
    qv_layout_root* root_rec = &ctx->roots[r];
    const qv_layout_floating* f = &root_rec->floating;
    if (f->attach_to == QV_LAYOUT_FLOAT_ELEMENT) {
      root_rec->target = qv_layout_find_working(ctx, f->parent_id);
      if (root_rec->target == QV_LAYOUT_NONE) {
        qv_layout_report(ctx, QV_LAYOUT_ERROR_FLOATING_PARENT_NOT_FOUND, "a floating element's parent id was not declared");
      }
    }
  }
  qv_layout_size_tree(ctx);
  qv_layout_emit(ctx);
  ctx->in_frame = false;
  return {ctx->commands, ctx->command_count};
}

uint32_t qv_layout_open_id(const qv_layout_context* ctx) {
  // A count of 1 means that only the root is open.
  if (!ctx->in_frame || ctx->open_count <= 1) return 0;
  return ctx->elems[ctx->open_stack[ctx->open_count - 1]].id;
}

bool qv_layout_in_frame(const qv_layout_context* ctx) { return ctx->in_frame; }
// Includes the root. During a frame it is the count so far, and after end it keeps the finished
// total until the next begin.
uint32_t qv_layout_element_count(const qv_layout_context* ctx) { return ctx->elem_count; }
