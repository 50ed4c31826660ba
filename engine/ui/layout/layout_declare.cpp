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

// Bytes per section of the block. Some sections hold several tables: stacks has three, ids two and
// results two. The caps are entry counts, not bytes.
struct layout_sizes {
  size_t header, elems, paints, areas, user_data, stacks, children, texts, lines, roots, ids, commands, dfs, results, trees, hovered;
  uint32_t lines_cap, commands_cap, id_cap;
};

layout_sizes compute_sizes(uint32_t n) {
  layout_sizes s{};
  // With 100 elements this gives 264 lines and 628 commands.
  s.lines_cap = n * 2u + 64u;
  s.commands_cap = n * 3u + s.lines_cap + 64u;
  s.id_cap = id_map_capacity(n);
  s.header = align_up(sizeof(qv_layout_context));
  s.elems = align_up(sizeof(qv_layout_elem) * (n + 1));
  s.paints = align_up(sizeof(qv_layout_paint) * (n + 1));
  s.areas = align_up(sizeof(qv_layout_area) * (n + 1));
  s.user_data = align_up(sizeof(void*) * (n + 1));
  s.stacks = align_up(sizeof(uint32_t) * (n + 1)) * 3;  // open stack, child stack, child marks
  s.children = align_up(sizeof(uint32_t) * (n + 1));
  s.texts = align_up(sizeof(qv_layout_text_rec) * (n + 1));
  s.lines = align_up(sizeof(qv_layout_line) * s.lines_cap);
  s.roots = align_up(sizeof(qv_layout_root) * (n + 1));
  s.ids = align_up(sizeof(qv_layout_slot) * s.id_cap) * 2;  // working and result maps
  s.commands = align_up(sizeof(qv_layout_command) * s.commands_cap);
  s.dfs = align_up(sizeof(uint32_t) * 2 * (n + 1));
  // The two result tables are rounded up separately because create carves them separately; both
  // places must use the same expressions.
  s.results = align_up(sizeof(qv_layout_result) * (n + 1)) + align_up(sizeof(uint32_t) * (n + 1));
  s.trees = align_up(sizeof(qv_layout_result_tree) * (n + 1));
  s.hovered = align_up(sizeof(uint32_t) * (n + 1));
  return s;
}

