// Rich-text layout: words (non-space bytes and the spaces after them, across
// runs) fill lines inside the wrap width; a word wider than the whole width
// is broken between code points; lines are aligned and stacked.
#include <math.h>
#include <string.h>

#include "engine/log/log.h"
#include "engine/ui/rich.h"

namespace {

struct Piece {
  uint16_t run;
  uint32_t start, length;  // text bytes (with the trailing spaces)
  uint32_t spaces;         // trailing space bytes
  float width, width_nospace;
  float ascent, descent;
};

enum { kMaxPieces = 64 };

struct Layout {
  const qv_rich_doc* doc;
  const qv_rich_base_style* base;
  const qv_rich_fonts* fonts;
  qv_rich_block* block;
  float max_width;  // INFINITY when unbounded
  // The line being filled.
  uint32_t line_first;
  float x;
  float width;  // without the trailing spaces of its last fragment
  float ascent, descent;
  uint32_t glyphs;
  bool frags_full, lines_full;
  bool line_hard_end[QV_RICH_MAX_LINES];
};

float measure(Layout* l, uint32_t font, const char* s, uint32_t n, float size) {
  if (n == 0) return 0.0f;
  return l->fonts->measure(font, s, n, size, l->fonts->user);
}

uint32_t count_code_points(const char* s, uint32_t n) {
  uint32_t c = 0;
  for (uint32_t i = 0; i < n; ++i) c += ((uint8_t)s[i] & 0xC0) != 0x80;
  return c;
}

uint32_t next_code_point(const char* s, uint32_t i, uint32_t n) {
  ++i;
  while (i < n && ((uint8_t)s[i] & 0xC0) == 0x80) ++i;
  return i;
}

void finish_line(Layout* l, bool hard) {
  qv_rich_block* b = l->block;
  if (b->line_count >= QV_RICH_MAX_LINES) {
    if (!l->lines_full) qv_log(QV_LOG_WARN, "ui.rich", "rich layout: more than %u lines -- the rest is dropped",
                               (unsigned)QV_RICH_MAX_LINES);
    l->lines_full = true;
    b->frag_count = l->line_first;
  } else {
    if (l->ascent == 0.0f && l->descent == 0.0f) {
      qv_rich_metrics m = l->fonts->metrics(l->base->font, l->base->size, l->fonts->user);
      l->ascent = m.ascent;
      l->descent = m.descent;
    }
    qv_rich_line* line = &b->lines[b->line_count];
    float top = b->line_count ? b->lines[b->line_count - 1].top + b->lines[b->line_count - 1].height : 0.0f;
    line->first_frag = l->line_first;
    line->frag_count = b->frag_count - l->line_first;
    line->top = top;
    line->height = l->ascent - l->descent + l->base->line_gap;
    line->baseline = top + l->ascent;
    line->width = l->width;
    l->line_hard_end[b->line_count] = hard;
    for (uint32_t f = line->first_frag; f < b->frag_count; ++f) {
      b->frags[f].line = (uint16_t)b->line_count;
      b->frags[f].baseline = line->baseline;
    }
    ++b->line_count;
  }
  l->line_first = b->frag_count;
  l->x = l->width = l->ascent = l->descent = 0.0f;
}

void add_frag(Layout* l, const Piece& pc, uint32_t start, uint32_t length, float width, float width_nospace,
              bool word_start) {
  qv_rich_block* b = l->block;
  if (l->lines_full) return;
  if (b->frag_count >= QV_RICH_MAX_FRAGS) {
    if (!l->frags_full) qv_log(QV_LOG_WARN, "ui.rich", "rich layout: more than %u fragments -- the rest is dropped",
                               (unsigned)QV_RICH_MAX_FRAGS);
    l->frags_full = true;
    return;
  }
  const qv_rich_run* run = &l->doc->runs[pc.run];
  qv_rich_frag* f = &b->frags[b->frag_count++];
  memset(f, 0, sizeof(*f));
  f->run = pc.run;
  f->start = start;
  f->length = length;
  f->x = l->x;
  f->width = width;
  f->ascent = pc.ascent;
  f->descent = pc.descent;
  f->font = qv_rich_run_font(run, l->base);
  f->size = qv_rich_run_size(run, l->base);
  f->glyph_index = l->glyphs;
  f->word_start = word_start;
  if (run->kind == QV_RICH_RUN_TEXT) l->glyphs += count_code_points(l->doc->text + start, length);
  l->width = l->x + width_nospace;
  l->x += width;
  if (pc.ascent > l->ascent) l->ascent = pc.ascent;
  if (pc.descent < l->descent) l->descent = pc.descent;
}

// Breaks a word wider than the whole line between code points.
void place_broken(Layout* l, const Piece* pieces, uint32_t count) {
  const char* text = l->doc->text;
  for (uint32_t k = 0; k < count; ++k) {
    const Piece& pc = pieces[k];
    const qv_rich_run* run = &l->doc->runs[pc.run];
    if (run->kind != QV_RICH_RUN_TEXT) {
      if (l->x > 0.0f && l->x + pc.width_nospace > l->max_width) finish_line(l, false);
      add_frag(l, pc, pc.start, pc.length, pc.width, pc.width_nospace, k == 0);
      continue;
    }
    uint32_t font = qv_rich_run_font(run, l->base);
    float size = qv_rich_run_size(run, l->base);
    uint32_t end = pc.start + pc.length - pc.spaces;
    uint32_t s = pc.start;
    bool first = k == 0;
    while (s < end) {
      // The longest prefix of code points that fits the rest of the line.
      uint32_t fit_end = s;
      float fit_w = 0.0f;
      for (uint32_t e = next_code_point(text, s, end);; e = next_code_point(text, e, end)) {
        float w = measure(l, font, text + s, e - s, size);
        if (l->x + w > l->max_width && !(fit_end == s && l->x == 0.0f)) break;
        fit_end = e;
        fit_w = w;
        if (e >= end) break;
      }
      if (fit_end == s) {
        finish_line(l, false);
        continue;
      }
      bool last = fit_end >= end;
      uint32_t len = fit_end - s + (last ? pc.spaces : 0);
      float w = last ? measure(l, font, text + s, len, size) : fit_w;
      add_frag(l, pc, s, len, w, fit_w, first);
      first = false;
      s = fit_end;
      if (!last) finish_line(l, false);
    }
  }
}

void place_word(Layout* l, const Piece* pieces, uint32_t count) {
  if (count == 0) return;
  float w = 0.0f, wn = 0.0f;
  for (uint32_t k = 0; k < count; ++k) {
    wn = w + pieces[k].width_nospace;
    w += pieces[k].width;
  }
  if (l->x > 0.0f && l->x + wn > l->max_width) finish_line(l, false);
  if (wn > l->max_width) {
    place_broken(l, pieces, count);
    return;
  }
  for (uint32_t k = 0; k < count; ++k) {
    add_frag(l, pieces[k], pieces[k].start, pieces[k].length, pieces[k].width, pieces[k].width_nospace, k == 0);
  }
}

Piece text_piece(Layout* l, uint16_t run_index, uint32_t start, uint32_t word_end, uint32_t end) {
  const qv_rich_run* run = &l->doc->runs[run_index];
  uint32_t font = qv_rich_run_font(run, l->base);
  float size = qv_rich_run_size(run, l->base);
  Piece pc{};
  pc.run = run_index;
  pc.start = start;
  pc.length = end - start;
  pc.spaces = end - word_end;
  pc.width_nospace = measure(l, font, l->doc->text + start, word_end - start, size);
  pc.width = pc.spaces ? measure(l, font, l->doc->text + start, end - start, size) : pc.width_nospace;
  qv_rich_metrics m = l->fonts->metrics(font, size, l->fonts->user);
  pc.ascent = m.ascent;
  pc.descent = m.descent;
  return pc;
}

Piece inline_piece(Layout* l, uint16_t run_index) {
  const qv_rich_run* run = &l->doc->runs[run_index];
  Piece pc{};
  pc.run = run_index;
  float w = 0.0f, h = 0.0f;
  if (run->kind == QV_RICH_RUN_IMAGE) {
    if (l->fonts->image_size) l->fonts->image_size(run->atlas, run->region, &w, &h, l->fonts->user);
    w *= run->image_scale;
    h *= run->image_scale;
    qv_rich_metrics m = l->fonts->metrics(qv_rich_run_font(run, l->base), qv_rich_run_size(run, l->base), l->fonts->user);
    // Top edge relative to the baseline (y down), then the offset.
    float top;
    switch (run->valign) {
      case QV_RICH_VALIGN_MIDDLE: top = -(m.ascent + m.descent) * 0.5f - h * 0.5f; break;
      case QV_RICH_VALIGN_TOP: top = -m.ascent; break;
      case QV_RICH_VALIGN_BOTTOM: top = -m.descent - h; break;
      default: top = -h; break;
    }
    top += run->image_oy;
    pc.ascent = -top;
    pc.descent = -(top + h);
  } else {
    w = run->object.width;
    pc.ascent = run->object.height;
  }
  pc.width = pc.width_nospace = w;
  return pc;
}

void align_lines(Layout* l, float width) {
  qv_rich_block* b = l->block;
  for (uint32_t i = 0; i < b->line_count; ++i) {
    qv_rich_line* line = &b->lines[i];
    float extra = width - line->width;
    if (extra <= 0.0f || line->frag_count == 0) continue;
    float shift = 0.0f;
    switch (l->base->align) {
      case QV_RICH_ALIGN_CENTER: shift = extra * 0.5f; break;
      case QV_RICH_ALIGN_RIGHT: shift = extra; break;
      case QV_RICH_ALIGN_JUSTIFY: {
        // Spread the gaps between words; a paragraph's last line stays left.
        if (l->line_hard_end[i]) break;
        uint32_t gaps = 0;
        for (uint32_t f = 1; f < line->frag_count; ++f) gaps += b->frags[line->first_frag + f].word_start;
        if (!gaps) break;
        float step = extra / (float)gaps, add = 0.0f;
        for (uint32_t f = 1; f < line->frag_count; ++f) {
          qv_rich_frag* frag = &b->frags[line->first_frag + f];
          if (frag->word_start) add += step;
          frag->x += add;
        }
        line->width = width;
        break;
      }
      default: break;
    }
    for (uint32_t f = 0; f < line->frag_count && shift != 0.0f; ++f) b->frags[line->first_frag + f].x += shift;
  }
}

}  // namespace

