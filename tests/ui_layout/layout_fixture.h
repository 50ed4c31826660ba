// A layout context over a heap block, a fixed-width measure function (10
// units per byte, a line as tall as the font size) and a small builder for
// element declarations.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "engine/ui/layout/layout.h"

// Lets layout tests declare a tree by name and read its rectangles back by the same name. A test
// calls qv_layout_begin, then open, text and close in nesting order, then qv_layout_end, after
// which rect looks a result up. Both directions hash the name through lid, so the strings must
// match exactly. Errors the engine reports are collected in errors instead of failing at once, so
// a test can inspect them. Measuring depends only on byte count and font size, which keeps
// expected sizes computable by hand: "aaaa" at size 20 is 40 by 20.
inline qv_layout_dims fake_measure(qv_layout_text text, const qv_layout_text_config* cfg, void*) {
  float h = cfg->font_size ? (float)cfg->font_size : 20.0f;
  return {10.0f * (float)text.length, h};
}

struct LayoutErrors {
  std::vector<int> types;
  std::vector<std::string> messages;
};

// Copies by explicit length, so the message needs no terminator and may die after the call. Entry
// i of types belongs to entry i of messages.
inline void record_error(int type, qv_layout_text msg, void* user) {
  LayoutErrors* e = (LayoutErrors*)user;
  e->types.push_back(type);
  e->messages.push_back(std::string(msg.chars, (size_t)msg.length));
}

inline uint32_t lid(const char* name) { return qv_layout_id_cstr(name); }

// Fluent declaration: D("name").w(qv_layout_fixed(10)).ttb().pad(4)...
struct D {
  qv_layout_element_decl d{};
  explicit D(const char* name = nullptr) { d.id = name ? lid(name) : 0; }
  D& w(qv_layout_sizing_axis a) { d.layout.sizing.width = a; return *this; }
  D& h(qv_layout_sizing_axis a) { d.layout.sizing.height = a; return *this; }
  D& size(float wv, float hv) { return w(qv_layout_fixed(wv)).h(qv_layout_fixed(hv)); }
  D& ttb() { d.layout.direction = QV_LAYOUT_TOP_TO_BOTTOM; return *this; }
  D& pad(uint16_t l, uint16_t r, uint16_t t, uint16_t b) { d.layout.padding = {l, r, t, b}; return *this; }
  D& pad(uint16_t p) { return pad(p, p, p, p); }
  D& gap(uint16_t g) { d.layout.child_gap = g; return *this; }
  D& align(uint8_t x, uint8_t y) { d.layout.align_x = x; d.layout.align_y = y; return *this; }
  D& bg(float a = 1.0f) { d.background = {1, 1, 1, a}; return *this; }
  D& border(uint16_t w, uint16_t between = 0) { d.border = {{0, 0, 0, 1}, w, w, w, w, between}; return *this; }
  D& clip(bool hz, bool vt, float ox = 0, float oy = 0) { d.clip = {hz, vt, {ox, oy}}; return *this; }
  // Writes the fields one by one instead of replacing the whole struct, so parent, passthrough and
  // clip_to_parent survive whichever side of this call they are chained on.
  D& floating(uint8_t to, uint8_t elem_pt, uint8_t parent_pt, float ox = 0, float oy = 0, int16_t z = 0) {
    d.floating.attach_to = to;
    d.floating.element_point = elem_pt;
    d.floating.parent_point = parent_pt;
    d.floating.offset = {ox, oy};
    d.floating.z_index = z;
    return *this;
  }
  D& parent(const char* name) { d.floating.parent_id = lid(name); return *this; }
  D& passthrough() { d.floating.pointer_mode = QV_LAYOUT_POINTER_PASSTHROUGH; return *this; }
  D& clip_to_parent() { d.floating.clip_to_parent = true; return *this; }
};

// The context is built inside memory, so calling make again replaces the storage under the old
// ctx. The engine also holds a pointer to errors, which therefore has to live as long as the
// context.
struct LayoutFixture : ::testing::Test {
  std::vector<uint8_t> memory;
  qv_layout_context* ctx = nullptr;
  LayoutErrors errors;
  qv_layout_commands cmds{};

  void make(uint32_t max_elements = 256, float w = 800, float h = 600) {
    qv_layout_desc desc{};
    desc.max_elements = max_elements;
    desc.dimensions = {w, h};
    desc.measure = fake_measure;
    desc.on_error = record_error;
    desc.error_user = &errors;
    memory.assign(qv_layout_min_memory(max_elements), 0);
    ctx = qv_layout_create(memory.data(), memory.size(), &desc);
    ASSERT_NE(ctx, nullptr);
  }
  void SetUp() override { make(); }

  void open(const D& d) { qv_layout_open(ctx, &d.d); }
  void close() { qv_layout_close(ctx); }
  void leaf(const D& d) { open(d); close(); }
  // Length is counted in bytes, and a line_height of 0 leaves lines at their measured height, 20
  // here.
  void text(const char* s, uint8_t wrap = QV_LAYOUT_WRAP_WORDS, uint16_t line_height = 0, const char* name = nullptr,
            uint8_t align = QV_LAYOUT_ALIGN_START) {
    qv_layout_text_config cfg{};
    cfg.color = {1, 1, 1, 1};
    cfg.font_size = 20;
    cfg.wrap = wrap;
    cfg.line_height = line_height;
    cfg.align = align;
    qv_layout_text_element(ctx, {s, (int32_t)strlen(s)}, &cfg, name ? lid(name) : 0);
  }
  // Uses EXPECT because gtest's ASSERT macros need a void function; a missing name fails the test
  // but still returns a rectangle.
  qv_layout_rect rect(const char* name) {
    qv_layout_element_data d = qv_layout_element(ctx, lid(name));
    EXPECT_TRUE(d.found) << name;
    return d.rect;
  }
};

// Copies r first so that a call such as rect("a") runs once, not four times.
#define EXPECT_RECT(r, X, Y, W, H)                                              \
  do {                                                                          \
    qv_layout_rect rr_ = (r);                                                   \
    EXPECT_NEAR(rr_.x, X, 0.01);                                                \
    EXPECT_NEAR(rr_.y, Y, 0.01);                                                \
    EXPECT_NEAR(rr_.width, W, 0.01);                                            \
    EXPECT_NEAR(rr_.height, H, 0.01);                                           \
  } while (0)
