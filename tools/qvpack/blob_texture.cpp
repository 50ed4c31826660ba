// TTEX texture blobs with raw pixel payloads.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/qvpack/blob_writers.h"
#include "tools/qvpack/pack_format.h"

enum { TTEX_FLAG_MIPMAPS = 0x02, TTEX_FLAG_MIP_LEVELS = 0x04 };

namespace {

// The level below a w x h level: each texel the average of its 2 x 2
// parents (the last row or column again on an odd side), the two of a row
// first, halves rounded up at each step - what Mesa's software rasteriser
// makes of glGenerateMipmap, so a shipped chain looks the same there as a
// generated one did.
void next_level(const uint8_t* src, uint32_t w, uint32_t h, uint32_t bpp, uint8_t* dst) {
  uint32_t nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
  for (uint32_t y = 0; y < nh; ++y)
    for (uint32_t x = 0; x < nw; ++x) {
      uint32_t x0 = 2 * x < w ? 2 * x : w - 1, x1 = 2 * x + 1 < w ? 2 * x + 1 : w - 1;
      uint32_t y0 = 2 * y < h ? 2 * y : h - 1, y1 = 2 * y + 1 < h ? 2 * y + 1 : h - 1;
      for (uint32_t c = 0; c < bpp; ++c) {
        unsigned a = src[(y0 * w + x0) * bpp + c], b = src[(y0 * w + x1) * bpp + c];
        unsigned d = src[(y1 * w + x0) * bpp + c], e = src[(y1 * w + x1) * bpp + c];
        dst[(y * nw + x) * bpp + c] = uint8_t((((a + b + 1) >> 1) + ((d + e + 1) >> 1) + 1) >> 1);
      }
    }
}

}  // namespace

size_t qvpack_mip_chain_bytes(uint32_t width, uint32_t height, uint32_t bytes_per_pixel) {
  size_t bytes = 0;
  for (;;) {
    bytes += size_t(width) * height * bytes_per_pixel;
    if (width == 1 && height == 1) return bytes;
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
  }
}

bool qvpack_make_mip_chain(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t bytes_per_pixel,
                           uint8_t* out) {
  if (!pixels || !out || width == 0 || height == 0 || bytes_per_pixel == 0) return false;
  size_t level = size_t(width) * height * bytes_per_pixel;
  memcpy(out, pixels, level);
  const uint8_t* src = out;
  uint8_t* dst = out + level;
  while (width > 1 || height > 1) {
    next_level(src, width, height, bytes_per_pixel, dst);
    width = width > 1 ? width / 2 : 1;
    height = height > 1 ? height / 2 : 1;
    src = dst;
    dst += size_t(width) * height * bytes_per_pixel;
  }
  return true;
}

bool qvpack_write_texture(const qvpack_texture_desc* d, const uint8_t* pixels, size_t size, qvpack_buf* out, char* err,
                          size_t cap) {
  if (d->format < QVPACK_PIXEL_RGBA8 || d->format > QVPACK_PIXEL_R8) {
    snprintf(err, cap, "unsupported pixel format %u", d->format);
    return false;
  }
  if (d->width == 0 || d->height == 0 || d->width > QVPACK_TEXTURE_MAX_SIDE || d->height > QVPACK_TEXTURE_MAX_SIDE) {
    snprintf(err, cap, "texture size %ux%u outside 1..%d", d->width, d->height, QVPACK_TEXTURE_MAX_SIDE);
    return false;
  }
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
  uint64_t expected = uint64_t(d->width) * d->height * qvpack_pixel_bytes(d->format);
  if (size != expected) {
    snprintf(err, cap, "pixel data is %zu bytes, %ux%u needs %llu", size, d->width, d->height,
             (unsigned long long)expected);
    return false;
  }
  qvpack_buf_put(out, "TTEX", 4);
  qvpack_buf_u16(out, QVPACK_TTEX_VERSION);
  qvpack_buf_u16(out, d->format);
  qvpack_buf_u32(out, d->width);
  qvpack_buf_u32(out, d->height);
  qvpack_buf_u16(out, 0);
  qvpack_buf_u8(out, 0);  // raw pixels
  // A mipmapped texture carries its levels: generating them at start-up
  // costs a software rasteriser far more than reading them.
  qvpack_buf_u8(out, d->mipmaps ? TTEX_FLAG_MIPMAPS | TTEX_FLAG_MIP_LEVELS : 0);
  qvpack_buf_u8(out, d->min_filter);
  qvpack_buf_u8(out, d->mag_filter);
  qvpack_buf_u8(out, d->wrap_u);
  qvpack_buf_u8(out, d->wrap_v);
  if (!d->mipmaps) {
    qvpack_buf_u32(out, uint32_t(size));
    qvpack_buf_put(out, pixels, size);
    return true;
  }
  size_t chain = qvpack_mip_chain_bytes(d->width, d->height, qvpack_pixel_bytes(d->format));
  uint8_t* levels = (uint8_t*)malloc(chain);
  if (!levels) {
    snprintf(err, cap, "out of memory for %zu bytes of mip levels", chain);
    return false;
  }
  qvpack_make_mip_chain(pixels, d->width, d->height, qvpack_pixel_bytes(d->format), levels);
  qvpack_buf_u32(out, uint32_t(chain));
  qvpack_buf_put(out, levels, chain);
  free(levels);
  return true;
}
