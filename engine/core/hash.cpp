#include "engine/core/hash.h"

#include <xxhash.h>
#include <zlib.h>

uint64_t qv_hash64(const void* data, size_t size) { return XXH64(data, size, 0); }
uint32_t qv_hash32(const void* data, size_t size) { return XXH32(data, size, 0); }

uint32_t qv_crc32(uint32_t crc, const void* data, size_t size) {
  const Bytef* bytes = static_cast<const Bytef*>(data);
  uLong value = crc;
  // zlib takes 32-bit lengths.
  while (size > 0) {
    uInt chunk = size > 0x40000000u ? 0x40000000u : (uInt)size;
    value = crc32(value, bytes, chunk);
    bytes += chunk;
    size -= chunk;
  }
  return (uint32_t)value;
}
