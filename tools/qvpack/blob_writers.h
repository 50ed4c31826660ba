// qvpack blob writers: turn source data into the exact byte layouts the
// engine's activators read: SHDC shaders, TTEX textures, MESH meshes, ATLS
// atlases, FONT fonts and raw data with its 8-byte prefix.
//
// Each writer validates its input against what the loader accepts and the GPU
// layer's preconditions (so a pack never carries a blob the engine refuses),
// appends the blob to `out` and returns true; on bad input it writes one
// reason into `err` and returns false. Source-text parsers put "FILE:LINE: "
// in front of their reasons. Output depends only on the input.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/qvpack/buf.h"

// >>shader
enum { QVPACK_STAGE_VERTEX = 0, QVPACK_STAGE_FRAGMENT = 1 };
// GLSL body without a "#version" line (the loader prepends it); stored with
// a terminating NUL that the source size counts.
bool qvpack_write_shader(const char* source_name, const uint8_t* text, size_t size, int stage, qvpack_buf* out,
                         char* err, size_t err_cap);

// >>texture
enum {
  QVPACK_PIXEL_RGBA8 = 1,
  QVPACK_PIXEL_RGB8 = 2,
  QVPACK_PIXEL_RG8 = 3,
  QVPACK_PIXEL_R8 = 4,
};
enum {
  QVPACK_FILTER_NEAREST = 0,
  QVPACK_FILTER_LINEAR = 1,
  QVPACK_FILTER_NEAREST_MIPMAP_NEAREST = 2,
  QVPACK_FILTER_LINEAR_MIPMAP_NEAREST = 3,
  QVPACK_FILTER_NEAREST_MIPMAP_LINEAR = 4,
  QVPACK_FILTER_LINEAR_MIPMAP_LINEAR = 5,
};
enum { QVPACK_WRAP_CLAMP = 0, QVPACK_WRAP_REPEAT = 1, QVPACK_WRAP_MIRROR = 2 };
enum { QVPACK_TEXTURE_MAX_SIDE = 16384 };

struct qvpack_texture_desc {
  uint32_t width;
  uint32_t height;
  uint8_t format;  // QVPACK_PIXEL_*
  uint8_t min_filter;
  uint8_t mag_filter;
  uint8_t wrap_u;
  uint8_t wrap_v;
  bool mipmaps;
};

inline uint32_t qvpack_pixel_bytes(uint8_t format) { return 5u - format; }
// Raw pixels, tightly packed rows, the first row becoming texture row 0. A
// mipmapped texture is written with its whole mip chain after the pixels.
bool qvpack_write_texture(const qvpack_texture_desc* desc, const uint8_t* pixels, size_t size, qvpack_buf* out,
                          char* err, size_t err_cap);
// The bytes of a whole mip chain of a w x h image, and the chain itself:
// level 0 (the pixels) first, each level after it half the size (rounded
// down, at least 1) down to 1 x 1; `out` holds qvpack_mip_chain_bytes.
size_t qvpack_mip_chain_bytes(uint32_t width, uint32_t height, uint32_t bytes_per_pixel);
bool qvpack_make_mip_chain(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytes_per_pixel,
                           uint8_t* out);

// >>mesh
enum {
  QVPACK_COMP_U8 = 0,
  QVPACK_COMP_I8 = 1,
  QVPACK_COMP_U16 = 2,
  QVPACK_COMP_I16 = 3,
  QVPACK_COMP_F16 = 4,
  QVPACK_COMP_F32 = 5,
};
enum { QVPACK_INDEX_AUTO = 0, QVPACK_INDEX_16 = 1, QVPACK_INDEX_32 = 2 };
enum { QVPACK_MESH_MAX_STREAMS = 8 };

struct qvpack_mesh_stream {
  const char* name;    // vertex attribute name, e.g. "position"
  uint8_t comp_type;   // QVPACK_COMP_*
  uint8_t comp_count;  // 1..4
  uint8_t normalized;  // integer types only
  const void* data;    // vertex_count * comp_count components, tightly packed
};

struct qvpack_mesh_desc {
  qvpack_mesh_stream streams[QVPACK_MESH_MAX_STREAMS];
  uint32_t stream_count;
  uint32_t vertex_count;
  const uint32_t* indices;  // may be null when index_count is 0
  uint32_t index_count;
  uint8_t index_type;  // QVPACK_INDEX_AUTO: 16-bit when every index fits
};

uint32_t qvpack_comp_size(uint8_t comp_type);
// Interleaves the streams in the given order. Header bytes 24..47 (not read
// by the loader) carry the bounds of a float "position" stream: min xyz,
// max xyz as six floats (zeros without one).
bool qvpack_write_mesh(const qvpack_mesh_desc* desc, qvpack_buf* out, char* err, size_t err_cap);

// >>atlas
enum { QVPACK_ATLAS_MAX_PAGES = 8 };

struct qvpack_atlas_page {
  char path[256];  // resource path of the page texture
  uint64_t texture_id;
  uint32_t width;
  uint32_t height;
  int line;
};

struct qvpack_atlas_region {
  char name[128];
  uint64_t id;          // XXH64 of the name
  uint16_t x, y, w, h;  // pixels on the page, y downwards from the top row
  int16_t offset_x, offset_y;
  float pair[2];
  uint16_t nine[4];  // left, top, right, bottom
  uint8_t page;
  uint8_t flag;
  uint8_t extra;
  int line;
};

struct qvpack_atlas {
  qvpack_atlas_page pages[QVPACK_ATLAS_MAX_PAGES];
  uint32_t page_count;
  qvpack_atlas_region* regions;
  uint32_t region_count;
  uint32_t region_cap;
};

void qvpack_atlas_free(qvpack_atlas* atlas);
// Region list text: "page PATH WIDTH HEIGHT" lines, then "region NAME X Y W H
// [page=N] [offset=X,Y] [pair=A,B] [nine=L,T,R,B] [flag=N] [extra=N]" lines;
// '#' starts a comment.
bool qvpack_atlas_parse(const char* file, const char* text, size_t size, qvpack_atlas* out, char* err, size_t err_cap);
// Each region becomes a quad: vertices (0,0) (w,0) (w,h) (0,h) in pixels,
// y downwards like the image, indices 0 1 2 0 2 3.
bool qvpack_write_atlas(const qvpack_atlas* atlas, qvpack_buf* out, char* err, size_t err_cap);

// >>font
enum { QVPACK_FONT_MAX_CURVES = 256, QVPACK_FONT_MAX_GLYPHS = 65535 };

struct qvpack_glyph_set {
  uint32_t* codepoints;  // sorted ascending, unique
  uint32_t count;
  uint32_t cap;
};

void qvpack_glyph_set_free(qvpack_glyph_set* set);
void qvpack_glyph_set_add(qvpack_glyph_set* set, uint32_t codepoint);
// Glyph list text: per line "U+XXXX", "U+XXXX-U+YYYY" or a double-quoted UTF-8
// string whose characters are all taken; '#' starts a comment.
bool qvpack_glyph_set_parse(const char* file, const char* text, size_t size, qvpack_glyph_set* out, char* err,
                            size_t err_cap);

// TrueType (or CFF) font through stb_truetype. A code point the font lacks is
// an error unless `skip_missing`.
bool qvpack_write_font(const uint8_t* ttf, size_t size, const qvpack_glyph_set* glyphs, bool skip_missing,
                       qvpack_buf* out, char* err, size_t err_cap);

// >>raw
// The 8-byte prefix (kind, payload length), then the bytes.
void qvpack_write_raw(const char kind[4], const uint8_t* data, size_t size, qvpack_buf* out);
