// Inspection of the last layout: its elements and the frame's interactive
// registrations, read-only.
#include "engine/ui/ui_internal.h"

uint32_t qv_ui_element_count(const qv_ui_context* ctx) { return qv_layout_result_count(ctx->layout); }

qv_layout_element_info qv_ui_element_info(const qv_ui_context* ctx, uint32_t index) {
  if (index >= qv_ui_element_count(ctx)) qv_ui_fatal("qv_ui_element_info", "index outside the last layout");
  return qv_layout_element_at(ctx->layout, index);
}

qv_layout_element_data qv_ui_element_data(const qv_ui_context* ctx, uint32_t id) {
  return qv_layout_element(ctx->layout, id);
}

// The last finished frame's registrations: the end of a frame hands them on
// to the next frame's pointers (the open frame's own are still growing).
uint32_t qv_ui_registered_count(const qv_ui_context* ctx) { return ctx->last_reg_count; }

uint32_t qv_ui_registered_id(const qv_ui_context* ctx, uint32_t index, int32_t* z) {
  if (index >= ctx->last_reg_count) return 0;
  if (z) *z = ctx->last_regs[index].z;
  return ctx->last_regs[index].id;
}
