// libFuzzer target: the input is one FONT resource. It is packed, parsed and
// activated by the pack manager like the game's fonts, then a font over it
// caches the glyphs its table names (plain and with two weights), looks up
// kerning and measures text. Refusals are fine; crashes, sanitizer reports
// and GPU objects left behind are not.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <zlib.h>

#include <vector>

#include "engine/gfx/gfx.h"
#include "engine/gfx/gfx_testing.h"
#include "engine/log/log.h"
#include "engine/resource/resource.h"
#include "engine/text/font.h"

namespace {

void put(std::vector<uint8_t>& b, size_t at, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
}

std::vector<uint8_t> pack_of(const uint8_t* data, size_t size) {
  const uint32_t header = 32 + 24;
  std::vector<uint8_t> b(header + size, 0);
  memcpy(b.data() + header, data, size);
  memcpy(b.data(), "QPAK", 4);
  put(b, 8, 2, 2);
  put(b, 10, 1, 2);
  put(b, 12, header, 4);
  put(b, 16, b.size(), 4);
  put(b, 32, qv_resource_id("fuzz/font"), 8);
  put(b, 40, header, 4);
  put(b, 44, size, 4);
  put(b, 48, 5, 2);
  b[50] = QV_RESOURCE_FONT;
  put(b, 20, crc32(crc32(0L, Z_NULL, 0), b.data() + header, (uInt)size), 4);
  return b;
}

uint32_t rd32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  qv_log_set_level(QV_LOG_NONE);
  qv_gfx_use_backend(QV_GFX_BACKEND_NULL);
  qv_gfx_desc limits = {8, 8, 16, 8, 8, 4};
  if (!qv_gfx_init(&limits)) abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  qv_resource_init();
  qv_resource_set_budget(0.0f);
  qv_font_init(1);
  std::vector<uint8_t> pack = pack_of(data, size);
  uint32_t id = qv_pack_id("fuzz");
  qv_resource_mount(id, 100);
  qv_resource_parse_pack(id, pack.data(), pack.size());
  qv_font_desc desc = {64, 64, 16, 4, 16};  // small: resets and evictions happen
  qv_font font = qv_font_create(&desc);
  qv_font_add_resource(font, qv_resource_request(qv_resource_id("fuzz/font"), QV_RESOURCE_FONT));
  qv_resource_poll();
  qv_font_update();
  if (qv_font_get_metrics(font).valid && size >= 24) {
    uint32_t count = (uint32_t)(data[6] | data[7] << 8);
    for (uint32_t i = 0; i < count && i < 40 && 24 + 24 * (size_t)(i + 1) <= size; ++i) {
      uint32_t cp = rd32(data + 24 + 24 * (size_t)i);
      qv_font_get_glyph(font, cp, 0);
      qv_font_get_glyph(font, cp, 48);
      qv_font_get_glyph(font, cp, -96);
      qv_font_get_kerning(font, cp, 'A');
      qv_font_get_glyph_metrics(font, cp);
    }
    qv_font_measure_cstr(font, "AV \xD0\x81\xE2\x84\x96 x", 16.0f, 0.0f);
    qv_font_measure_cstr(font, "AV", 16.0f, 1.0f);
  }
  qv_font_shutdown();
  qv_resource_shutdown();
  if (qv_gfx_live_count(QV_GFX_KIND_TEXTURE) != 0) abort();
  return 0;
}
