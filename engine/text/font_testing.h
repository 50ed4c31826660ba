// Test hooks of the font module: an observer of every texel row the glyph
// cache uploads, so tests can rebuild the curve and band textures on the
// CPU. Nothing in the game calls these.
#pragma once

#include <stdint.h>

// `band` tells the band texture (RG16UI, 2 u16 per texel) from the curve
// texture (RGBA16F, 4 halves per texel). Null removes the observer.
typedef void (*qv_font_upload_observer_fn)(bool band, uint32_t x, uint32_t y, uint32_t width, const uint16_t* texels,
                                           void* user);
void qv_font_set_upload_observer(qv_font_upload_observer_fn fn, void* user);