size_t total_size(const layout_sizes& s) {
  // The extra 16 bytes pay for rounding the start of the block up to a multiple of 16, which can
  // cost up to 15.
  return s.header + s.elems + s.paints + s.areas + s.user_data + s.stacks + s.children + s.texts + s.lines + s.roots + s.ids + s.commands + s.dfs +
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
  // The order of the tests matters: sizes are computed only for a count in range, and a null desc
  // leaves n at 0 and stops at the first test.
  bool ok = desc && memory && n >= 1 && n <= 65535 && size >= total_size(compute_sizes(n));
  if (!ok) {
    if (desc && desc->on_error) {
      // A bad count is named first; a null block gets the same message as one that is too small.
      const char* msg = (n < 1 || n > 65535) ? "max elements must be 1 ... 65535"
                                              : "the memory block is smaller than the layout needs";
      desc->on_error(QV_LAYOUT_ERROR_ARENA_FULL, {msg, (int32_t)strlen(msg)}, desc->error_user);
    }
    return nullptr;
  }
  layout_sizes s = compute_sizes(n);
  uint8_t* cursor = (uint8_t*)align_up((size_t)memory);
  // Zeroed stamps matter most here: frame numbers start at 1, so every id slot reads as free in
  // the first frame. The 16 spare bytes are left out because the cursor may already have moved
  // into them.
  memset(cursor, 0, total_size(s) - 16);
  qv_layout_context* ctx = (qv_layout_context*)carve(&cursor, s.header);
  ctx->max_elements = n;
  ctx->max_lines = s.lines_cap;
  ctx->max_commands = s.commands_cap;
  ctx->dimensions = desc->dimensions;
  ctx->measure = desc->measure;
  ctx->measure_user = desc->measure_user;
  ctx->on_error = desc->on_error;
  ctx->error_user = desc->error_user;
  ctx->culling = !desc->no_culling;
  ctx->elems = (qv_layout_elem*)carve(&cursor, s.elems);
  ctx->paints = (qv_layout_paint*)carve(&cursor, s.paints);
  ctx->areas = (qv_layout_area*)carve(&cursor, s.areas);
  ctx->user_data = (void**)carve(&cursor, s.user_data);
  // The section is three equal aligned parts, so the division is exact and each stack stays
  // aligned.
  size_t stack = s.stacks / 3;
  ctx->open_stack = (uint32_t*)carve(&cursor, stack);
  ctx->child_stack = (uint32_t*)carve(&cursor, stack);
  ctx->child_marks = (uint32_t*)carve(&cursor, stack);
  ctx->children = (uint32_t*)carve(&cursor, s.children);
  ctx->texts = (qv_layout_text_rec*)carve(&cursor, s.texts);
  ctx->lines = (qv_layout_line*)carve(&cursor, s.lines);
  ctx->roots = (qv_layout_root*)carve(&cursor, s.roots);
  ctx->id_maps[0] = (qv_layout_slot*)carve(&cursor, s.ids / 2);
  ctx->id_maps[1] = (qv_layout_slot*)carve(&cursor, s.ids / 2);
  // The capacity is a power of two, so this mask keeps any hash inside the table.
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

bool paints_or_clips(const qv_layout_element_decl* d) {
  const qv_layout_border& b = d->border;
  // Clipping counts although it paints nothing, because the scroll offset is kept in the paint
  // record. A radius alone does not count.
  return d->background.a > 0.0f || d->image || d->custom || b.left || b.right || b.top || b.bottom ||
         b.between_children || d->clip.horizontal || d->clip.vertical;
}

// A new element under the innermost open one, from `decl` (its id and user
// pointer given apart, for text elements): only the fields the passes read
// are copied for every element, the paint fields only when something uses them.
uint32_t new_element(qv_layout_context* ctx, const qv_layout_element_decl* decl, uint32_t id, void* user_data) {
  // The root uses one of these places, so a maximum of 100 leaves 99 for the caller.
  if (ctx->elem_count >= ctx->max_elements) {
    qv_layout_report(ctx, QV_LAYOUT_ERROR_TOO_MANY_ELEMENTS, "more elements than the layout's maximum");
    return QV_LAYOUT_NONE;
  }
  uint32_t index = ctx->elem_count++;
  qv_layout_elem* e = &ctx->elems[index];
  const qv_layout_config& l = decl->layout;
  e->parent = ctx->open_count ? ctx->open_stack[ctx->open_count - 1] : QV_LAYOUT_NONE;
  e->first_child = 0;
  e->child_count = 0;
  e->text = QV_LAYOUT_NONE;
  e->root = QV_LAYOUT_NONE;
  e->clip_elem = QV_LAYOUT_NONE;
  e->id = id;
  e->paint = QV_LAYOUT_NONE;
  e->dims = {0.0f, 0.0f};
  e->min_dims = {0.0f, 0.0f};
  e->padding = l.padding;
  // Padding is summed once per axis, 0 for horizontal and 1 for vertical, matching the index of
  // type, min and max.
  e->pad_sum[0] = (float)l.padding.left + (float)l.padding.right;
  e->pad_sum[1] = (float)l.padding.top + (float)l.padding.bottom;
  e->child_gap = l.child_gap;
  e->align_x = l.align_x;
  e->align_y = l.align_y;
  e->direction = l.direction;
  e->flags = (uint8_t)((decl->clip.horizontal ? QV_LAYOUT_ELEM_CLIP_X : 0) |
                       (decl->clip.vertical ? QV_LAYOUT_ELEM_CLIP_Y : 0));
  if (e->parent != QV_LAYOUT_NONE) {
    const qv_layout_elem* p = &ctx->elems[e->parent];
    // The nearest clipping ancestor is the parent if it clips, otherwise whatever the parent
    // inherited. The parent's own value must therefore be final before a child is declared.
    e->clip_elem = (p->flags & (QV_LAYOUT_ELEM_CLIP_X | QV_LAYOUT_ELEM_CLIP_Y)) ? e->parent : p->clip_elem;
  }
  ctx->user_data[index] = user_data;
  if (paints_or_clips(decl)) {
    e->paint = ctx->paint_count++;
    ctx->paints[e->paint] = {decl->background, decl->radius, decl->border, decl->image, decl->custom,
                             decl->clip.child_offset};
  }
  const qv_layout_sizing_axis* axes[2] = {&l.sizing.width, &l.sizing.height};
  for (int axis = 0; axis < 2; ++axis) {
    const qv_layout_sizing_axis* a = axes[axis];
    e->type[axis] = a->type;
    if (a->type == QV_LAYOUT_SIZING_PERCENT) {
      float percent = a->percent;
      // Written as a negation so that NaN fails the test too: NaN and 1.5 are both reported and
      // become 1, while a negative value silently becomes 0.
      if (!(percent <= 1.0f)) {
        qv_layout_report(ctx, QV_LAYOUT_ERROR_PERCENT_OVER_1, "a percent size must be 0 ... 1");
        percent = 1.0f;
      }
      if (!(percent >= 0.0f)) percent = 0.0f;
      // For a percent size, min holds the fraction and not a length, so the type must be checked
      // before min is read.
      e->min[axis] = percent;
      e->max[axis] = INFINITY;
    } else {
      e->min[axis] = a->min;
      // An unset maximum becomes infinity, so a clamp needs no special case for it.
      e->max[axis] = a->max <= 0.0f ? INFINITY : a->max;
    }
  }
  return index;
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
  // Only the counts are reset; the tables are overwritten in place as the new frame fills them.
  ctx->elem_count = 0;
  ctx->open_count = 0;
  ctx->skipped_depth = 0;
  ctx->child_stack_count = 0;
  ctx->children_count = 0;
  ctx->paint_count = 0;
  ctx->text_count = 0;
  ctx->line_count = 0;
  ctx->root_count = 0;
  ctx->command_count = 0;
  qv_layout_element_decl root{};
  root.id = qv_layout_id_cstr("qv_layout/root");
  root.layout.sizing.width = qv_layout_fixed(ctx->dimensions.width);
  root.layout.sizing.height = qv_layout_fixed(ctx->dimensions.height);
  // At least one element always fits, so the root is index 0, which end relies on.
  uint32_t index = new_element(ctx, &root, root.id, nullptr);
  add_root(ctx, index, QV_LAYOUT_NONE, root.floating);
  ctx->child_marks[0] = 0;
  ctx->open_stack[ctx->open_count++] = index;
}

void qv_layout_open(qv_layout_context* ctx, const qv_layout_element_decl* decl) {
  if (!ctx->in_frame) {
    qv_layout_report(ctx, QV_LAYOUT_ERROR_UNBALANCED, "open outside a layout frame");
    return;
  }
  // Below an element that did not fit, opens are only counted so that their closes pair up: a
  // failed open and two nested ones reach 3, and three closes return to 0.
  if (ctx->skipped_depth) {
    ++ctx->skipped_depth;
    return;
  }
  uint32_t index = new_element(ctx, decl, decl->id, decl->user_data);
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
    // Drops the clip inherited from the parent. This happens before any child is opened, so the
    // whole floating subtree inherits the change.
    if (!f->clip_to_parent) e->clip_elem = QV_LAYOUT_NONE;
  }
  // Remembers where this element's children will start on the shared child stack.
  ctx->child_marks[ctx->open_count] = ctx->child_stack_count;
  ctx->open_stack[ctx->open_count++] = index;
}

