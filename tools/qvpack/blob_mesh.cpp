// MESH blobs: named vertex streams interleaved per vertex, 16- or 32-bit
// indices.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include "engine/core/hash.h"
#include "tools/qvpack/blob_writers.h"
#include "tools/qvpack/pack_format.h"

// Bytes per component, indexed by the QVPACK_COMP_* value, so the table must keep the order of
// that enum. An unknown type gives 0; check_streams refuses such types before the mesh writer
// multiplies by this size.
uint32_t qvpack_comp_size(uint8_t comp_type) {
  static const uint8_t sizes[6] = {1, 1, 2, 2, 2, 4};
  return comp_type < 6 ? sizes[comp_type] : 0;
}

// Establishes what the writer relies on afterwards: stream_count stays inside the streams array,
// and names, data pointers and component types can be used without further tests. The first
// problem found ends the check.
static bool check_streams(const qvpack_mesh_desc* d, char* err, size_t cap) {
  if (d->stream_count == 0 || d->stream_count > QVPACK_MESH_MAX_STREAMS) {
    snprintf(err, cap, "a mesh needs 1..%d streams, got %u", QVPACK_MESH_MAX_STREAMS, d->stream_count);
    return false;
  }
  if (d->vertex_count == 0) {
    snprintf(err, cap, "a mesh needs at least one vertex");
    return false;
  }
  for (uint32_t s = 0; s < d->stream_count; ++s) {
    const qvpack_mesh_stream* st = &d->streams[s];
    if (!st->name || !st->name[0] || !st->data) {
      snprintf(err, cap, "stream %u has no name or no data", s);
      return false;
    }
    if (st->comp_type > QVPACK_COMP_F32 || st->comp_count < 1 || st->comp_count > 4) {
      snprintf(err, cap, "stream '%s': bad component type %u or count %u", st->name, st->comp_type, st->comp_count);
      return false;
    }
    if (st->normalized && (st->comp_type == QVPACK_COMP_F16 || st->comp_type == QVPACK_COMP_F32)) {
      snprintf(err, cap, "stream '%s': float components cannot be normalized", st->name);
      return false;
    }
    // The blob keeps a name only as its 32-bit hash, so hashes are compared instead of text. Two
    // different names that share a hash are refused as well.
    for (uint32_t o = 0; o < s; ++o) {
      if (qv_hash32_str(d->streams[o].name) == qv_hash32_str(st->name)) {
        snprintf(err, cap, "stream '%s' given twice", st->name);
        return false;
      }
    }
  }
  return true;
}

// Returns the width code stored in the header: 0 for no indices, 1 for 16-bit, 2 for 32-bit. In
// automatic mode a highest index of 65535 gives 1 and 65536 gives 2. A forced 16-bit type is
// returned without a range test, which the caller makes.
static uint8_t pick_index_type(const qvpack_mesh_desc* d, uint32_t max_index) {
  if (d->index_count == 0) return 0;
  if (d->index_type == QVPACK_INDEX_32) return 2;
  if (d->index_type == QVPACK_INDEX_16) return 1;
  return max_index <= 0xFFFF ? 1 : 2;
}

