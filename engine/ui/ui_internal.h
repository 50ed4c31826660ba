// Private records of the UI layer, shared by its source files.
#pragma once

#include "engine/ui/ui.h"

typedef struct qv_ui_state_slot {
  uint32_t id;
  uint32_t size;
  uint32_t tag;
  uint8_t data[QV_UI_STATE_BYTES];
} qv_ui_state_slot;

typedef struct qv_ui_tween_entry {
  uint32_t id;
  float v[QV_UI_TW_COUNT];
  uint16_t stamp;
} qv_ui_tween_entry;

typedef struct qv_ui_registration {
  uint32_t id;
  int32_t z;
  qv_ui_hit_padding pad;
} qv_ui_registration;

typedef struct qv_ui_pointer_state {
  uint32_t capture;  // element id, 0 = none
  uint32_t capture_frame;
  uint32_t hover;         // the element under the pointer's position of this frame
  uint32_t press_target;  // the element under this frame's press of the primary button
  qv_layout_vec2 press;
} qv_ui_pointer_state;

typedef struct qv_ui_open_entry {
  uint32_t id;
  bool interactive;
  bool clicked;
  int32_t z;  // z of the trees opened inside
} qv_ui_open_entry;

typedef struct qv_ui_scroll_entry {
  uint32_t id;
  uint32_t depth;
  qv_ui_scroll_opts opts;
  qv_ui_style bar_style;
  bool has_bar_style;
  bool active;  // within the per-frame limit
} qv_ui_scroll_entry;

typedef struct qv_ui_popup_entry {
  uint32_t id;
  float progress;
} qv_ui_popup_entry;

enum { QV_UI_OPEN_STACK = 256 };

struct qv_ui_context {
  qv_ui_config config;
  qv_layout_context* layout;
  bool in_frame;
  uint32_t frame;
  float dt;
  qv_layout_dims size;
  qv_layout_rect viewport;
  bool viewport_set;

  // Fonts.
  uint32_t fonts[QV_UI_MAX_FONTS];
  uint32_t font_count;
  qv_ui_font_api font_api;
  qv_ui_text_style default_text;
  uint32_t sprite_material, text_material;
  qv_ui_region_size_fn region_size;
  void* region_size_user;
  bool (*key_pressed)(int key, void* user);
  void* key_user;

  // Pointers of this frame: as given (framebuffer pixels) and in layout units.
  qv_pointer raw_pointers[QV_UI_MAX_POINTERS];
  qv_pointer pointers[QV_UI_MAX_POINTERS];
  uint32_t pointer_count;
  bool pointers_converted;
  qv_ui_pointer_state pstate[QV_UI_MAX_POINTERS];

  // Registrations of this frame, and of the last finished one (what the
  // pointer acts on is resolved against the last layout and these).
  qv_ui_registration* regs;
  uint32_t reg_count;
  qv_ui_registration* last_regs;
  uint32_t last_reg_count;

  // Declaration.
  qv_ui_open_entry open[QV_UI_OPEN_STACK];
  uint32_t open_count;
  int32_t z_stack[QV_UI_OPEN_STACK];
  uint32_t z_count;
  qv_ui_interaction last_interaction;
  qv_ui_scroll_entry scrolls[QV_UI_MAX_SCROLLS];
  uint32_t scroll_count;
  uint32_t scroll_open[QV_UI_OPEN_STACK];  // stack of indices; ignored ones push 0xFFFFFFFF
  uint32_t scroll_depth;
  uint32_t scroll_ignored_depth;
  qv_ui_popup_entry popups[QV_UI_MAX_POPUP_DEPTH];
  uint32_t popup_depth;
  uint32_t top_popup;       // topmost pop-up built this frame
  uint32_t top_popup_depth;
  uint32_t top_popup_prev;  // of the previous frame: the one that may be dismissed

  // Tables.
  qv_ui_state_slot* states;
  uint32_t state_mask;
  qv_ui_tween_entry* tweens;
  qv_ui_transform* transforms;  // per element of the last layout
  uint32_t transform_count;
  uint8_t* scratch;
  size_t scratch_used;

  qv_layout_commands commands;
  float layout_ms, post_ms;

  // Rich text: the parse and layout of the block being built (its payload
  // keeps only what it uses), and the frame of the last scratch warning.
  qv_rich_doc rich_doc;
  qv_rich_block rich_block;
  uint32_t rich_warned_frame;
};

// ui_context.cpp
[[noreturn]] void qv_ui_fatal(const char* call, const char* message);
// Like qv_ui_frame_alloc, but null when the scratch cannot hold `size`.
void* qv_ui_frame_try_alloc(qv_ui_context* ctx, size_t size);
void qv_ui_check_frame(const qv_ui_context* ctx, const char* call);
int32_t qv_ui_current_z(const qv_ui_context* ctx);
void qv_ui_push_z(qv_ui_context* ctx, int32_t z);
void qv_ui_pop_z(qv_ui_context* ctx);
// Opens a layout element from a style (checked), with a copy of the user
// data; `image` or `custom` makes it an image or a custom command.
void qv_ui_open_layout(qv_ui_context* ctx, uint32_t id, const qv_ui_style* style, const qv_ui_user_data* ud,
                       const qv_layout_clip* clip, qv_layout_color background, float radius, void* image,
                       void* custom = nullptr);
void qv_ui_check_style(const qv_ui_style* style, const char* call);
qv_layout_text_config qv_ui_text_config(qv_ui_context* ctx, const qv_ui_text_style* style);

// ui_state.cpp
void qv_ui_tweens_reset(qv_ui_context* ctx);
void qv_ui_transform_pass(qv_ui_context* ctx);
const qv_ui_tween_entry* qv_ui_tween_lookup(const qv_ui_context* ctx, uint32_t id);

// ui_interact.cpp
qv_ui_interaction qv_ui_interact_z(qv_ui_context* ctx, uint32_t id, const qv_ui_hit_padding* padding, int32_t z);
void qv_ui_apply_gestures(qv_ui_context* ctx, uint32_t id, const qv_ui_gesture_opts* opts, qv_ui_interaction* in);
// Converts this frame's pointers into layout units (once per viewport) and
// resolves, for each, the element under its position and under its press.
void qv_ui_convert_pointers(qv_ui_context* ctx);
// The point in element `element`'s own untransformed space (the inverse of
// its transform record; a zero determinant stops the program).
qv_layout_vec2 qv_ui_to_element_space(const qv_ui_context* ctx, uint32_t element, qv_layout_vec2 p);
