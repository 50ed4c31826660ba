// Private records of the layout engine, shared by its source files.
#pragma once

#include "engine/ui/layout/layout.h"

enum : uint32_t { QV_LAYOUT_NONE = 0xFFFFFFFFu };

// Plain comparisons: the library calls for fmaxf/fminf are not inlined
// without fast-math, and layout values are never NaN.
inline float qv_maxf(float a, float b) { return a > b ? a : b; }
inline float qv_minf(float a, float b) { return a < b ? a : b; }

enum : uint8_t {
  QV_LAYOUT_ELEM_CLIP_X = 1,
  QV_LAYOUT_ELEM_CLIP_Y = 2,
  QV_LAYOUT_ELEM_POSITIONED = 4,
  QV_LAYOUT_ELEM_WRAPS = 8,  // a text element that wraps at words
  // What a child may do when its parent is short of room or has room to
  // spare, per axis (the X flag shifted left by the axis): percent and fixed
  // sizes stay, text only narrows and only when it wraps at words, only
  // elements that grow (never text) widen.
  QV_LAYOUT_ELEM_SHRINKS_X = 16,
  QV_LAYOUT_ELEM_SHRINKS_Y = 32,
  QV_LAYOUT_ELEM_GROWS_X = 64,
  QV_LAYOUT_ELEM_GROWS_Y = 128,
};

// What the passes read: links, sizes and a compact copy of the layout part of
// the declaration (92 bytes). What only the render commands need lives in a
// paint record, and only for elements that paint or clip; positions go
// straight into the element's result record.
typedef struct qv_layout_elem {
  uint32_t parent;       // element index, QV_LAYOUT_NONE for the root
  uint32_t first_child;  // into ctx->children
  uint32_t child_count;
  uint32_t text;  // into ctx->texts, QV_LAYOUT_NONE when not a text element
  uint32_t root;  // into ctx->roots when this element starts a tree, else QV_LAYOUT_NONE
  uint32_t clip_elem;  // nearest clipping ancestor (as declared), QV_LAYOUT_NONE
  uint32_t id;
  uint32_t paint;  // into ctx->paints, QV_LAYOUT_NONE when it neither paints nor clips
  qv_layout_dims dims;
  qv_layout_dims min_dims;
  float min[2];  // per axis (width, height); a percent axis keeps its percent here
  float max[2];  // INFINITY when unbounded
  float pad_sum[2];  // left + right, top + bottom
  float along_sum;   // its children's sizes and gaps along its direction, once distributed
  qv_layout_padding padding;
  uint16_t child_gap;
  uint8_t type[2];  // QV_LAYOUT_SIZING_* per axis
  uint8_t align_x, align_y;
  uint8_t direction;
  uint8_t flags;  // QV_LAYOUT_ELEM_*
} qv_layout_elem;

enum : uint8_t {
  QV_LAYOUT_CLOSE_BORDER = 1,   // a border on some side
  QV_LAYOUT_CLOSE_BETWEEN = 2,  // lines between children
  QV_LAYOUT_CLOSE_CLIP = 4,     // a scissor to end
};

// The declaration fields only the render commands read, with what they
// call for worked out once.
typedef struct qv_layout_paint {
  qv_layout_color background;
  qv_layout_corner_radius radius;
  qv_layout_border border;
  void* image;
  void* custom;
  qv_layout_vec2 child_offset;
  uint8_t fill;   // the command its box draws: QV_LAYOUT_CMD_IMAGE, _CUSTOM, _RECTANGLE or 0
  uint8_t close;  // QV_LAYOUT_CLOSE_*: what follows its children
} qv_layout_paint;

typedef struct qv_layout_text_rec {
  qv_layout_text text;
  qv_layout_text_config config;
  qv_layout_dims preferred;  // unwrapped size
  float min_width;           // longest word (words wrap) or the preferred width
  float measured_height;     // height of one line as measured
  float line_height;         // advance between lines
  float space_width;
  uint32_t first_line, line_count;
  uint32_t first_word, word_count;  // its measured words (wrapping words), QV_LAYOUT_NONE when not kept
} qv_layout_text_rec;

typedef struct qv_layout_word {
  int32_t start, length;  // in its text
  float width;
} qv_layout_word;

