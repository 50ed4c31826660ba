// Quorvane layout engine: an immediate-mode flex-box layout over a fixed
// arena. Every frame the caller declares a tree of elements (open, configure,
// children, close) between begin and end; end sizes the tree (fit sizes
// bottom-up, grow/shrink/percent top-down per axis, text wrapping, heights
// again), positions it, and emits a flat list of render commands sorted by
// z-index (rectangle, border, text, image, scissor start/end, custom).
//
// It never draws, never allocates after creation and knows nothing of GL,
// windows or fonts: text is measured through a callback. The rectangles of
// the last finished layout stay queryable by element id (element data, scroll
// content sizes, hover from the pointer state) while the next frame is being
// declared.
//
// Capacities: max elements per frame (1 ... 65535), text lines per frame
// (4 per element), render commands per frame (4 per element plus the text
// lines), all carved from the caller's block at creation
// (`qv_layout_min_memory`).
//
// Errors (arena too small, too many elements or lines, duplicate ids,
// a floating parent that does not exist, percent above 1, a missing measure
// function, unbalanced open/close) go to the error handler; without one the
// error is dropped and the offending element is skipped. Element text and
// user pointers are borrowed: they must stay valid until the render commands
// have been consumed.
#pragma once

#include <stddef.h>
#include <stdint.h>

// >>types
typedef struct qv_layout_vec2 {
  float x, y;
} qv_layout_vec2;

typedef struct qv_layout_dims {
  float width, height;
} qv_layout_dims;

typedef struct qv_layout_rect {
  float x, y, width, height;
} qv_layout_rect;

typedef struct qv_layout_color {
  float r, g, b, a;  // any range the renderer understands; a = 0 draws no background
} qv_layout_color;

typedef struct qv_layout_corner_radius {
  float top_left, top_right, bottom_left, bottom_right;
} qv_layout_corner_radius;

typedef struct qv_layout_padding {
  uint16_t left, right, top, bottom;
} qv_layout_padding;

enum {
  QV_LAYOUT_LEFT_TO_RIGHT = 0,
  QV_LAYOUT_TOP_TO_BOTTOM = 1,
};

enum {
  QV_LAYOUT_SIZING_FIT = 0,      // content size, clamped to min/max; may shrink to its minimum
  QV_LAYOUT_SIZING_GROW = 1,     // content size, then takes a share of the free space up to max
  QV_LAYOUT_SIZING_FIXED = 2,    // exactly min (= max)
  QV_LAYOUT_SIZING_PERCENT = 3,  // percent (0 ... 1) of the parent's inner size
};

// max 0 means unbounded.
typedef struct qv_layout_sizing_axis {
  uint8_t type;
  float min, max;
  float percent;
} qv_layout_sizing_axis;

typedef struct qv_layout_sizing {
  qv_layout_sizing_axis width, height;
} qv_layout_sizing;

inline qv_layout_sizing_axis qv_layout_fit(float min = 0.0f, float max = 0.0f) {
  return {QV_LAYOUT_SIZING_FIT, min, max, 0.0f};
}
inline qv_layout_sizing_axis qv_layout_grow(float min = 0.0f, float max = 0.0f) {
  return {QV_LAYOUT_SIZING_GROW, min, max, 0.0f};
}
inline qv_layout_sizing_axis qv_layout_fixed(float size) { return {QV_LAYOUT_SIZING_FIXED, size, size, 0.0f}; }
inline qv_layout_sizing_axis qv_layout_percent(float p) { return {QV_LAYOUT_SIZING_PERCENT, 0.0f, 0.0f, p}; }

enum {
  QV_LAYOUT_ALIGN_START = 0,  // left / top
  QV_LAYOUT_ALIGN_CENTER = 1,
  QV_LAYOUT_ALIGN_END = 2,  // right / bottom
};

typedef struct qv_layout_config {
  qv_layout_sizing sizing;
  qv_layout_padding padding;
  uint16_t child_gap;
  uint8_t align_x, align_y;  // placement of the children inside the element
  uint8_t direction;
} qv_layout_config;

typedef struct qv_layout_border {
  qv_layout_color color;
  uint16_t left, right, top, bottom;
  uint16_t between_children;  // lines between children along the layout axis
} qv_layout_border;