bool qvpack_write_mesh(const qvpack_mesh_desc* d, qvpack_buf* out, char* err, size_t cap) {
  if (!check_streams(d, err, cap)) return false;
  uint64_t stride = 0;
  // Three F32 and four U8 components give 12 + 4 = 16 bytes per vertex. With at most 8 streams of
  // 16 bytes, the product with a 32-bit vertex count cannot overflow 64 bits.
  for (uint32_t s = 0; s < d->stream_count; ++s)
    stride += uint64_t(qvpack_comp_size(d->streams[s].comp_type)) * d->streams[s].comp_count;
  uint64_t vertex_bytes = stride * d->vertex_count;
  uint32_t max_index = 0;
  for (uint32_t i = 0; i < d->index_count; ++i) {
    if (d->indices[i] >= d->vertex_count) {
      snprintf(err, cap, "index %u is %u, past the last vertex (%u vertices)", i, d->indices[i], d->vertex_count);
      return false;
    }
    if (d->indices[i] > max_index) max_index = d->indices[i];
  }
  uint8_t index_type = pick_index_type(d, max_index);
  if (index_type == 1 && max_index > 0xFFFF) {
    snprintf(err, cap, "16-bit indices requested, but index %u does not fit", max_index);
    return false;
  }
  uint64_t index_bytes = uint64_t(d->index_count) * (index_type == 2 ? 4 : index_type == 1 ? 2 : 0);
  // Keeping both sizes below 2 GiB means the uint32_t casts in the header lose nothing.
  if (vertex_bytes > 0x7FFFFFFFull || index_bytes > 0x7FFFFFFFull) {
    snprintf(err, cap, "mesh too large (%llu vertex bytes, %llu index bytes)", (unsigned long long)vertex_bytes,
             (unsigned long long)index_bytes);
    return false;
  }

  // Bounds of a float "position" stream, for tools; the loader skips them.
  float bounds[6] = {0, 0, 0, 0, 0, 0};
  for (uint32_t s = 0; s < d->stream_count; ++s) {
    const qvpack_mesh_stream* st = &d->streams[s];
    if (strcmp(st->name, "position") != 0 || st->comp_type != QVPACK_COMP_F32) continue;
    const float* p = static_cast<const float*>(st->data);
    // A stream with one or two components leaves the remaining axes at 0, and a fourth component
    // is ignored. A NaN fails both comparisons, so it never becomes a bound.
    for (uint32_t c = 0; c < st->comp_count && c < 3; ++c) {
      bounds[c] = INFINITY;
      bounds[3 + c] = -INFINITY;
      for (uint32_t v = 0; v < d->vertex_count; ++v) {
        float x = p[size_t(v) * st->comp_count + c];
        if (x < bounds[c]) bounds[c] = x;
        if (x > bounds[3 + c]) bounds[3 + c] = x;
      }
    }
  }

  // The fixed header takes 48 bytes: 24 up to the index byte count, then six floats of bounds. One
  // 8-byte record per stream follows, in the same order as the data inside a vertex.
  qvpack_buf_put(out, "MESH", 4);
  qvpack_buf_u16(out, QVPACK_MESH_VERSION);
  qvpack_buf_u8(out, uint8_t(d->stream_count));
  qvpack_buf_u8(out, index_type);
  qvpack_buf_u32(out, d->vertex_count);
  qvpack_buf_u32(out, index_type ? d->index_count : 0);
  qvpack_buf_u32(out, uint32_t(vertex_bytes));
  qvpack_buf_u32(out, uint32_t(index_bytes));
  for (float b : bounds) qvpack_buf_f32(out, b);
  for (uint32_t s = 0; s < d->stream_count; ++s) {
    const qvpack_mesh_stream* st = &d->streams[s];
    qvpack_buf_u32(out, qv_hash32_str(st->name));
    qvpack_buf_u8(out, st->comp_type);
    qvpack_buf_u8(out, st->comp_count);
    qvpack_buf_u8(out, st->normalized ? 1 : 0);
    qvpack_buf_u8(out, 0);
  }
  // The whole vertex block is reserved at once because v points into the buffer, and a later
  // append may move it. Indices are therefore appended only after this loop is done with v.
  uint8_t* v = qvpack_buf_grow(out, size_t(vertex_bytes));
  for (uint32_t i = 0; i < d->vertex_count; ++i) {
    for (uint32_t s = 0; s < d->stream_count; ++s) {
      const qvpack_mesh_stream* st = &d->streams[s];
      size_t n = size_t(qvpack_comp_size(st->comp_type)) * st->comp_count;
      // Components are stored little-endian, as on every target we build for.
      memcpy(v, static_cast<const uint8_t*>(st->data) + n * i, n);
      v += n;
    }
  }
  for (uint32_t i = 0; index_type && i < d->index_count; ++i) {
    if (index_type == 1)
      qvpack_buf_u16(out, uint16_t(d->indices[i]));
    else
      qvpack_buf_u32(out, d->indices[i]);
  }
  return true;
}