void qv_layout_close(qv_layout_context* ctx) {
  if (ctx->skipped_depth) {
    --ctx->skipped_depth;
    return;
  }
  // The caller cannot close the root; end does that itself.
  if (!ctx->in_frame || ctx->open_count <= 1) {
    qv_layout_report(ctx, QV_LAYOUT_ERROR_UNBALANCED, "close without an open element");
    return;
  }
  uint32_t index = ctx->open_stack[--ctx->open_count];
  qv_layout_elem* e = &ctx->elems[index];
  uint32_t mark = ctx->child_marks[ctx->open_count];
  // Children of nested elements interleave during declaration, so they wait on the stack until
  // their parent closes. If X is closed and A then holds B and C, the stack is X, B, C with A's
  // mark at 1; closing A stores B, C as its run and leaves X, A.
  e->first_child = ctx->children_count;
  e->child_count = ctx->child_stack_count - mark;
  // Most elements are leaves: no library call for an empty copy.
  const uint32_t* from = &ctx->child_stack[mark];
  uint32_t* to = &ctx->children[ctx->children_count];
  for (uint32_t k = 0; k < e->child_count; ++k) to[k] = from[k];
  ctx->children_count += e->child_count;
  // The children must be popped before the element pushes itself, or it would be lost with them.
  ctx->child_stack_count = mark;
  // A floating element is not handed to its parent, so it takes no room among the parent's
  // children.
  if (e->root == QV_LAYOUT_NONE) ctx->child_stack[ctx->child_stack_count++] = index;
  // Its children are closed and still in cache: size it to fit them now.
  qv_layout_fit_element(ctx, e, 0);
}

