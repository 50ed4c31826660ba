// Sizing passes: fit sizes bottom-up, then top-down grow, shrink and percent
// along each axis; widths first, then text wrapping, then heights.
#include <math.h>

#include "engine/ui/layout/layout_internal.h"

namespace {

// Gives elements their width and height, one axis at a time. Fitting goes from children to parents
// and leaves a starting size and a minimum; distributing goes from parents to children and
// resolves percent, grow, shrink and fit against the space really available. Text is wrapped
// between the two axes, because line counts depend on final widths and heights depend on line
// counts. The width pass runs here, while the positioning code calls the distribute step again for
// heights, so that step has to work for either axis.
const float kEps = 0.01f;

// Width and height lie next to each other: an axis indexes them.
float& dim(qv_layout_dims& d, int axis) { return (&d.width)[axis]; }
float pad_sum(const qv_layout_elem* e, int axis) { return e->pad_sum[axis]; }
bool along(const qv_layout_elem* e, int axis) {
  return (e->direction == QV_LAYOUT_TOP_TO_BOTTOM) == (axis == 1);
}
bool clipped(const qv_layout_elem* e, int axis) {
  return (e->flags & (axis == 0 ? QV_LAYOUT_ELEM_CLIP_X : QV_LAYOUT_ELEM_CLIP_Y)) != 0;
}
float clampf(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

// An element's content size along `axis` from its children's.
void qv_layout_fit_element(qv_layout_context* ctx, qv_layout_elem* e, int axis) {
  if (e->text != QV_LAYOUT_NONE) return;
  const uint32_t* kids = &ctx->children[e->first_child];
  float content = 0.0f, min_content = 0.0f;
  bool is_along = along(e, axis);
  for (uint32_t k = 0; k < e->child_count; ++k) {
    qv_layout_elem* c = &ctx->elems[kids[k]];
    float d = dim(c->dims, axis), m = dim(c->min_dims, axis);
    if (is_along) {
      content += d;
      min_content += m;
    } else {
      content = qv_maxf(content, d);
      min_content = qv_maxf(min_content, m);
    }
  }
  // Along the direction sizes add up, across it the largest counts: children of 40 and 60 with gap
  // 10 and padding 16 give 126 along and 76 across.
  if (is_along && e->child_count > 1) {
    float gaps = (float)e->child_gap * (float)(e->child_count - 1);
    content += gaps;
    min_content += gaps;
  }
  content += pad_sum(e, axis);
  min_content += pad_sum(e, axis);
  // A percent size depends on the parent, so counting it in the parent's fit would be circular; it
  // reports zero here and is resolved in qv_layout_distribute_element.
  if (e->type[axis] == QV_LAYOUT_SIZING_PERCENT) {
    dim(e->dims, axis) = 0.0f;
    dim(e->min_dims, axis) = 0.0f;
    return;
  }
  if (clipped(e, axis)) min_content = 0.0f;  // a clipping axis may shrink below its content
  dim(e->dims, axis) = clampf(content, e->min[axis], e->max[axis]);
  dim(e->min_dims, axis) = clampf(min_content, e->min[axis], e->max[axis]);
}

namespace {

bool resizable(const qv_layout_elem* c, int axis) { return (c->flags & (QV_LAYOUT_ELEM_SHRINKS_X << axis)) != 0; }
bool grows(const qv_layout_elem* c, int axis) { return (c->flags & (QV_LAYOUT_ELEM_GROWS_X << axis)) != 0; }

// Takes `overflow` away from the largest resizable children first, evening
// them out, never below their minimum.
void shrink_children(qv_layout_context* ctx, const uint32_t* kids, uint32_t n, int axis, float overflow) {
  while (overflow > kEps) {
    float largest = 0.0f, second = 0.0f;
    uint32_t count = 0;
    for (uint32_t k = 0; k < n; ++k) {
      qv_layout_elem* c = &ctx->elems[kids[k]];
      float d = dim(c->dims, axis);
      // Children at their minimum are left out of the count, so it reaches zero and ends the loop
      // once none can give any more.
      if (!resizable(c, axis) || d <= dim(c->min_dims, axis) + kEps) continue;
      if (d > largest + kEps) {
        second = largest;
        largest = d;
        count = 1;
      } else if (d >= largest - kEps) {
        ++count;
      } else if (d > second) {
        second = d;
      }
    }
    if (count == 0) return;
    // Brings the largest children down to the next size or takes an equal share, whichever is
    // less. Sizes 100, 80, 50 with overflow 40 and low minimums: 100 drops to 80, then both 80s
    // lose 10, leaving 70, 70, 50.
    float sub = qv_minf(largest - second, overflow / (float)count);
    if (sub <= 0.0f) sub = overflow / (float)count;
    for (uint32_t k = 0; k < n && overflow > kEps; ++k) {
      qv_layout_elem* c = &ctx->elems[kids[k]];
      float& d = dim(c->dims, axis);
      if (!resizable(c, axis) || d < largest - kEps || d <= dim(c->min_dims, axis) + kEps) continue;
      float nd = qv_maxf(d - sub, dim(c->min_dims, axis));
      overflow -= d - nd;
      d = nd;
    }
  }
}

// Hands `space` to the smallest grow children first, evening them out, never
// above their maximum.
void grow_children(qv_layout_context* ctx, const uint32_t* kids, uint32_t n, int axis, float space) {
  while (space > kEps) {
    float smallest = INFINITY, second = INFINITY;
    uint32_t count = 0;
    for (uint32_t k = 0; k < n; ++k) {
      qv_layout_elem* c = &ctx->elems[kids[k]];
      float d = dim(c->dims, axis);
      if (!grows(c, axis) || d >= c->max[axis] - kEps) continue;
      if (d < smallest - kEps) {
        second = smallest;
        smallest = d;
        count = 1;
      } else if (d <= smallest + kEps) {
        ++count;
      } else if (d < second) {
        second = d;
      }
    }
    if (count == 0) return;
    float add = qv_minf(second - smallest, space / (float)count);
    for (uint32_t k = 0; k < n && space > kEps; ++k) {
      qv_layout_elem* c = &ctx->elems[kids[k]];
      float& d = dim(c->dims, axis);
      float max = c->max[axis];
      if (!grows(c, axis) || d > smallest + kEps || d >= max - kEps) continue;
      float nd = qv_minf(d + add, max);
      space -= nd - d;
      d = nd;
    }
  }
}

// The size of a floating tree's top element from what it is attached to.
void size_floating_root(qv_layout_context* ctx, qv_layout_elem* e, int axis) {
  const qv_layout_root* r = &ctx->roots[e->root];
  qv_layout_dims target = r->target != QV_LAYOUT_NONE ? ctx->elems[r->target].dims : ctx->dimensions;
  uint8_t t = e->type[axis];
  // Growing means taking the target's full size within the limits; for percent, min holds the
  // fraction, so 0.25 of a 400 wide target is 100. Other types keep their fitted size.
  if (t == QV_LAYOUT_SIZING_GROW) dim(e->dims, axis) = clampf(dim(target, axis), e->min[axis], e->max[axis]);
  if (t == QV_LAYOUT_SIZING_PERCENT) dim(e->dims, axis) = dim(target, axis) * e->min[axis];
}

}  // namespace

// Settles the sizes of an element's children along `axis` (and its own when it
// starts a floating tree).
void qv_layout_distribute_element(qv_layout_context* ctx, uint32_t i, int axis) {
  qv_layout_elem* e = &ctx->elems[i];
  if (e->root != QV_LAYOUT_NONE && i != 0) size_floating_root(ctx, e, axis);
  if (e->child_count == 0) {
    dim(ctx->results[i].content, axis) = e->text != QV_LAYOUT_NONE ? dim(e->dims, axis) : pad_sum(e, axis);
    return;
  }
  qv_layout_elem* elems = ctx->elems;
  const uint32_t* kids = &ctx->children[e->first_child];
  const uint32_t n = e->child_count;
  const float inner = dim(e->dims, axis) - pad_sum(e, axis);
  if (along(e, axis)) {
    const float gaps = (float)e->child_gap * (float)(n - 1);
    float content = gaps;
    for (uint32_t k = 0; k < n; ++k) {
      qv_layout_elem* c = &elems[kids[k]];
      if (c->type[axis] == QV_LAYOUT_SIZING_PERCENT) dim(c->dims, axis) = qv_maxf(0.0f, inner - gaps) * c->min[axis];
      content += dim(c->dims, axis);
    }
    float sum = content;  // the same additions in the same order, unless sizes change
    if (content > inner + kEps && !clipped(e, axis)) {
      shrink_children(ctx, kids, n, axis, content - inner);
      sum = gaps;
      for (uint32_t k = 0; k < n; ++k) sum += dim(elems[kids[k]].dims, axis);
    } else if (content < inner - kEps) {
      grow_children(ctx, kids, n, axis, inner - content);
      sum = gaps;
      for (uint32_t k = 0; k < n; ++k) sum += dim(elems[kids[k]].dims, axis);
    }
    e->along_sum = sum;
    dim(ctx->results[i].content, axis) = sum + pad_sum(e, axis);
    return;
  }
  const bool clip = clipped(e, axis);
  float max_size = inner;
  if (clip) {
    // Inside a scrolling axis, growing children fill the content, not the view.
    float widest = 0.0f;
    for (uint32_t k = 0; k < n; ++k) widest = qv_maxf(widest, dim(elems[kids[k]].dims, axis));
    max_size = qv_maxf(inner, widest);
  }
  const float percent_of = qv_maxf(0.0f, inner);
  float content = 0.0f;
  for (uint32_t k = 0; k < n; ++k) {
    qv_layout_elem* c = &elems[kids[k]];
    uint8_t t = c->type[axis];
    float& d = dim(c->dims, axis);
    float m = dim(c->min_dims, axis);
    if (t == QV_LAYOUT_SIZING_PERCENT) {
      d = percent_of * c->min[axis];
    } else if (t == QV_LAYOUT_SIZING_GROW) {
      d = qv_maxf(m, qv_minf(max_size, c->max[axis]));
    } else if (t == QV_LAYOUT_SIZING_FIT) {
      if (!(c->text != QV_LAYOUT_NONE && axis == 1)) d = qv_maxf(m, qv_minf(d, max_size));
    }
    content = qv_maxf(content, d);
  }
  dim(ctx->results[i].content, axis) = content + pad_sum(e, axis);
}

namespace {

// >>text wrapping
// Words laid into lines no wider than `width`: the spaces between two words
// on a line count, a newline ends a line.
struct line_breaker {
  qv_layout_context* ctx;
  const char* s;
  float width, space_width;
  uint32_t count;
  int32_t line_start, line_end;
  float line_width;
  bool has_word;
  int32_t spaces;
  bool full;

  void emit(int32_t a, int32_t b, float w) {
    if (full) return;
    if (ctx->line_count >= ctx->max_lines) {
      qv_layout_report(ctx, QV_LAYOUT_ERROR_TOO_MANY_TEXT_LINES, "more text lines than the layout holds");
      full = true;
      return;
    }
    ctx->lines[ctx->line_count++] = {{s + a, b - a}, w};
    ++count;
  }
  // Separators only: spaces and newlines.
  void gap(int32_t a, int32_t b) {
    for (int32_t i = a; i < b; ++i) {
      if (s[i] == '\n') {
        emit(has_word ? line_start : i, has_word ? line_end : i, has_word ? line_width : 0.0f);
        has_word = false;
        spaces = 0;
      } else {
        ++spaces;
      }
    }
  }
  void word(int32_t w0, int32_t w1, float ww) {
    if (!has_word) {
      line_start = w0;
      line_width = ww;
      has_word = true;
    } else {
      float candidate = line_width + (float)spaces * space_width + ww;
      if (candidate > width + kEps) {
        emit(line_start, line_end, line_width);
        line_start = w0;
        line_width = ww;
      } else {
        line_width = candidate;
      }
    }
    line_end = w1;
    spaces = 0;
  }
  void finish(int32_t n) {
    if (has_word || count == 0) emit(has_word ? line_start : n, has_word ? line_end : n, has_word ? line_width : 0.0f);
  }
};

void wrap_text(qv_layout_context* ctx, qv_layout_elem* e) {
  qv_layout_text_rec* t = &ctx->texts[e->text];
  float width = e->dims.width;
  if (t->config.wrap == QV_LAYOUT_WRAP_WORDS && width < t->preferred.width - kEps && ctx->measure) {
    const char* s = t->text.chars;
    int32_t n = t->text.length > 0 ? t->text.length : 0;
    uint32_t first = ctx->line_count;
    line_breaker lb = {ctx, s, width, t->space_width, 0, 0, 0, 0.0f, false, 0, false};
    if (t->word_count != QV_LAYOUT_NONE) {
      // The words as measured when the text was declared.
      int32_t at = 0;
      for (uint32_t k = 0; k < t->word_count; ++k) {
        const qv_layout_word* w = &ctx->words[t->first_word + k];
        lb.gap(at, w->start);
        at = w->start + w->length;
        lb.word(w->start, at, w->width);
      }
      lb.gap(at, n);
    } else {
      int32_t i = 0;
      while (i < n) {
        if (s[i] == '\n' || s[i] == ' ') {
          lb.gap(i, i + 1);
          ++i;
          continue;
        }
        int32_t w0 = i;
        while (i < n && s[i] != ' ' && s[i] != '\n') ++i;
        lb.word(w0, i, ctx->measure({s + w0, i - w0}, &t->config, ctx->measure_user).width);
      }
    }
    lb.finish(n);
    t->first_line = first;
    t->line_count = lb.count;
  }
  e->dims.height = t->line_height * (float)t->line_count;
  e->min_dims.height = e->dims.height;
}

}  // namespace

void qv_layout_size_tree(qv_layout_context* ctx) {
  // Widths to fit were computed as each element closed. Top-down, each parent
  // settles its children's widths; a text element's width is final when the
  // pass reaches it (parents come first), so it wraps right there.
  qv_layout_elem* elems = ctx->elems;
  qv_layout_result* results = ctx->results;
  for (uint32_t i = 0; i < ctx->elem_count; ++i) {
    qv_layout_elem* e = &elems[i];
    if (e->child_count == 0 && e->root == QV_LAYOUT_NONE) {  // a leaf its parent sized
      if (e->text != QV_LAYOUT_NONE) {
        results[i].content.width = e->dims.width;
        wrap_text(ctx, e);
      } else {
        results[i].content.width = e->pad_sum[0];
      }
      continue;
    }
    qv_layout_distribute_element(ctx, i, 0);
  }
  // Heights to fit, bottom-up: a leaf's was final when it closed; the
  // elements with children closed after their children.
  for (uint32_t k = 0; k < ctx->parent_count; ++k) qv_layout_fit_element(ctx, &elems[ctx->parents[k]], 1);
  // Heights are distributed top-down while positioning (qv_layout_emit).
}
