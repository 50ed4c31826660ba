// MESH blobs: parse, validate, create (a vertex buffer, an optional index
// buffer and the mesh record with its layout hash).
#include <string.h>

#include "engine/core/hash.h"
#include "engine/gfx/blob.h"
#include "engine/gfx/blob_util.h"
#include "engine/gfx/gfx_internal.h"
#include "engine/log/log.h"

// Turns a MESH blob into a pooled mesh record that owns one vertex buffer and at most one index
// buffer. The parser checks the header, the stream table, the data sizes and the index values, and
// yields pointers into the caller's bytes. Activation uploads from those pointers, takes a mesh
// slot last and undoes earlier steps on failure. Deactivation releases the buffers, then the slot.
// The records and the mesh pool live in g_gfx, so both need an initialised module, while parsing
// does not.
static const char kTag[] = "gfx";

// Size 0 marks an unknown type, which the parser uses as its test; a new type needs an entry in
// the table and a higher bound.
uint32_t qv_gfx_mesh_component_size(uint32_t component_type) {
  static const uint8_t kSizes[6] = {1, 1, 2, 2, 2, 4};
  return component_type < 6 ? kSizes[component_type] : 0;
}

// For parsed streams the cast loses nothing: a stream takes at most 4 x 4 = 16 bytes and the 8-bit
// stream count keeps the sum under 4096. Type 5 x 3 plus type 1 x 4 gives 12 + 4 = 16.
uint16_t qv_gfx_mesh_stride(const qv_mesh_stream* streams, uint32_t count) {
  uint32_t stride = 0;
  for (uint32_t i = 0; i < count; ++i)
    stride += qv_gfx_mesh_component_size(streams[i].component_type) * streams[i].component_count;
  return (uint16_t)stride;
}

// >>parse and validate
bool qv_gfx_parse_mesh_blob(const uint8_t* bytes, uint32_t size, qv_mesh_blob* out) {
  // Checked first, since the header fields below are read without further bounds tests.
  if (!bytes || size < QV_MESH_BLOB_HEADER) {
    qv_log(QV_LOG_ERROR, kTag, "activate_mesh: blob too small");
    return false;
  }
  if (memcmp(bytes, "MESH", 4) != 0) {
    qv_log(QV_LOG_ERROR, kTag, "activate_mesh: bad magic");
    return false;
  }
  uint16_t version = qv_le_u16(bytes + 4);
  if (version != QV_MESH_BLOB_VERSION) {
    qv_log(QV_LOG_ERROR, kTag, "activate_mesh: unsupported version %u (expected 2)", (unsigned)version);
    return false;
  }
  qv_mesh_blob m;
  // Leaves stream entries past stream_count zero; activation copies the whole array.
  memset(&m, 0, sizeof m);
  m.stream_count = bytes[6];
  m.index_type = bytes[7];
  m.vertex_count = qv_le_u32(bytes + 8);
  m.index_count = qv_le_u32(bytes + 12);
  m.vertex_data_size = qv_le_u32(bytes + 16);
  m.index_data_size = qv_le_u32(bytes + 20);
  if (m.index_type > QV_INDEX_U32) {
    qv_log(QV_LOG_ERROR, kTag, "activate_mesh: invalid index_type");
    return false;
  }
  // The upper bound also protects the fixed streams array filled below.
  if (m.stream_count == 0 || m.stream_count > QV_GFX_MAX_MESH_STREAMS) {
    qv_log(QV_LOG_ERROR, kTag, "activate_mesh: invalid stream_count");
    return false;
  }
  // Sizes are summed in 64 bits so that two large 32-bit sizes cannot wrap past the check. Two
  // streams, 64 vertex bytes and 12 index bytes need 48 + 16 + 64 + 12 = 140. Extra bytes at the
  // end are tolerated.
  uint64_t table_bytes = (uint64_t)QV_MESH_STREAM_BYTES * m.stream_count;
  uint64_t total = QV_MESH_BLOB_HEADER + table_bytes + m.vertex_data_size + (uint64_t)m.index_data_size;
  if (total > size) {
    qv_log(QV_LOG_ERROR, kTag, "activate_mesh: blob truncated");
    return false;
  }
  // The sections follow each other without padding. These pointers stay usable just as long as the
  // caller's blob does.
  m.stream_table = bytes + QV_MESH_BLOB_HEADER;
  m.vertex_data = m.stream_table + table_bytes;
  m.index_data = m.vertex_data + m.vertex_data_size;
  for (uint32_t i = 0; i < m.stream_count; ++i) {
    const uint8_t* s = m.stream_table + i * QV_MESH_STREAM_BYTES;
    m.streams[i].name_hash = qv_le_u32(s);
    m.streams[i].component_type = s[4];
    m.streams[i].component_count = s[5];
    m.streams[i].normalized = s[6];
    m.streams[i].reserved = s[7];
    // A vertex attribute has 1 to 4 components of a known type; anything
    // else would give the GPU a layout it cannot take.
    if (m.streams[i].component_count < 1 || m.streams[i].component_count > 4) {
      qv_log(QV_LOG_ERROR, kTag, "activate_mesh: stream %u has %u components (expected 1 to 4)", (unsigned)i,
             (unsigned)m.streams[i].component_count);
      return false;
    }
    if (qv_gfx_mesh_component_size(m.streams[i].component_type) == 0) {
      qv_log(QV_LOG_ERROR, kTag, "activate_mesh: stream %u has unknown component type %u", (unsigned)i,
             (unsigned)m.streams[i].component_type);
      return false;
    }
  }
  m.stride = qv_gfx_mesh_stride(m.streams, m.stream_count);

  // Counts the GPU will trust must fit the data given: a draw must never
  // read beyond the buffers.
  uint64_t vertex_bytes = (uint64_t)m.vertex_count * m.stride;
  // 100 vertices with stride 16 need 1600 bytes; a larger vertex section is accepted.
  if (vertex_bytes > m.vertex_data_size) {
    qv_log(QV_LOG_ERROR, kTag, "activate_mesh: vertex data %u bytes < %llu needed for %u vertices",
           (unsigned)m.vertex_data_size, (unsigned long long)vertex_bytes, (unsigned)m.vertex_count);
    return false;
  }
  if (m.index_type == QV_INDEX_NONE) {
    if (m.index_count != 0) {
      qv_log(QV_LOG_ERROR, kTag, "activate_mesh: %u indices without an index type", (unsigned)m.index_count);
      return false;
    }
  } else {
    // NONE and values above U32 are excluded by now, so whatever is not U32 is the 2-byte type.
    uint32_t index_size = m.index_type == QV_INDEX_U32 ? 4 : 2;
    uint64_t index_bytes = (uint64_t)m.index_count * index_size;
    if (index_bytes > m.index_data_size) {
      qv_log(QV_LOG_ERROR, kTag, "activate_mesh: index data %u bytes < %llu needed for %u indices",
             (unsigned)m.index_data_size, (unsigned long long)index_bytes, (unsigned)m.index_count);
      return false;
    }
    // Reads each index once, so the cost grows with index_count. With 3 vertices the valid indices
    // are 0 to 2; with none, the first index already fails.
    for (uint32_t i = 0; i < m.index_count; ++i) {
      const uint8_t* p = m.index_data + (size_t)i * index_size;
      uint32_t index = index_size == 4 ? qv_le_u32(p) : qv_le_u16(p);
      if (index >= m.vertex_count) {
        qv_log(QV_LOG_ERROR, kTag, "activate_mesh: index %u out of range (%u vertices)", (unsigned)index,
               (unsigned)m.vertex_count);
        return false;
      }
    }
  }
  if (out) *out = m;
  return true;
}

