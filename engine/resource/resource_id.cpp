/*
 * Resource ids hash a path only after the backward stem scan has cut it, while pack names are
 * hashed whole.
 */
#include "engine/resource/resource_id.h"

#include <string.h>

#include "engine/core/hash.h"

static bool is_stage_suffix(const char* ext, size_t n) {
  // Checking the length first keeps memcmp from reading past a shorter extension.
  return (n == 5 && memcmp(ext, ".vert", 5) == 0) || (n == 5 && memcmp(ext, ".frag", 5) == 0);
}

size_t qv_resource_path_stem_length(const char* path, size_t length) {
  if (!path) return 0;
  for (size_t i = length; i > 0; --i) {
    char c = path[i - 1];
    if (c == '/' || c == '\\') break;
    if (c != '.') continue;
    size_t dot = i - 1;
    // A leading dot of the component (".hidden") is not an extension.
    if (dot == 0 || path[dot - 1] == '/' || path[dot - 1] == '\\') break;
    // Ends the scan instead of trying an earlier dot, so "sky.v2.vert" stays whole.
    if (is_stage_suffix(path + dot, length - dot)) break;
    return dot;
  }
  return length;
}

uint64_t qv_resource_id_n(const char* path, size_t length) {
  return qv_hash64(path, qv_resource_path_stem_length(path, length));
}

// Null skips strlen and is hashed with length 0.
uint64_t qv_resource_id(const char* path) { return qv_resource_id_n(path, path ? strlen(path) : 0); }

uint32_t qv_pack_id(const char* name) { return qv_hash32_str(name); }
