// The full-screen triangle and the pipeline every post-processing pass shares.
#include "game/render/postfx_internal.h"

namespace {

// (position x, y, uv u, v): one triangle that covers the whole viewport.
const float kTriangle[12] = {-1, -1, 0, 0, 3, -1, 2, 0, -1, 3, 0, 2};

}  // namespace

// Clears the pass before building, without destroying what it held, so a pass with live objects
// must go through postfx_pass_release first, as the probe's restore does. A failed step leaves its
// id at 0, and the later steps are skipped until the release at the end.
bool postfx_pass_make(PostfxPass* pass, const char* fragment_source, const char* pipeline_label,
                      const char* triangle_label) {
  *pass = {};
  const qv_shader_desc vs = {.stage = QV_SHADER_VERTEX, .source = kPostfxVertexSource, .label = pipeline_label};
  const qv_shader_desc fs = {.stage = QV_SHADER_FRAGMENT, .source = fragment_source, .label = pipeline_label};
  pass->vertex = qv_gfx_make_shader(&vs);
  pass->fragment = qv_gfx_make_shader(&fs);
  if (pass->vertex.id && pass->fragment.id) {
    qv_pipeline_desc pd = {};
    pd.vertex_shader = pass->vertex;
    pd.fragment_shader = pass->fragment;
    pd.layout.attrs[0] = {.location = 0, .format = QV_VERTEX_FLOAT2, .offset = 0};
    // The locations 0 and 3 must match the layout qualifiers in kPostfxVertexSource. The uv
    // follows two 4-byte position floats, hence offset 8 and a stride of 16.
    pd.layout.attrs[1] = {.location = 3, .format = QV_VERTEX_FLOAT2, .offset = 8};
    pd.layout.attr_count = 2;
    pd.layout.stride = 16;
    pd.depth_test = false;
    pd.depth_write = false;
    pd.depth_func = QV_DEPTH_ALWAYS;
    pd.cull_mode = QV_CULL_NONE;
    pd.blend_enabled = false;
    pd.label = pipeline_label;
    pass->pipeline = qv_gfx_make_pipeline(&pd);
  }
  const qv_buffer_desc bd = {.type = QV_BUFFER_VERTEX,
                             .usage = QV_USAGE_STATIC,
                             .data = kTriangle,
                             .size = sizeof kTriangle,
                             .index_type = QV_INDEX_NONE,
                             .label = triangle_label};
  // The buffer is made only once a pipeline exists, so a non-zero triangle id alone proves that
  // every earlier step worked.
  if (pass->pipeline.id) pass->triangle = qv_gfx_make_buffer(&bd);
  if (pass->triangle.id) return true;
  postfx_pass_release(pass);
  return false;
}

void postfx_pass_release(PostfxPass* pass) {
  // Each id is tested because a half-built pass also ends here. Clearing the struct afterwards
  // makes a second release do nothing.
  if (pass->triangle.id) qv_gfx_destroy_buffer(pass->triangle);
  if (pass->pipeline.id) qv_gfx_destroy_pipeline(pass->pipeline);
  if (pass->fragment.id) qv_gfx_destroy_shader(pass->fragment);
  if (pass->vertex.id) qv_gfx_destroy_shader(pass->vertex);
  *pass = {};
}

bool postfx_pass_bind(const PostfxPass* pass) {
  if (!pass->pipeline.id || !pass->triangle.id) return false;
  qv_gfx_bind_pipeline(pass->pipeline);
  qv_gfx_bind_vertex_buffer(pass->triangle);
  return true;
}
