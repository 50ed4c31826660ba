// Shared by the graphics tests: a capturing log sink and builders for TTEX,
// MESH, SHDC blobs and Basis headers.
#pragma once

#include <string.h>

#include <string>
#include <vector>

#include "engine/core/hash.h"
#include "engine/gfx/blob.h"
#include "engine/log/log.h"

namespace gfxtest {

struct LogLine {
  int level;
  std::string tag;
  std::string text;
};

// Registers itself as a sink for its lifetime.
struct LogCapture {
  std::vector<LogLine> lines;
  // The sink is registered with this object's address, so the object must stay where it is until
  // the destructor removes it. Copying is deleted below for that reason.
  LogCapture() { qv_log_add_sink(&LogCapture::sink, this); }
  ~LogCapture() { qv_log_remove_sink(&LogCapture::sink, this); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // Static because the log takes a plain function pointer; the object comes back through user. tag
  // and message must not be null, since both become a std::string.
  static void sink(int level, const char* tag, const char* message, void* user) {
    static_cast<LogCapture*>(user)->lines.push_back({level, tag, message});
  }
  void clear() { lines.clear(); }
  // Texts of the "gfx" lines, in order.
  std::vector<std::string> gfx() const {
    std::vector<std::string> out;
    for (const LogLine& l : lines)
      if (l.tag == "gfx") out.push_back(l.text);
    return out;
  }
  bool has(const std::string& text) const {
    for (const LogLine& l : lines)
      if (l.text == text) return true;
    return false;
  }
};

using Bytes = std::vector<uint8_t>;

// The first size + extra bytes of b when extra is negative, else b.
inline Bytes cut(const Bytes& b, int64_t extra) {
  if (extra >= 0) return b;
  // Cuts from the end: 44 bytes with extra -4 leave the first 40. The cut must not be larger than
  // the blob.
  return Bytes(b.begin(), b.begin() + (ptrdiff_t)(b.size() - (size_t)(-extra)));
}

inline void put16(Bytes& b, size_t at, uint32_t v) {
  b[at] = (uint8_t)v;
  b[at + 1] = (uint8_t)(v >> 8);
}
inline void put32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}
// Writes the low bytes of v, lowest first, over what is there: v = 1 with 3 bytes gives 01 00 00.
// The buffer must already reach at + bytes, and bytes must not exceed 4, the width of v.
inline void put_le(Bytes& b, size_t at, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + i] = (uint8_t)(v >> (8 * i));
}

// Fill in the fields, then call build(). Nothing checks the fields against each other, so a test
// can make the header disagree with the payload.
struct TextureBlob {
  uint16_t version = 3;
  uint16_t format = 1;
  uint32_t width = 2;
  uint32_t height = 2;
  uint8_t compression = 0;
  uint8_t flags = 0;
  uint8_t min_filter = 0;
  uint8_t mag_filter = 0;
  uint8_t wrap_u = 0;
  uint8_t wrap_v = 0;
  Bytes payload;              // raw pixels or a Basis file
  int64_t data_size = -1;     // -1: payload size
  int64_t extra_bytes = 0;    // negative cuts the blob short

  Bytes build() const {
    size_t grow = extra_bytes > 0 ? (size_t)extra_bytes : 0;
    // A 28-byte header, then the payload, then any extra zero bytes. Header bytes 16 and 17 are
    // not written and stay 0. A 16-byte payload gives a 44-byte blob.
    Bytes b(28 + payload.size() + grow, 0);
    memcpy(b.data(), "TTEX", 4);
    put16(b, 4, version);
    put16(b, 6, format);
    put32(b, 8, width);
    put32(b, 12, height);
    b[18] = compression;
    b[19] = flags;
    b[20] = min_filter;
    b[21] = mag_filter;
    b[22] = wrap_u;
    b[23] = wrap_v;
    put32(b, 24, data_size < 0 ? (uint32_t)payload.size() : (uint32_t)data_size);
    if (!payload.empty()) memcpy(b.data() + 28, payload.data(), payload.size());
    return cut(b, extra_bytes);
  }
};