// Attach points: horizontal part (left, centre, right) × 3 + vertical part
// (top, centre, bottom), e.g. QV_LAYOUT_ATTACH_LEFT_TOP.
enum {
  QV_LAYOUT_ATTACH_LEFT_TOP = 0,
  QV_LAYOUT_ATTACH_LEFT_CENTER = 1,
  QV_LAYOUT_ATTACH_LEFT_BOTTOM = 2,
  QV_LAYOUT_ATTACH_CENTER_TOP = 3,
  QV_LAYOUT_ATTACH_CENTER_CENTER = 4,
  QV_LAYOUT_ATTACH_CENTER_BOTTOM = 5,
  QV_LAYOUT_ATTACH_RIGHT_TOP = 6,
  QV_LAYOUT_ATTACH_RIGHT_CENTER = 7,
  QV_LAYOUT_ATTACH_RIGHT_BOTTOM = 8,
};

enum {
  QV_LAYOUT_FLOAT_NONE = 0,     // a normal child
  QV_LAYOUT_FLOAT_PARENT = 1,   // floats over the element it is declared in
  QV_LAYOUT_FLOAT_ELEMENT = 2,  // floats over the element `parent_id`
  QV_LAYOUT_FLOAT_ROOT = 3,     // floats over the whole layout
};

enum {
  QV_LAYOUT_POINTER_CAPTURE = 0,      // the pointer stops at this floating tree
  QV_LAYOUT_POINTER_PASSTHROUGH = 1,  // elements below are hovered as well
};

typedef struct qv_layout_floating {
  uint8_t attach_to;
  uint8_t element_point, parent_point;
  uint8_t pointer_mode;
  bool clip_to_parent;  // stays inside the clipping element it is declared in
  uint32_t parent_id;   // for QV_LAYOUT_FLOAT_ELEMENT
  qv_layout_vec2 offset;
  int16_t z_index;
} qv_layout_floating;

typedef struct qv_layout_clip {
  bool horizontal, vertical;    // clip (and allow scrolling) along these axes
  qv_layout_vec2 child_offset;  // scroll position: added to the children's positions
} qv_layout_clip;

// The fields the sizing passes read come first, so that they share cache lines.
typedef struct qv_layout_element_decl {
  uint32_t id;  // 0: an anonymous element (not queryable)
  qv_layout_config layout;
  qv_layout_clip clip;
  qv_layout_color background;
  qv_layout_corner_radius radius;
  qv_layout_border border;
  qv_layout_floating floating;
  void* image;   // non-null: an image command with this payload
  void* custom;  // non-null: a custom command with this payload
  void* user_data;
} qv_layout_element_decl;

enum {
  QV_LAYOUT_WRAP_WORDS = 0,     // breaks at spaces and newlines
  QV_LAYOUT_WRAP_NEWLINES = 1,  // breaks only at newlines
  QV_LAYOUT_WRAP_NONE = 2,      // one line
};

typedef struct qv_layout_text_config {
  qv_layout_color color;
  uint16_t font_id;
  uint16_t font_size;
  uint16_t letter_spacing;
  uint16_t line_height;  // 0: the measured height
  uint8_t wrap;
  uint8_t align;  // QV_LAYOUT_ALIGN_*: lines within the element
  void* user_data;
} qv_layout_text_config;

typedef struct qv_layout_text {
  const char* chars;
  int32_t length;
} qv_layout_text;

typedef qv_layout_dims (*qv_layout_measure_fn)(qv_layout_text text, const qv_layout_text_config* config,
                                               void* user);

// >>errors
enum {
  QV_LAYOUT_ERROR_MEASURE_MISSING = 1,
  QV_LAYOUT_ERROR_ARENA_FULL = 2,
  QV_LAYOUT_ERROR_TOO_MANY_ELEMENTS = 3,
  QV_LAYOUT_ERROR_TOO_MANY_TEXT_LINES = 4,
  QV_LAYOUT_ERROR_DUPLICATE_ID = 5,
  QV_LAYOUT_ERROR_FLOATING_PARENT_NOT_FOUND = 6,
  QV_LAYOUT_ERROR_PERCENT_OVER_1 = 7,
  QV_LAYOUT_ERROR_UNBALANCED = 8,
};

typedef void (*qv_layout_error_fn)(int type, qv_layout_text message, void* user);

// >>render commands
enum {
  QV_LAYOUT_CMD_RECTANGLE = 1,
  QV_LAYOUT_CMD_BORDER = 2,
  QV_LAYOUT_CMD_TEXT = 3,
  QV_LAYOUT_CMD_IMAGE = 4,
  QV_LAYOUT_CMD_SCISSOR_START = 5,
  QV_LAYOUT_CMD_SCISSOR_END = 6,
  QV_LAYOUT_CMD_CUSTOM = 7,
};

