// The Vorbis encoder of a pack tool built without libvorbis (the Windows
// build: Debian has libvorbis for Linux only). Audio entries are refused with
// a clear reason; every other entry builds as usual.
#include <stdio.h>

#include "tools/qvpack/synth/synth.h"

bool qvsynth_encode_vorbis(const qvsynth_audio*, float, uint32_t, qvpack_buf*, char* err, size_t cap) {
  snprintf(err, cap, "this qvpack was built without the Vorbis encoder (libvorbis): build audio packs with the "
                     "Linux pack tool");
  return false;
}