// Raw pixels of w x h with `bpp` bytes each, value = running counter.
inline Bytes pixels(uint32_t w, uint32_t h, uint32_t bpp) {
  Bytes p(w * h * bpp);
  // 37 is odd, so the values run 11, 48, 85 and so on and repeat only after 256 bytes. Swapped
  // pixels or channels therefore show up in a comparison.
  for (size_t i = 0; i < p.size(); ++i) p[i] = (uint8_t)(i * 37 + 11);
  return p;
}

struct StreamDesc {
  // Borrowed pointer: it must stay valid until build() has hashed the name.
  const char* name;
  uint8_t type;   // 0 u8 ... 5 f32
  uint8_t count;  // components
  uint8_t normalized;
};

struct MeshBlob {
  uint16_t version = 2;
  std::vector<StreamDesc> streams;
  // Starts with one stream of two floats, so the stride is 8 and the default three vertices take
  // 24 bytes. A pushed stream comes after position; assign to streams to replace it.
  MeshBlob() { streams.push_back(StreamDesc{"position", 5, 2, 0}); }
  uint8_t index_type = 0;
  uint32_t vertex_count = 3;
  uint32_t index_count = 0;
  Bytes vertex_data;        // default: zeros sized for vertex_count
  Bytes index_data;
  // The overrides change the numbers in the header and leave the data itself as it is.
  int64_t stream_count_override = -1;
  int64_t vertex_data_size_override = -1;
  int64_t index_data_size_override = -1;
  int64_t extra_bytes = 0;

  uint32_t stride() const {
    static const uint32_t sizes[6] = {1, 1, 2, 2, 2, 4};
    uint32_t s = 0;
    // A type above 5 adds 0 bytes, which lets a test write an invalid type without reading past
    // the table.
    for (const StreamDesc& d : streams) s += (d.type < 6 ? sizes[d.type] : 0) * d.count;
    return s;
  }

  Bytes build() const {
    Bytes vd = vertex_data.empty() ? Bytes(vertex_count * stride(), 0) : vertex_data;
    size_t table = 8 * streams.size();
    size_t grow = extra_bytes > 0 ? (size_t)extra_bytes : 0;
    // Header, 8 bytes per stream, vertices, then indices: the default mesh is 48 + 8 + 24 = 80
    // bytes.
    Bytes b(48 + table + vd.size() + index_data.size() + grow, 0);
    memcpy(b.data(), "MESH", 4);
    put16(b, 4, version);
    b[6] = stream_count_override >= 0 ? (uint8_t)stream_count_override : (uint8_t)streams.size();
    b[7] = index_type;
    put32(b, 8, vertex_count);
    put32(b, 12, index_count);
    put32(b, 16, vertex_data_size_override >= 0 ? (uint32_t)vertex_data_size_override : (uint32_t)vd.size());
    put32(b, 20, index_data_size_override >= 0 ? (uint32_t)index_data_size_override : (uint32_t)index_data.size());
    size_t at = 48;
    for (const StreamDesc& d : streams) {
      put32(b, at, qv_hash32_str(d.name));
      b[at + 4] = d.type;
      b[at + 5] = d.count;
      b[at + 6] = d.normalized;
      at += 8;
    }
    if (!vd.empty()) memcpy(b.data() + at, vd.data(), vd.size());
    at += vd.size();
    if (!index_data.empty()) memcpy(b.data() + at, index_data.data(), index_data.size());
    return cut(b, extra_bytes);
  }
};

inline Bytes u16_indices(std::initializer_list<uint16_t> v) {
  Bytes b;
  for (uint16_t i : v) {
    b.push_back((uint8_t)i);
    b.push_back((uint8_t)(i >> 8));
  }
  return b;
}

