// Header packet checks for the clip decoder (see vorbis_headers.h).
#include "engine/audio/vorbis_headers.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

const char kBroken[] = "not a readable Ogg Vorbis stream (broken headers)";

// stb_vorbis crashes on a comment header that claims more comments than it
// can hold (it walks a list it failed to allocate): the comment packet must
// be at most 64 KiB and its counted lengths must fit inside it.
const uint32_t kCommentPacketMax = 64u * 1024;
// The setup packet holds the codebooks; libvorbisenc's are a few KiB.
const uint32_t kSetupPacketMax = 4u << 20;
// stb_vorbis computes a type 2 table's size as entries x dimensions in int.
const uint64_t kLookup2ValuesMax = 1u << 24;
// stb_vorbis finds a type 1 table's size with float roots and powers cast to
// int; its estimate of the root may be one off, and it then raises the
// estimate plus one to the dimensions. The exact root plus three, raised to
// the dimensions, must stay in int range so none of those casts overflows.
const uint64_t kLookup1PowerMax = 0x7FFFFFFFu;

uint32_t le32(const uint8_t* p) { return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24; }

// Copies packet `want` (0 = the first) of the stream into `out` (null: only
// measures it). False when the pages are broken or end before the packet
// does; `*len` counts the packet's bytes up to `cap`, beyond which the copy
// stops.
bool walk_packet(const uint8_t* bytes, uint32_t size, uint32_t want, uint8_t* out, uint32_t cap, uint32_t* len) {
  uint32_t index = 0, at = 0;
  uint64_t n_total = 0;
  while (at + 27 <= size && memcmp(bytes + at, "OggS", 4) == 0) {
    uint32_t segments = bytes[at + 26];
    uint32_t data = at + 27 + segments;
    if (data > size) return false;
    for (uint32_t i = 0; i < segments; ++i) {
      uint32_t n = bytes[at + 27 + i];
      if (data + n > size) return false;
      if (index == want) {
        if (out && n_total + n <= cap) memcpy(out + n_total, bytes + data, n);
        n_total += n;
      }
      data += n;
      if (n < 255 && index++ == want) {  // a short segment ends a packet
        *len = n_total > cap ? cap + 1 : (uint32_t)n_total;
        return true;
      }
    }
    at = data;
  }
  return false;
}

// A malloc'd copy of packet `want`, null when it is missing or over `cap`.
uint8_t* copy_packet(const uint8_t* bytes, uint32_t size, uint32_t want, uint32_t cap, uint32_t* len) {
  *len = 0;
  if (!walk_packet(bytes, size, want, nullptr, cap, len) || *len > cap) return nullptr;
  uint8_t* packet = static_cast<uint8_t*>(malloc(*len ? *len : 1));
  if (packet) walk_packet(bytes, size, want, packet, cap, len);
  return packet;
}

bool comment_packet_fits(const uint8_t* packet, uint32_t len) {
  if (len < 15 || packet[0] != 3 || memcmp(packet + 1, "vorbis", 6) != 0) return false;
  uint64_t pos = 11 + (uint64_t)le32(packet + 7);  // past the vendor text
  if (pos + 4 > len) return false;
  uint32_t count = le32(packet + pos);
  pos += 4;
  for (uint32_t i = 0; i < count; ++i) {
    if (pos + 4 > len) return false;
    pos += 4 + (uint64_t)le32(packet + pos);
    if (pos > len) return false;
  }
  return true;
}

// Vorbis packs header fields least significant bit first.
struct BitReader {
  const uint8_t* data;
  uint64_t bits;  // in the packet
  uint64_t at;    // next bit
  bool cut;       // a read ran past the end
};

uint32_t get_bits(BitReader* r, uint32_t n) {
  if (r->at + n > r->bits) {
    r->cut = true;
    r->at = r->bits;
    return 0;
  }
  uint32_t v = 0;
  for (uint32_t i = 0; i < n; ++i, ++r->at) v |= (uint32_t)(r->data[r->at >> 3] >> (r->at & 7) & 1) << i;
  return v;
}

bool skip_bits(BitReader* r, uint64_t n) {
  if (n > r->bits - r->at) {
    r->cut = true;
    r->at = r->bits;
    return false;
  }
  r->at += n;
  return true;
}

uint32_t ilog(uint32_t v) {
  uint32_t n = 0;
  for (; v; v >>= 1) ++n;
  return n;
}

