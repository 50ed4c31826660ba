// The stb_vorbis decoder (Debian's libstb-dev ships its source as a header):
// compiled once here, for audio_decode.cpp. Its warnings are not ours.
#include <stb_vorbis.h>
