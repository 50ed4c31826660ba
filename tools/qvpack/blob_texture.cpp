// TTEX texture blobs with raw pixel payloads.
#include <stdio.h>

#include "tools/qvpack/blob_writers.h"
#include "tools/qvpack/pack_format.h"

enum { TTEX_FLAG_MIPMAPS = 0x02 };

bool qvpack_write_texture(const qvpack_texture_desc* d, const uint8_t* pixels, size_t size, qvpack_buf* out, char* err,
                          size_t cap) {
  // Must come before the size computation: qvpack_pixel_bytes is 5 - format, which gives 4 to 1
  // bytes only for formats 1 to 4.
  if (d->format < QVPACK_PIXEL_RGBA8 || d->format > QVPACK_PIXEL_R8) {
    snprintf(err, cap, "unsupported pixel format %u", d->format);
    return false;
  }
  if (d->width == 0 || d->height == 0 || d->width > QVPACK_TEXTURE_MAX_SIDE || d->height > QVPACK_TEXTURE_MAX_SIDE) {
    snprintf(err, cap, "texture size %ux%u outside 1..%d", d->width, d->height, QVPACK_TEXTURE_MAX_SIDE);
    return false;
  }
  // Both tests lean on the enum order: nearest and linear come first and the mipmapped filters
  // after them. A mipmapped filter is thus refused for magnification but allowed for minification.
  if (d->min_filter > QVPACK_FILTER_LINEAR_MIPMAP_LINEAR || d->mag_filter > QVPACK_FILTER_LINEAR) {
    snprintf(err, cap, "bad filter (min %u, mag %u)", d->min_filter, d->mag_filter);
    return false;
  }
  // The GPU layer refuses a mipmapped min filter on a texture without mipmaps.
  if (d->min_filter > QVPACK_FILTER_LINEAR && !d->mipmaps) {
    snprintf(err, cap, "a mipmap min filter needs mipmaps=1");
    return false;
  }
  if (d->wrap_u > QVPACK_WRAP_MIRROR || d->wrap_v > QVPACK_WRAP_MIRROR) {
    snprintf(err, cap, "bad wrap mode (u %u, v %u)", d->wrap_u, d->wrap_v);
    return false;
  }
  // The product is taken in 64 bits. The largest texture, 16384x16384 RGBA8, needs 1073741824
  // bytes, so the 32-bit size field below can hold any size that passes.
  uint64_t expected = uint64_t(d->width) * d->height * qvpack_pixel_bytes(d->format);
  if (size != expected) {
    snprintf(err, cap, "pixel data is %zu bytes, %ux%u needs %llu", size, d->width, d->height,
             (unsigned long long)expected);
    return false;
  }
  // The fields up to and including the payload size take 28 bytes, and the pixels follow directly.
  // Changing a field's width or place moves everything after it.
  qvpack_buf_put(out, "TTEX", 4);
  qvpack_buf_u16(out, QVPACK_TTEX_VERSION);
  qvpack_buf_u16(out, d->format);
  qvpack_buf_u32(out, d->width);
  qvpack_buf_u32(out, d->height);
  qvpack_buf_u16(out, 0);
  qvpack_buf_u8(out, 0);  // raw pixels
  qvpack_buf_u8(out, d->mipmaps ? TTEX_FLAG_MIPMAPS : 0);
  qvpack_buf_u8(out, d->min_filter);
  qvpack_buf_u8(out, d->mag_filter);
  qvpack_buf_u8(out, d->wrap_u);
  qvpack_buf_u8(out, d->wrap_v);
  qvpack_buf_u32(out, uint32_t(size));
  qvpack_buf_put(out, pixels, size);
  return true;
}
