// Texture generators.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "tools/qvpack/generators.h"

// Makes RGBA8 images in code. Each generator gets its pixel buffer from one shared helper, fills
// it row by row and leaves it to the caller, who releases it with qvpack_image_free. Conversion
// can then pack the pixels tighter in the same buffer.
static void alloc_image(uint32_t w, uint32_t h, qvpack_image* out) {
  out->width = w;
  out->height = h;
  // The extra byte keeps the request above zero when a side is 0.
  out->rgba = static_cast<uint8_t*>(qvpack_calloc(size_t(w) * h * 4 + 1, 1, "texture generator"));
}

void qvpack_image_free(qvpack_image* img) {
  free(img->rgba);
  memset(img, 0, sizeof *img);
}

void qvpack_gen_checker(uint32_t w, uint32_t h, uint32_t cell, const uint8_t a[4], const uint8_t b[4],
                        qvpack_image* out) {
  alloc_image(w, h, out);
  // A zero cell would divide by zero below.
  if (cell == 0) cell = 1;
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      memcpy(out->rgba + (size_t(y) * w + x) * 4, ((x / cell + y / cell) & 1) ? b : a, 4);
}

void qvpack_gen_gradient(uint32_t w, uint32_t h, bool vertical, const uint8_t from[4], const uint8_t to[4],
                         qvpack_image* out) {
  alloc_image(w, h, out);
  uint32_t span = vertical ? h : w;
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t i = vertical ? y : x;
      // Integer blend with rounding: exact end colours, no float drift.
      uint32_t den = span > 1 ? span - 1 : 1;
      uint8_t* p = out->rgba + (size_t(y) * w + x) * 4;
      // Adding den / 2 rounds to nearest: 0 to 255 over 3 pixels has den 2, so the middle is (255
      // + 1) / 2 = 128.
      for (int c = 0; c < 4; ++c) p[c] = uint8_t((from[c] * (den - i) + to[c] * i + den / 2) / den);
    }
  }
}

void qvpack_gen_solid(uint32_t w, uint32_t h, const uint8_t color[4], qvpack_image* out) {
  alloc_image(w, h, out);
  for (size_t i = 0; i < size_t(w) * h; ++i) memcpy(out->rgba + i * 4, color, 4);
}

size_t qvpack_image_convert(qvpack_image* img, uint8_t format) {
  uint32_t bpp = qvpack_pixel_bytes(format);
  size_t n = size_t(img->width) * img->height;
  // Front to back is required: with bpp at most 4, a write never passes the pixel being read.
  for (size_t i = 0; i < n; ++i)
    for (uint32_t c = 0; c < bpp; ++c) img->rgba[i * bpp + c] = img->rgba[i * 4 + c];
  return n * bpp;
}