typedef struct qv_layout_line {
  qv_layout_text text;
  float width;
} qv_layout_line;

typedef struct qv_layout_root {
  uint32_t element;
  uint32_t target;  // element the tree is attached to, QV_LAYOUT_NONE for the layout
  int16_t z_index;
  uint8_t pointer_mode;
  uint32_t order;  // declaration order (stable sort)
  qv_layout_floating floating;
} qv_layout_root;

typedef struct qv_layout_result {
  uint32_t id;
  uint32_t element;
  qv_layout_rect rect;
  qv_layout_rect clip;
  qv_layout_dims content;
  uint32_t clip_parent;
  uint32_t parent_id;
  int16_t z_index;
} qv_layout_result;

typedef struct qv_layout_result_tree {
  uint32_t first, count;  // range in result_order
  uint8_t pointer_mode;
} qv_layout_result_tree;

typedef struct qv_layout_slot {
  uint32_t id;
  uint32_t index;
  uint32_t stamp;
} qv_layout_slot;

struct qv_layout_context {
  uint32_t max_elements;
  uint32_t max_lines;
  uint32_t max_words;
  uint32_t max_commands;
  qv_layout_dims dimensions;
  qv_layout_measure_fn measure;
  void* measure_user;
  qv_layout_error_fn on_error;
  void* error_user;
  bool culling;

  bool in_frame;
  uint32_t frame;  // stamp for the working id map
  uint32_t result_frame;  // the frame whose layout the queries read, 0 = none

  // Declaration.
  qv_layout_elem* elems;
  uint32_t elem_count;
  qv_layout_paint* paints;
  uint32_t paint_count;
  qv_layout_rect* child_clips;  // by element index, written for clipping elements only
  void** user_data;        // by element index
  uint32_t* open_stack;
  uint32_t* open_clips;  // by open depth: the clipping ancestor of that element's children
  uint32_t open_count;
  uint32_t skipped_depth;  // elements refused for capacity, still to be closed
  uint32_t* child_stack;
  uint32_t child_stack_count;
  uint32_t* child_marks;  // child_stack_count at each open element
  uint32_t* children;
  uint32_t children_count;
  uint32_t* parents;  // elements with children, in the order they closed
  uint32_t parent_count;
  qv_layout_text_rec* texts;
  uint32_t text_count;
  qv_layout_line* lines;
  uint32_t line_count;
  qv_layout_word* words;  // measured while declaring, for wrapping
  uint32_t word_count;
  qv_layout_text_config space_config;  // the last text configuration a space was measured in
  qv_layout_dims space;
  bool space_valid;
  qv_layout_root* roots;
  uint32_t root_count;
  qv_layout_slot* id_maps[2];  // id -> element, alternating per frame: the last
                               // finished frame's map stays readable
  uint32_t id_mask;

  // Output.
  qv_layout_command* commands;
  uint32_t command_count;
  uint32_t* dfs_stack;

  // Last finished layout (written while positioning: rect, clip and content
  // are the working positions too).
  qv_layout_result* results;  // by element index
  uint32_t* result_order;     // element indices in drawing order
  uint32_t result_count;
  qv_layout_result_tree* trees;
  uint32_t tree_count;
  uint32_t* hovered;
  uint32_t hovered_count;
  qv_layout_vec2 pointer;
  bool pointer_down;
};

void qv_layout_report(qv_layout_context* ctx, int type, const char* message);
// Enters the declared ids into the current frame's map (at the end).
void qv_layout_map_ids(qv_layout_context* ctx);
// Index of the element with this id in the current frame, QV_LAYOUT_NONE
// (once the ids are mapped).
uint32_t qv_layout_find_working(const qv_layout_context* ctx, uint32_t id);

// layout_size.cpp
void qv_layout_size_tree(qv_layout_context* ctx);
void qv_layout_fit_element(qv_layout_context* ctx, qv_layout_elem* e, int axis);
void qv_layout_distribute_element(qv_layout_context* ctx, uint32_t index, int axis);
// layout_emit.cpp: positions (with the walk that writes the commands when
// that gives the same result), commands and results.
void qv_layout_emit(qv_layout_context* ctx);