void qv_rich_layout(const qv_rich_doc* doc, const qv_rich_base_style* base, const qv_rich_fonts* fonts,
                    float max_width, qv_rich_block* block) {
  static Layout layout;  // main thread only
  Layout* l = &layout;
  memset(l, 0, sizeof(*l));
  l->doc = doc;
  l->base = base;
  l->fonts = fonts;
  l->block = block;
  l->max_width = (max_width > 0.0f && isfinite(max_width)) ? max_width : INFINITY;
  block->frag_count = block->line_count = 0;
  block->width = block->height = 0.0f;
  Piece pieces[kMaxPieces];
  uint32_t count = 0;
  const char* text = doc->text;
  for (uint32_t r = 0; r < doc->run_count; ++r) {
    const qv_rich_run* run = &doc->runs[r];
    if (run->kind != QV_RICH_RUN_TEXT) {
      if (count == kMaxPieces) {
        place_word(l, pieces, count);
        count = 0;
      }
      pieces[count++] = inline_piece(l, (uint16_t)r);
      continue;
    }
    uint32_t i = run->start, end = run->start + run->length;
    while (i < end) {
      if (text[i] == '\n') {
        place_word(l, pieces, count);
        count = 0;
        finish_line(l, true);
        ++i;
        continue;
      }
      // A word's bytes in this run, then its trailing spaces.
      uint32_t w0 = i;
      while (i < end && text[i] != ' ' && text[i] != '\n') ++i;
      uint32_t word_end = i;
      while (i < end && text[i] == ' ') ++i;
      if (count == kMaxPieces) {
        place_word(l, pieces, count);
        count = 0;
      }
      pieces[count++] = text_piece(l, (uint16_t)r, w0, word_end, i);
      // Trailing spaces end the word; otherwise it may go on in the next run.
      if (i > word_end) {
        place_word(l, pieces, count);
        count = 0;
      }
    }
  }
  place_word(l, pieces, count);
  if (block->frag_count > l->line_first || block->line_count == 0) finish_line(l, true);
  float widest = 0.0f, height = 0.0f;
  for (uint32_t i = 0; i < block->line_count; ++i) {
    widest = block->lines[i].width > widest ? block->lines[i].width : widest;
    height += block->lines[i].height;
  }
  float align_width = isfinite(l->max_width) && base->align != QV_RICH_ALIGN_LEFT ? l->max_width : widest;
  align_lines(l, align_width);
  block->width = align_width;
  block->height = height;
}