// >>create
uint32_t qv_gfx_activate_mesh(const uint8_t* bytes, uint32_t size) {
  qv_gfx_require_init("qv_gfx_activate_mesh");
  qv_mesh_blob m;
  if (!qv_gfx_parse_mesh_blob(bytes, size, &m)) return 0;

  qv_buffer_desc vd;
  memset(&vd, 0, sizeof vd);
  vd.type = QV_BUFFER_VERTEX;
  vd.usage = QV_USAGE_STATIC;
  vd.data = m.vertex_data;
  // Uploads the declared section whole, including bytes beyond vertex_count x stride.
  vd.size = m.vertex_data_size;
  qv_buffer vertex_buffer = qv_gfx_make_buffer(&vd);
  if (!vertex_buffer.id) {
    qv_log(QV_LOG_ERROR, kTag, "activate_mesh: VBO creation failed");
    return 0;
  }
  // Id 0 stands for "no index buffer"; cleanup here and deactivation test for it.
  qv_buffer index_buffer = {0};
  if (m.index_type != QV_INDEX_NONE && m.index_data_size != 0) {
    qv_buffer_desc id;
    memset(&id, 0, sizeof id);
    id.type = QV_BUFFER_INDEX;
    id.usage = QV_USAGE_STATIC;
    id.data = m.index_data;
    id.size = m.index_data_size;
    id.index_type = m.index_type;
    index_buffer = qv_gfx_make_buffer(&id);
    if (!index_buffer.id) {
      qv_log(QV_LOG_ERROR, kTag, "activate_mesh: IBO creation failed");
      // The vertex buffer has no record pointing to it yet, so it must be released here.
      qv_gfx_destroy_buffer(vertex_buffer);
      return 0;
    }
  }
  // The slot is taken after both buffers exist, so a live mesh handle never refers to a half-built
  // record.
  uint32_t handle = qv_pool_alloc(&g_gfx.meshes);
  if (!handle) {
    qv_log(QV_LOG_ERROR, kTag, "activate_mesh: mesh pool full");
    if (index_buffer.id) qv_gfx_destroy_buffer(index_buffer);
    qv_gfx_destroy_buffer(vertex_buffer);
    return 0;
  }
  qv_mesh_info* info = &g_gfx.mesh_info[qv_pool_index(handle)];
  memset(info, 0, sizeof *info);
  info->vertex_buffer = vertex_buffer;
  info->index_buffer = index_buffer;
  info->vertex_count = m.vertex_count;
  info->index_count = m.index_count;
  info->stream_count = m.stream_count;
  info->index_type = m.index_type;
  memcpy(info->streams, m.streams, sizeof info->streams);
  info->stride = m.stride;
  // Hashes the raw table bytes, reserved byte and stream order included, so the same attributes in
  // another order are different input.
  info->layout_hash = qv_hash32(m.stream_table, (size_t)QV_MESH_STREAM_BYTES * m.stream_count);
  return handle;
}

void qv_gfx_deactivate_mesh(uint32_t value) {
  qv_gfx_require_init("qv_gfx_deactivate_mesh");
  // Rejects a handle whose slot was freed, so a second deactivation does not destroy buffers
  // twice.
  if (!qv_pool_valid(&g_gfx.meshes, value)) {
    qv_log(QV_LOG_ERROR, kTag, "deactivate_mesh: invalid or stale handle");
    return;
  }
  qv_mesh_info* info = &g_gfx.mesh_info[qv_pool_index(value)];
  // The buffer ids are stored in the record, so they are used before it is cleared, and the slot
  // is given back last.
  qv_gfx_destroy_buffer(info->vertex_buffer);
  if (info->index_buffer.id) qv_gfx_destroy_buffer(info->index_buffer);
  memset(info, 0, sizeof *info);
  qv_pool_free(&g_gfx.meshes, value);
}