typedef struct qv_layout_command {
  qv_layout_rect rect;
  uint32_t id;  // the element's id (text lines: their element's)
  uint32_t element;  // index of the element in this frame (for per-element tables)
  int16_t z_index;
  uint8_t type;
  qv_layout_color color;  // background, border or text colour
  qv_layout_corner_radius radius;
  uint16_t border_left, border_right, border_top, border_bottom;  // border commands
  qv_layout_text text;                                             // text commands: one line
  const qv_layout_text_config* text_config;
  void* payload;  // image or custom payload
  void* user_data;
} qv_layout_command;

typedef struct qv_layout_commands {
  const qv_layout_command* items;
  uint32_t count;
} qv_layout_commands;

// >>context
typedef struct qv_layout_context qv_layout_context;

typedef struct qv_layout_desc {
  uint32_t max_elements;  // 1 ... 65535
  qv_layout_dims dimensions;
  qv_layout_measure_fn measure;
  void* measure_user;
  qv_layout_error_fn on_error;
  void* error_user;
  bool no_culling;  // keep commands of elements entirely outside the layout
} qv_layout_desc;

// Bytes a context for `max_elements` needs (header, tables and alignment).
size_t qv_layout_min_memory(uint32_t max_elements);
// Lays the context out in `memory`; null (after reporting ARENA_FULL) when
// the block is too small or `max_elements` is out of range.
qv_layout_context* qv_layout_create(void* memory, size_t size, const qv_layout_desc* desc);

void qv_layout_set_measure(qv_layout_context* ctx, qv_layout_measure_fn fn, void* user);
void qv_layout_set_error_handler(qv_layout_context* ctx, qv_layout_error_fn fn, void* user);
void qv_layout_set_dimensions(qv_layout_context* ctx, qv_layout_dims dims);
qv_layout_dims qv_layout_dimensions(const qv_layout_context* ctx);

// >>ids
// One-at-a-time hash of the name, never 0.
uint32_t qv_layout_id(const char* name, size_t length);
uint32_t qv_layout_id_cstr(const char* name);
// The id of item `index` of a family named `name` (never 0).
uint32_t qv_layout_id_indexed(const char* name, size_t length, uint32_t index);

// >>frame
void qv_layout_begin(qv_layout_context* ctx);
void qv_layout_open(qv_layout_context* ctx, const qv_layout_element_decl* decl);
void qv_layout_close(qv_layout_context* ctx);
// A text element inside the open element; `config` is copied.
void qv_layout_text_element(qv_layout_context* ctx, qv_layout_text text, const qv_layout_text_config* config,
                            uint32_t id);
// Sizes and positions the tree and returns the render commands (valid until
// the next begin).
qv_layout_commands qv_layout_end(qv_layout_context* ctx);

// The id of the innermost open element (0 at the root or anonymous).
uint32_t qv_layout_open_id(const qv_layout_context* ctx);
// Whether a frame is being declared.
bool qv_layout_in_frame(const qv_layout_context* ctx);
uint32_t qv_layout_element_count(const qv_layout_context* ctx);

// >>queries (last finished layout)
typedef struct qv_layout_element_data {
  qv_layout_rect rect;
  qv_layout_dims content;     // size of the children plus padding
  qv_layout_rect clip;        // the visible area (intersection of clipping ancestors)
  uint32_t clip_parent;       // id of the nearest clipping ancestor, 0 when none
  uint32_t parent_id;         // id of the nearest identified ancestor, 0 when none
  uint32_t element;           // index in that layout
  int16_t z_index;            // z of its tree
  bool found;
} qv_layout_element_data;

qv_layout_element_data qv_layout_element(const qv_layout_context* ctx, uint32_t id);

// Element `index` of the last finished layout, in declaration order (parents
// before children): for per-element passes over the whole tree.
typedef struct qv_layout_element_info {
  uint32_t id;
  uint32_t parent;  // index, 0xFFFFFFFF for the layout's root
  qv_layout_rect rect;
  void* user_data;
  bool floating;  // starts a floating tree: placed by its attachment, not inside its parent
} qv_layout_element_info;

uint32_t qv_layout_result_count(const qv_layout_context* ctx);
qv_layout_element_info qv_layout_element_at(const qv_layout_context* ctx, uint32_t index);

// Pointer position in layout units: recomputes which elements of the last
// layout lie under it (topmost tree first, through pass-through trees).
void qv_layout_set_pointer(qv_layout_context* ctx, qv_layout_vec2 position, bool down);
bool qv_layout_pointer_over(const qv_layout_context* ctx, uint32_t id);
// Ids under the pointer, outermost first within each tree, topmost tree first.
uint32_t qv_layout_pointer_over_ids(const qv_layout_context* ctx, const uint32_t** ids);
// Whether the innermost open element is under the pointer (last layout).
bool qv_layout_hovered(const qv_layout_context* ctx);
