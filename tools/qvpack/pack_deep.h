// qvpack's deep check (`qvpack verify --deep`): every resource of a pack
// that already passed the structural check (pack_check.h) goes through the
// code the game reads it with, without a GPU: textures, meshes and shaders
// through the graphics layer's activators on its GPU-less backend, fonts
// through the whole-blob font check, atlases through the atlas validation,
// and audio clips (raw resources under "audio/" or holding an Ogg stream)
// decoded to the end as the game decodes them. Shader sources are read and
// their blobs checked; compiling them needs a GPU and is not done here.
//
// It owns the graphics layer while it runs (init and shutdown of the null
// backend); nothing else may use it at the same time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "tools/qvpack/manifest.h"
#include "tools/qvpack/pack_check.h"

struct qvpack_deep_result {
  uint32_t checked;  // resources run through a parser
  uint32_t refused;  // of those, refused (one report line each)
};

// `entries` as qvpack_check_pack filled them. Each refused resource is
// reported through `rep` as "entry N (TYPE PATH): REASON". False when any
// was refused or the graphics layer could not start.
bool qvpack_deep_check(const uint8_t* bytes, size_t size, const qvpack_check_entry* entries, uint32_t count,
                       qvpack_reporter* rep, qvpack_deep_result* out);