inline Bytes u32_indices(std::initializer_list<uint32_t> v) {
  Bytes b;
  for (uint32_t i : v)
    for (int k = 0; k < 4; ++k) b.push_back((uint8_t)(i >> (8 * k)));
  return b;
}

inline Bytes float_bytes(std::initializer_list<float> v) {
  Bytes b(v.size() * 4);
  size_t at = 0;
  for (float f : v) {
    // Copies the float in the byte order of the machine running the test, unlike the index
    // helpers, which write the low byte first.
    memcpy(&b[at], &f, 4);
    at += 4;
  }
  return b;
}

struct ShaderBlob {
  uint16_t version = 1;
  uint8_t stage = 0;
  std::string source = "void main() { gl_Position = vec4(0.0); }\n";
  bool terminate = true;
  int64_t source_size_override = -1;

  Bytes build() const {
    // The terminator is counted but not copied: the buffer is zero-filled, so its last byte is
    // already 0.
    size_t n = source.size() + (terminate ? 1 : 0);
    Bytes b(12 + n, 0);
    memcpy(b.data(), "SHDC", 4);
    put16(b, 4, version);
    b[6] = stage;
    put32(b, 8, source_size_override >= 0 ? (uint32_t)source_size_override : (uint32_t)n);
    if (!source.empty()) memcpy(b.data() + 12, source.data(), source.size());
    return b;
  }
};

// A minimal Basis Universal file that passes the quick header check:
// one ETC1S image of one slice, slice table right after the header, and
// `data_bytes` bytes of (meaningless) data after the header in total.
struct BasisFile {
  uint32_t signature = 0x4273;
  uint32_t version = 0x13;
  uint32_t header_size = 77;
  uint32_t total_slices = 1;
  uint32_t total_images = 1;
  uint8_t tex_format = 0;  // ETC1S
  uint16_t flags = 1;      // ETC1S flag
  uint8_t tex_type = 0;
  uint32_t tables_offset = 0;
  uint32_t tables_size = 0;
  int64_t slice_desc_offset = -1;  // -1: right after the header
  std::vector<uint8_t> slice_flags;  // per slice; default 0
  uint32_t data_bytes = 64;
  int64_t data_size_override = -1;

  Bytes build() const {
    uint32_t slices_bytes = 23 * total_slices;
    // The data is never smaller than the slice table: 10 slices need 230 bytes, so the default 64
    // is raised to 230.
    uint32_t data = data_bytes < slices_bytes ? slices_bytes : data_bytes;
    Bytes b(77 + data, 0);
    put_le(b, 0, signature, 2);
    put_le(b, 2, version, 2);
    put_le(b, 4, header_size, 2);
    put_le(b, 8, data_size_override >= 0 ? (uint32_t)data_size_override : data, 4);
    put_le(b, 14, total_slices, 3);
    put_le(b, 17, total_images, 3);
    b[20] = tex_format;
    put_le(b, 21, flags, 2);
    b[23] = tex_type;
    put_le(b, 57, tables_offset, 4);
    put_le(b, 61, tables_size, 4);
    uint32_t sdo = slice_desc_offset >= 0 ? (uint32_t)slice_desc_offset : 77;
    put_le(b, 65, sdo, 4);
    // Stops before a descriptor that would run past the end, which matters when slice_desc_offset
    // is moved. By default the one descriptor ends at 77 + 23 = 100 in a file of 141 bytes.
    for (uint32_t i = 0; i < total_slices && sdo + 23 * (i + 1) <= b.size(); ++i) {
      size_t at = sdo + 23 * i;
      put_le(b, at + 0, 0, 3);  // image 0
      b[at + 4] = i < slice_flags.size() ? slice_flags[i] : 0;
      put_le(b, at + 5, 4, 2);  // 4x4
      put_le(b, at + 7, 4, 2);
      put_le(b, at + 9, 1, 2);
      put_le(b, at + 11, 1, 2);
    }
    return b;
  }
};

}  // namespace gfxtest
