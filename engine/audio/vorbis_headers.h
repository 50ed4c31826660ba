// Checks of an Ogg Vorbis stream's header packets, made before stb_vorbis
// reads them: stb_vorbis trusts some header fields it should not, and a
// damaged or hostile clip must be refused, not crash the game or reach
// undefined behaviour inside the decoder.
//
// What is refused: headers cut short or spread over broken pages; a comment
// packet over 64 KiB or with counted lengths that do not fit inside it; a
// setup packet whose codebooks have no dimensions, a lookup type other than
// 0, 1 or 2, a lookup table too large for the decoder's integer and float
// arithmetic (see vorbis_headers.cpp), or are cut short. Streams from
// libvorbisenc always pass. Only reads the bytes; allocates the setup packet
// copy for the duration of the call.
#pragma once

#include <stddef.h>
#include <stdint.h>

// True when the headers are safe to hand to stb_vorbis; otherwise false
// with the reason in `why` ("not a readable Ogg Vorbis stream (...)").
bool qv_vorbis_headers_check(const uint8_t* bytes, uint32_t size, char* why, size_t why_cap);
