// Name hashes shared by the engine and the game: XXH64 with seed 0 names
// resources, item definitions and event types; XXH32 with seed 0 names packs,
// uniforms, attributes and streams. The CRC-32 checks content: pack files
// and save texts.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

uint64_t qv_hash64(const void* data, size_t size);
uint32_t qv_hash32(const void* data, size_t size);

inline uint64_t qv_hash64_str(const char* text) { return qv_hash64(text, text ? strlen(text) : 0); }
inline uint32_t qv_hash32_str(const char* text) { return qv_hash32(text, text ? strlen(text) : 0); }

// The standard CRC-32 (reflected, polynomial 0xEDB88320, initial value and
// final xor 0xFFFFFFFF; zlib's crc32) of `size` bytes, continued from `crc`:
// 0 starts a new one, a previous result goes on over more bytes.
uint32_t qv_crc32(uint32_t crc, const void* data, size_t size);