// base^exp, saturated just above `max`.
uint64_t power_capped(uint64_t base, uint32_t exp, uint64_t max) {
  uint64_t p = 1;
  for (uint32_t i = 0; i < exp; ++i) {
    if (base != 0 && p > max / base) return max + 1;
    p *= base;
  }
  return p;
}

// The largest r with r^dimensions <= entries (dimensions >= 1).
uint64_t lookup1_root(uint32_t entries, uint32_t dimensions) {
  uint64_t lo = 0, hi = entries > 0 ? entries : 1;
  while (lo < hi) {
    uint64_t mid = (lo + hi + 1) / 2;
    if (power_capped(mid, dimensions, entries) <= entries)
      lo = mid;
    else
      hi = mid - 1;
  }
  return lo;
}

// Reads one codebook; false with a short reason when it is refused.
bool codebook_ok(BitReader* r, const char** reason) {
  if (get_bits(r, 24) != 0x564342) {
    *reason = "no codebook sync";
    return false;
  }
  uint32_t dimensions = get_bits(r, 16);
  uint32_t entries = get_bits(r, 24);
  if (r->cut) return false;
  if (dimensions == 0) {
    *reason = "no dimensions";
    return false;
  }
  if (get_bits(r, 1)) {  // ordered: runs of entries of rising length
    uint32_t length = get_bits(r, 5) + 1;
    for (uint32_t entry = 0; entry < entries && !r->cut; ++length) {
      if (length > 32) {
        *reason = "codeword lengths over 32 bits";
        return false;
      }
      uint32_t n = get_bits(r, ilog(entries - entry));
      if (n > entries - entry) {
        *reason = "more ordered entries than the codebook has";
        return false;
      }
      entry += n;
    }
  } else {
    bool sparse = get_bits(r, 1) != 0;
    for (uint32_t entry = 0; entry < entries && !r->cut; ++entry)
      if (!sparse || get_bits(r, 1)) get_bits(r, 5);
  }
  uint32_t lookup = get_bits(r, 4);
  if (r->cut) return false;
  if (lookup > 2) {
    *reason = "unknown lookup type";
    return false;
  }
  if (lookup == 0) return true;
  get_bits(r, 32);  // minimum
  get_bits(r, 32);  // delta
  uint32_t value_bits = get_bits(r, 4) + 1;
  get_bits(r, 1);  // sequence flag
  uint64_t values = 0;
  if (lookup == 1) {
    uint64_t root = lookup1_root(entries, dimensions);
    if (power_capped(root + 3, dimensions, kLookup1PowerMax) > kLookup1PowerMax) {
      *reason = "lookup table too large for its dimensions";
      return false;
    }
    values = root;
  } else {
    values = (uint64_t)entries * dimensions;
    if (values > kLookup2ValuesMax) {
      *reason = "lookup table too large";
      return false;
    }
  }
  return skip_bits(r, values * value_bits);
}

bool setup_codebooks_ok(const uint8_t* packet, uint32_t len, char* why, size_t why_cap) {
  if (len < 8 || packet[0] != 5 || memcmp(packet + 1, "vorbis", 6) != 0) {
    snprintf(why, why_cap, "%s", kBroken);
    return false;
  }
  BitReader r = {packet + 7, (uint64_t)(len - 7) * 8, 0, false};
  uint32_t count = get_bits(&r, 8) + 1;
  for (uint32_t i = 0; i < count; ++i) {
    const char* reason = nullptr;
    if (!codebook_ok(&r, &reason)) {
      if (reason)
        snprintf(why, why_cap, "not a readable Ogg Vorbis stream (codebook %u of %u: %s)", i + 1, count, reason);
      else
        snprintf(why, why_cap, "not a readable Ogg Vorbis stream (codebook %u of %u cut short)", i + 1, count);
      return false;
    }
  }
  return true;
}

}  // namespace

bool qv_vorbis_headers_check(const uint8_t* bytes, uint32_t size, char* why, size_t why_cap) {
  char scratch[1];
  if (!why || !why_cap) {
    why = scratch;
    why_cap = sizeof scratch;
  }
  uint32_t len = 0;
  uint8_t* comment = copy_packet(bytes, size, 1, kCommentPacketMax, &len);
  bool ok = comment && comment_packet_fits(comment, len);
  free(comment);
  if (!ok) {
    snprintf(why, why_cap, "%s", kBroken);
    return false;
  }
  uint8_t* setup = copy_packet(bytes, size, 2, kSetupPacketMax, &len);
  ok = setup && setup_codebooks_ok(setup, len, why, why_cap);
  if (!setup) snprintf(why, why_cap, "%s", kBroken);
  free(setup);
  return ok;
}
