/*
 * Wraps xxHash with seed 0, which must stay fixed for stored hashes to match.
 */
#include "engine/core/hash.h"

#include <xxhash.h>

uint64_t qv_hash64(const void* data, size_t size) { return XXH64(data, size, 0); }
uint32_t qv_hash32(const void* data, size_t size) { return XXH32(data, size, 0); }