// >>text
namespace {

qv_layout_dims measure(qv_layout_context* ctx, const char* chars, int32_t length, const qv_layout_text_config* cfg) {
  // Empty text never reaches the callback and has no height; the caller replaces a zero height
  // later.
  if (length <= 0) return {0.0f, 0.0f};
  return ctx->measure({chars, length}, cfg, ctx->measure_user);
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
  // Text has no matching close, so the skipped depth stays as it is.
  if (ctx->skipped_depth) return;
  // All zero means fit sizing, no padding and nothing painted.
  static const qv_layout_element_decl kPlain = {};
  uint32_t index = new_element(ctx, &kPlain, id, config->user_data);
  if (index == QV_LAYOUT_NONE) return;
  qv_layout_elem* e = &ctx->elems[index];
  e->text = ctx->text_count++;
  if (config->wrap == QV_LAYOUT_WRAP_WORDS) e->flags |= QV_LAYOUT_ELEM_WRAPS;
  qv_layout_text_rec* t = &ctx->texts[e->text];
  memset(t, 0, sizeof(*t));
  t->text = text;
  t->config = *config;
  t->first_line = ctx->line_count;
  // Text never goes on the open stack; it joins its parent's children at once.
  ctx->child_stack[ctx->child_stack_count++] = index;
  // The element stays in the tree with zero size and no lines.
  if (!ctx->measure) {
    qv_layout_report(ctx, QV_LAYOUT_ERROR_MEASURE_MISSING, "text without a measure function");
    return;
  }
  // The unwrapped lines (split at newlines unless nothing wraps) are the
  // final lines whenever the element ends up at least this wide.
  const char* s = text.chars;
  // A negative length counts as empty, and empty text still produces one empty line.
  int32_t n = text.length > 0 ? text.length : 0;
  const uint8_t wrap = config->wrap;  // read once: the line stores may alias the config
  float max_h = 0.0f;
  int32_t start = 0;
  // Running to n inclusive treats the end as a last separator, and testing it first avoids reading
  // s[n]. The text "ab\n" gives two lines, "ab" and an empty one.
  for (int32_t i = 0; i <= n; ++i) {
    bool end = i == n;
    if (!end && (s[i] != '\n' || wrap == QV_LAYOUT_WRAP_NONE)) continue;
    qv_layout_dims d = measure(ctx, s + start, i - start, config);
    if (d.width > t->preferred.width) t->preferred.width = d.width;
    if (d.height > max_h) max_h = d.height;
    push_line(ctx, t, s + start, i - start, d.width);
    start = i + 1;
  }
  // When no line has a height, as with empty text, a space supplies it so that the element still
  // takes up a line.
  if (max_h <= 0.0f) max_h = measure(ctx, " ", 1, config).height;
  t->measured_height = max_h;
  t->line_height = config->line_height > 0 ? (float)config->line_height : max_h;
  t->preferred.height = t->line_height * (float)t->line_count;
  // Without word wrapping the element cannot become narrower than its widest line.
  t->min_width = t->preferred.width;
  if (wrap == QV_LAYOUT_WRAP_WORDS) {
    t->space_width = measure(ctx, " ", 1, config).width;
    float longest = 0.0f;
    // Start of the current word, or -1 between words, so repeated spaces produce no empty words.
    // At 10 units a character, "to be done" prefers 100 but can shrink to 40, the width of "done".
    int32_t w0 = -1;
    for (int32_t i = 0; i <= n; ++i) {
      bool sep = i == n || s[i] == ' ' || s[i] == '\n';
      if (!sep && w0 < 0) w0 = i;
      if (sep && w0 >= 0) {
        float w = measure(ctx, s + w0, i - w0, config).width;
        if (w > longest) longest = w;
        w0 = -1;
      }
    }
    t->min_width = longest;
  }
  e->dims = t->preferred;
  // The minimum height is a single line, whatever the number of lines.
  e->min_dims = {t->min_width, t->line_height};
}

// >>end
qv_layout_commands qv_layout_end(qv_layout_context* ctx) {
  if (!ctx->in_frame) {
    qv_layout_report(ctx, QV_LAYOUT_ERROR_UNBALANCED, "end without begin");
    return {nullptr, 0};
  }
  if (ctx->open_count > 1 || ctx->skipped_depth) {
    qv_layout_report(ctx, QV_LAYOUT_ERROR_UNBALANCED, "end with elements still open");
    // Cleared first so that each close below pops a real element instead of counting down a
    // skipped one.
    ctx->skipped_depth = 0;
    while (ctx->open_count > 1) qv_layout_close(ctx);
  }
  // Close the root.
  qv_layout_elem* root = &ctx->elems[0];
  // Done by hand because close refuses the root. Its mark is 0, so everything left on the child
  // stack is its child.
  root->first_child = ctx->children_count;
  root->child_count = ctx->child_stack_count;
  memcpy(&ctx->children[ctx->children_count], ctx->child_stack, root->child_count * sizeof(uint32_t));
  ctx->children_count += root->child_count;
  ctx->open_count = 0;
  qv_layout_fit_element(ctx, root, 0);
  // Must come before the attachments, which look their targets up in this map.
  qv_layout_map_ids(ctx);
  // Element attachments.
  for (uint32_t r = 1; r < ctx->root_count; ++r) {
    qv_layout_root* root_rec = &ctx->roots[r];
    const qv_layout_floating* f = &root_rec->floating;
    if (f->attach_to == QV_LAYOUT_FLOAT_ELEMENT) {
      // Looked up only now, so a floating element may name a parent declared after it. An unknown
      // id is reported and leaves the target at none.
      root_rec->target = qv_layout_find_working(ctx, f->parent_id);
      if (root_rec->target == QV_LAYOUT_NONE) {
        qv_layout_report(ctx, QV_LAYOUT_ERROR_FLOATING_PARENT_NOT_FOUND, "a floating element's parent id was not declared");
      }
    }
  }
  qv_layout_size_tree(ctx);
  qv_layout_position_tree(ctx);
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
