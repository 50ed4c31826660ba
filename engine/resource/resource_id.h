// Resource ids: XXH64 (seed 0) of the resource path as the game names it,
// without its file-type extension ("textures/ground.png" and "textures/ground"
// name the same resource). The shader stage suffixes ".vert" and ".frag" are
// part of a shader's name, so the two stages of a pair keep distinct ids.
// Shared by the game, the pack manager and the pack tool.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Length of `path` without its file-type extension (the last ".xxx" of the
// last path component, unless it is a shader stage suffix).
size_t qv_resource_path_stem_length(const char* path, size_t length);
uint64_t qv_resource_id(const char* path);
uint64_t qv_resource_id_n(const char* path, size_t length);
// Pack ids: XXH32 (seed 0) of the pack name.
uint32_t qv_pack_id(const char* name);
