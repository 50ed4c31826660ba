// GPU resources from asset-pack blobs: textures ("TTEX", resource type 2),
// meshes ("MESH", type 1) and shaders ("SHDC", type 3). Each activator runs
// parse -> validate -> create and returns the new handle value, or 0 after
// logging exactly one reason under the tag "gfx" (a creation failure inside
// the graphics API may add that call's own message first); nothing of a
// refused blob remains. The signatures match the pack registry's type
// callbacks, which the application registers.
//
// The parse functions need no GPU (not even an initialised module); the
// activators and deactivators need qv_gfx_init. Basis Universal payloads are
// validated and then refused: the transcoder is not part of this build.
#pragma once

#include <stdint.h>

#include "engine/gfx/gfx.h"

enum {
  QV_TEXTURE_BLOB_HEADER = 28,
  QV_TEXTURE_BLOB_VERSION = 3,
  QV_TEXTURE_BLOB_FLAG_MIPMAPS = 1u << 1,
  // With the mipmap flag: the raw payload holds every mip level, level 0
  // first (see qv_texture_desc.data_has_mip_levels), so none is generated.
  QV_TEXTURE_BLOB_FLAG_MIP_LEVELS = 1u << 2,
  QV_TEXTURE_COMPRESSION_RAW = 0,
  QV_TEXTURE_COMPRESSION_BASIS = 1,
  QV_MESH_BLOB_HEADER = 48,
  QV_MESH_BLOB_VERSION = 2,
  QV_MESH_STREAM_BYTES = 8,
  QV_SHADER_BLOB_HEADER = 12,
  QV_SHADER_BLOB_VERSION = 1,
};

// >>parsed blobs (pointers into the caller's bytes)
typedef struct qv_texture_blob {
  uint16_t format;
  uint32_t width;
  uint32_t height;
  uint8_t compression;
  uint8_t flags;
  uint8_t min_filter;
  uint8_t mag_filter;
  uint8_t wrap_u;
  uint8_t wrap_v;
  uint32_t data_size;
  const uint8_t* payload;
  uint32_t basis_target;  // Basis payloads: the target the caps choose
} qv_texture_blob;

typedef struct qv_mesh_blob {
  uint8_t stream_count;
  uint8_t index_type;
  uint32_t vertex_count;
  uint32_t index_count;
  uint32_t vertex_data_size;
  uint32_t index_data_size;
  qv_mesh_stream streams[QV_GFX_MAX_MESH_STREAMS];
  const uint8_t* stream_table;
  const uint8_t* vertex_data;
  const uint8_t* index_data;
  uint16_t stride;
} qv_mesh_blob;

typedef struct qv_shader_blob {
  uint8_t stage;
  uint32_t source_size;
  const char* source;  // NUL-terminated inside the blob
} qv_shader_blob;

// Parse and validate; false after logging the reason. `caps` gives the size
// limit and, for Basis payloads, the target choice.
bool qv_gfx_parse_texture_blob(const uint8_t* bytes, uint32_t size, const qv_gfx_caps* caps, qv_texture_blob* out);
bool qv_gfx_parse_mesh_blob(const uint8_t* bytes, uint32_t size, qv_mesh_blob* out);
bool qv_gfx_parse_shader_blob(const uint8_t* bytes, uint32_t size, qv_shader_blob* out);

// Stride of an interleaved vertex: the sum of component size x count.
uint16_t qv_gfx_mesh_stride(const qv_mesh_stream* streams, uint32_t count);
uint32_t qv_gfx_mesh_component_size(uint32_t component_type);

// >>activation (resource type callbacks)
uint32_t qv_gfx_activate_texture(const uint8_t* bytes, uint32_t size);
uint32_t qv_gfx_activate_mesh(const uint8_t* bytes, uint32_t size);
uint32_t qv_gfx_activate_shader(const uint8_t* bytes, uint32_t size);
void qv_gfx_deactivate_texture(uint32_t value);
void qv_gfx_deactivate_mesh(uint32_t value);
void qv_gfx_deactivate_shader(uint32_t value);
