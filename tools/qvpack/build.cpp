/*
 * Turns a manifest into a finished pack and can record the files it read as a make dependency
 * file. qvpack_build_manifest parses the manifest and passes its items in order to build_item,
 * which picks a builder by kind, checks the outcome and adds the blob to the pack writer. Builders
 * take their input from a file or from a generator named after '@', and read options through the
 * opt_* helpers. A shared build_ctx carries the manifest, the dependency list and the sizes of
 * textures built so far, which atlases are compared against. Failures travel as text in err and
 * become reports at the top level.
 */
#include "tools/qvpack/build.h"

#include <stb_image.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/platform/platform.h"
#include "engine/resource/resource_id.h"
#include "tools/qvpack/blob_writers.h"
#include "tools/qvpack/generators.h"
#include "tools/qvpack/pack_format.h"
#include "tools/qvpack/packwriter.h"
#include "tools/qvpack/people_meshes.h"
#include "tools/qvpack/scene_meshes.h"
#include "tools/qvpack/synth/synth.h"
#include "tools/qvpack/text_lines.h"

namespace {

// Size of a texture that went into this pack, kept so that build_item can compare it with what an
// atlas says about its pages.
struct texture_size {
  uint64_t id;
  uint32_t width, height;
};

// State shared by the builders during one qvpack_build_manifest call. That function allocates and
// frees textures; deps belongs to its caller and may be null.
struct build_ctx {
  qvpack_manifest* m;
  qvpack_deps* deps;
  texture_size* textures;  // one per manifest item at most
  uint32_t texture_count;
};

// >>dependencies
void add_dep(qvpack_deps* d, const char* path) {
  // A null list means the caller wants no dependencies recorded. A path already present is not
  // added twice, and the list stores its own copy of the text.
  if (!d) return;
  for (size_t i = 0; i < d->count; ++i)
    if (strcmp(d->paths[i], path) == 0) return;
  qvpack_reserve_one(&d->paths, d->count, &d->cap, (size_t)16, "qvpack_build_manifest");
  size_t n = strlen(path) + 1;
  d->paths[d->count] = static_cast<char*>(qvpack_calloc(n, 1, "qvpack_build_manifest"));
  memcpy(d->paths[d->count], path, n);
  ++d->count;
}

// Reads a file named by the manifest (relative to its folder).
bool read_source(build_ctx* c, const char* source, qvpack_buf* out, char* err, size_t cap) {
  char path[QVPACK_PATH_CAP];
  if (!qvpack_manifest_source_path(c->m, source, path, sizeof path)) {
    snprintf(err, cap, "source path too long: '%s'", source);
    return false;
  }
  // Recorded before the read, so a file that turns out to be missing or unreadable is still listed
  // as a dependency.
  add_dep(c->deps, path);
  return qvpack_read_file(path, out, err, cap);
}

// A source as messages name it: resolved against the manifest's folder.
struct shown_path {
  char text[QVPACK_PATH_CAP];
};
// Returned by value so that the text lives until the end of the calling expression, long enough
// for a snprintf argument. If the resolved path does not fit, the source is shown as the manifest
// wrote it, cut to the buffer size.
shown_path shown(build_ctx* c, const char* source) {
  shown_path p;
  if (!qvpack_manifest_source_path(c->m, source, p.text, sizeof p.text)) snprintf(p.text, sizeof p.text, "%s", source);
  return p;
}

// >>option values
struct named_value {
  const char* name;
  int value;
};

// Exact, case-sensitive match. On failure *out is left untouched, so a default placed there by the
// caller survives.
bool lookup(const named_value* table, size_t n, const char* s, int* out) {
  for (size_t i = 0; i < n; ++i) {
    if (strcmp(table[i].name, s) == 0) {
      *out = table[i].value;
      return true;
    }
  }
  return false;
}

#define LOOKUP(table, s, out) lookup(table, sizeof(table) / sizeof(table[0]), s, out)

const named_value kFormats[] = {
    {"rgba8", QVPACK_PIXEL_RGBA8}, {"rgb8", QVPACK_PIXEL_RGB8}, {"rg8", QVPACK_PIXEL_RG8}, {"r8", QVPACK_PIXEL_R8}};
const named_value kFilters[] = {{"nearest", QVPACK_FILTER_NEAREST},
                                {"linear", QVPACK_FILTER_LINEAR},
                                {"nearest_mipmap_nearest", QVPACK_FILTER_NEAREST_MIPMAP_NEAREST},
                                {"linear_mipmap_nearest", QVPACK_FILTER_LINEAR_MIPMAP_NEAREST},
                                {"nearest_mipmap_linear", QVPACK_FILTER_NEAREST_MIPMAP_LINEAR},
                                {"linear_mipmap_linear", QVPACK_FILTER_LINEAR_MIPMAP_LINEAR}};
const named_value kWraps[] = {
    {"clamp", QVPACK_WRAP_CLAMP}, {"repeat", QVPACK_WRAP_REPEAT}, {"mirror", QVPACK_WRAP_MIRROR}};
const named_value kBools[] = {{"0", 0}, {"1", 1}, {"no", 0}, {"yes", 1}};

// An absent option succeeds without writing *out, so callers store the default there first. The
// other opt_* helpers follow the same rule, and false means only that a value was present but bad.
bool opt_named(qvpack_manifest_item* it, const char* key, const named_value* table, size_t n, const char* expected,
               int* out, char* err, size_t cap) {
  const char* v = qvpack_option_get(it, key);
  if (!v) return true;
  if (!lookup(table, n, v, out)) {
    snprintf(err, cap, "bad value '%s' for option '%s': expected %s", v, key, expected);
    return false;
  }
  return true;
}

// The table must be a real array here: the entry count comes from sizeof, which would be wrong for
// a pointer.
#define OPT_NAMED(it, key, table, expected, out, err, cap) \
  opt_named(it, key, table, sizeof(table) / sizeof(table[0]), expected, out, err, cap)

// The limits are inclusive, and *out changes only once the value has passed.
bool opt_float(qvpack_manifest_item* it, const char* key, float lo, float hi, float* out, char* err, size_t cap) {
  const char* v = qvpack_option_get(it, key);
  if (!v) return true;
  float f;
  if (!qvpack_parse_float(v, &f) || f < lo || f > hi) {
    snprintf(err, cap, "bad value '%s' for option '%s': expected a number in %g..%g", v, key, double(lo), double(hi));
    return false;
  }
  *out = f;
  return true;
}

// The upper limit is handed to the parser and the lower one is tested here; both are inclusive.
// The callers' upper limits fit in 32 bits, so the cast keeps the value.
bool opt_u32(qvpack_manifest_item* it, const char* key, unsigned long lo, unsigned long hi, uint32_t* out, char* err,
             size_t cap) {
  const char* v = qvpack_option_get(it, key);
  if (!v) return true;
  unsigned long u;
  if (!qvpack_parse_u32(v, hi, &u) || u < lo) {
    snprintf(err, cap, "bad value '%s' for option '%s': expected a whole number in %lu..%lu", v, key, lo, hi);
    return false;
  }
  *out = uint32_t(u);
  return true;
}

bool opt_color(qvpack_manifest_item* it, const char* key, uint8_t out[4], char* err, size_t cap) {
  const char* v = qvpack_option_get(it, key);
  if (!v) return true;
  if (!qvpack_parse_color(v, out)) {
    snprintf(err, cap, "bad value '%s' for option '%s': expected RRGGBB or RRGGBBAA", v, key);
    return false;
  }
  return true;
}

// "size=N" or "size=WxH".
bool opt_size(qvpack_manifest_item* it, uint32_t* w, uint32_t* h, char* err, size_t cap) {
  const char* v = qvpack_option_get(it, "size");
  if (!v) return true;
  // Zero-filled so that the width copied with memcpy below is terminated. "64x32" has its 'x' at
  // offset 2, giving "64" in a and "32" in b.
  char a[32] = {0}, b[32] = {0};
  const char* x = strchr(v, 'x');
  unsigned long uw, uh;
  bool ok;
  if (x) {
    // Each half must be shorter than its buffer to leave room for the terminator, which also keeps
    // the memcpy in bounds.
    ok = size_t(x - v) < sizeof a && strlen(x + 1) < sizeof b;
    if (ok) {
      memcpy(a, v, size_t(x - v));
      snprintf(b, sizeof b, "%s", x + 1);
      ok = qvpack_parse_u32(a, QVPACK_TEXTURE_MAX_SIDE, &uw) && qvpack_parse_u32(b, QVPACK_TEXTURE_MAX_SIDE, &uh);
    }
  } else {
    ok = qvpack_parse_u32(v, QVPACK_TEXTURE_MAX_SIDE, &uw);
    uh = uw;
  }
  if (!ok || uw == 0 || uh == 0) {
    snprintf(err, cap, "bad value '%s' for option 'size': expected N or WxH, 1..%d", v, QVPACK_TEXTURE_MAX_SIDE);
    return false;
  }
  *w = uint32_t(uw);
  *h = uint32_t(uh);
  return true;
}

// >>texture
bool texture_sampling(qvpack_manifest_item* it, qvpack_texture_desc* d, char* err, size_t cap) {
  int v;
  // Settings are applied from general to specific: defaults, then the "filter" preset, then single
  // options that override it. The order matters, because reading "min" or "mipmaps" before
  // "filter" would let the preset undo them.
  d->min_filter = QVPACK_FILTER_LINEAR;
  d->mag_filter = QVPACK_FILTER_LINEAR;
  d->wrap_u = d->wrap_v = QVPACK_WRAP_CLAMP;
  d->mipmaps = false;
  if (const char* f = qvpack_option_get(it, "filter")) {
    // "linear" has an empty branch because the defaults are already linear; it is listed so that
    // it is not taken for a bad value.
    if (strcmp(f, "nearest") == 0) {
      d->min_filter = d->mag_filter = QVPACK_FILTER_NEAREST;
    } else if (strcmp(f, "linear") == 0) {
    } else if (strcmp(f, "mipmap") == 0) {
      d->min_filter = QVPACK_FILTER_LINEAR_MIPMAP_LINEAR;
      d->mipmaps = true;
    } else {
      snprintf(err, cap, "bad value '%s' for option 'filter': expected nearest, linear or mipmap", f);
      return false;
    }
  }
  const char* filters =
      "nearest, linear, nearest_mipmap_nearest, linear_mipmap_nearest, nearest_mipmap_linear, "
      "linear_mipmap_linear";
  // v is loaded with the current setting before each lookup, so an absent option writes the same
  // value back. An int is needed in between because the descriptor fields are narrower.
  v = d->min_filter;
  if (!OPT_NAMED(it, "min", kFilters, filters, &v, err, cap)) return false;
  d->min_filter = uint8_t(v);
  // The table also knows the mipmapped names, so one given for "mag" passes here and is refused
  // later by qvpack_write_texture.
  v = d->mag_filter;
  if (!OPT_NAMED(it, "mag", kFilters, "nearest or linear", &v, err, cap)) return false;
  d->mag_filter = uint8_t(v);
  // "wrap" sets both axes before the single-axis options are read: wrap=repeat with wrap_v=clamp
  // ends as repeat in u and clamp in v.
  v = d->wrap_u;
  if (!OPT_NAMED(it, "wrap", kWraps, "clamp, repeat or mirror", &v, err, cap)) return false;
  d->wrap_u = d->wrap_v = uint8_t(v);
  v = d->wrap_u;
  if (!OPT_NAMED(it, "wrap_u", kWraps, "clamp, repeat or mirror", &v, err, cap)) return false;
  d->wrap_u = uint8_t(v);
  v = d->wrap_v;
  if (!OPT_NAMED(it, "wrap_v", kWraps, "clamp, repeat or mirror", &v, err, cap)) return false;
  d->wrap_v = uint8_t(v);
  // Read last, so it can switch off what filter=mipmap switched on. The mipmapped min filter would
  // then remain, and qvpack_write_texture refuses that pair.
  v = d->mipmaps;
  if (!OPT_NAMED(it, "mipmaps", kBools, "0 or 1", &v, err, cap)) return false;
  d->mipmaps = v != 0;
  return true;
}

// Whether the pixels are generated or decoded from a PNG, they reach img as RGBA first and are
// converted to the requested format at a single place near the end.
bool build_texture(build_ctx* c, qvpack_manifest_item* it, qvpack_buf* blob, char* err, size_t cap) {
  qvpack_texture_desc d = {};
  if (!texture_sampling(it, &d, err, cap)) return false;
  // 0 stands for "not given", which works because the pixel format values start at 1. Generated
  // images then become RGBA8, while files follow their own channel count.
  int format = 0;
  if (!OPT_NAMED(it, "format", kFormats, "rgba8, rgb8, rg8 or r8", &format, err, cap)) return false;
  qvpack_image img = {};
  if (it->source[0] == '@') {
    const char* gen = it->source + 1;
    uint32_t w = 64, h = 64;
    if (!opt_size(it, &w, &h, err, cap)) return false;
    // The generators with options read all of them before making the image, so an early return on
    // a bad value has no pixels to release.
    if (strcmp(gen, "checker") == 0) {
      uint8_t a[4] = {255, 255, 255, 255}, b[4] = {32, 32, 32, 255};
      uint32_t cell = 8;
      if (!opt_u32(it, "cell", 1, QVPACK_TEXTURE_MAX_SIDE, &cell, err, cap) || !opt_color(it, "a", a, err, cap) ||
          !opt_color(it, "b", b, err, cap))
        return false;
      qvpack_gen_checker(w, h, cell, a, b, &img);
    } else if (strcmp(gen, "gradient") == 0) {
      uint8_t from[4] = {0, 0, 0, 255}, to[4] = {255, 255, 255, 255};
      static const named_value dirs[] = {{"horizontal", 0}, {"vertical", 1}};
      int vertical = 0;
      if (!opt_color(it, "from", from, err, cap) || !opt_color(it, "to", to, err, cap) ||
          !OPT_NAMED(it, "direction", dirs, "horizontal or vertical", &vertical, err, cap))
        return false;
      qvpack_gen_gradient(w, h, vertical != 0, from, to, &img);
    } else if (strcmp(gen, "solid") == 0) {
      uint8_t col[4] = {255, 255, 255, 255};
      if (!opt_color(it, "color", col, err, cap)) return false;
      qvpack_gen_solid(w, h, col, &img);
    } else if (strcmp(gen, "scene") == 0) {
      const char* name = qvpack_option_get(it, "image");
      if (!name || !qvpack_gen_scene_image(name, &img)) {
        snprintf(err, cap, "@scene needs image=NAME of a scene image, not '%s'", name ? name : "");
        return false;
      }
    } else if (strcmp(gen, "hud_icons") == 0) {
      qvpack_gen_hud_icons(&img);
    } else if (strcmp(gen, "screen_icons") == 0) {
      qvpack_gen_screen_icons(&img);
    } else {
      snprintf(err, cap, "unknown texture generator '@%s' (checker, gradient, solid, scene, hud_icons, screen_icons)", gen);
      return false;
    }
    if (!format) format = QVPACK_PIXEL_RGBA8;
  } else {
    qvpack_buf file = {};
    if (!read_source(c, it->source, &file, err, cap)) {
      qvpack_buf_free(&file);
      return false;
    }
    static const uint8_t png_sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    int w, h, channels;
    // The signature is checked separately because stb_image also reads other formats. The size
    // limit is there because stb_image takes the length as an int.
    if (file.size < 8 || memcmp(file.data, png_sig, 8) != 0 || file.size > 0x7FFFFFFF ||
        !stbi_info_from_memory(file.data, int(file.size), &w, &h, &channels)) {
      snprintf(err, cap, "%s: not a PNG image", shown(c, it->source).text);
      qvpack_buf_free(&file);
      return false;
    }
    // Uses the dimensions from the image header, so an oversized picture is refused before memory
    // is spent on decoding it.
    if (w <= 0 || h <= 0 || w > QVPACK_TEXTURE_MAX_SIDE || h > QVPACK_TEXTURE_MAX_SIDE) {
      snprintf(err, cap, "%s: image size %dx%d outside 1..%d", shown(c, it->source).text, w, h,
               QVPACK_TEXTURE_MAX_SIDE);
      qvpack_buf_free(&file);
      return false;
    }
    if (!format) format = 5 - channels;  // 1 channel R8 ... 4 channels RGBA8
    // The last argument makes stb_image deliver four channels whatever the file holds. channels
    // still reports the file's own count, already used for the default format.
    unsigned char* px = stbi_load_from_memory(file.data, int(file.size), &w, &h, &channels, 4);
    qvpack_buf_free(&file);
    if (!px) {
      snprintf(err, cap, "%s: cannot decode PNG: %s", shown(c, it->source).text, stbi_failure_reason());
      return false;
    }
    img.width = uint32_t(w);
    img.height = uint32_t(h);
    // The pixels are copied into the tool's own allocation, which img holds until
    // qvpack_image_free, while the decoder's buffer goes back through stbi_image_free.
    img.rgba = static_cast<uint8_t*>(qvpack_calloc(size_t(w) * h * 4 + 1, 1, "qvpack_build_manifest"));
    memcpy(img.rgba, px, size_t(w) * h * 4);
    stbi_image_free(px);
  }
  d.width = img.width;
  d.height = img.height;
  d.format = uint8_t(format);
  // Must run before the write: the writer requires the byte count to match the format exactly. A
  // 64x64 image needs 16384 bytes as RGBA8 but 4096 as R8.
  size_t bytes = qvpack_image_convert(&img, d.format);
  bool ok = qvpack_write_texture(&d, img.rgba, bytes, blob, err, cap);
  // Recorded only after a successful write. An item adds at most one entry, which is why one slot
  // per manifest item is enough.
  if (ok) c->textures[c->texture_count++] = {it->id, d.width, d.height};
  qvpack_image_free(&img);
  return ok;
}

// >>mesh
bool build_mesh(qvpack_manifest_item* it, qvpack_buf* blob, char* err, size_t cap) {
  static const named_value index_types[] = {
      {"auto", QVPACK_INDEX_AUTO}, {"16", QVPACK_INDEX_16}, {"32", QVPACK_INDEX_32}};
  int index_type = QVPACK_INDEX_AUTO;
  if (!OPT_NAMED(it, "index", index_types, "auto, 16 or 32", &index_type, err, cap)) return false;
  // There is no reader for mesh files here, so a source without '@' is refused.
  if (it->source[0] != '@') {
    snprintf(err, cap, "meshes come from generators (@cube, @ground_quad, @grid, @scene, @people), not '%s'",
             it->source);
    return false;
  }
  const char* gen = it->source + 1;
  qvpack_gen_mesh mesh = {};
  if (strcmp(gen, "cube") == 0) {
    float size = 1.0f;
    uint8_t color[4];
    // color has no default value. It is filled only when the option is present, and has_color
    // decides whether the cube generator gets it or a null pointer.
    bool has_color = qvpack_option_get(it, "color") != nullptr;
    if (!opt_float(it, "size", 0.0001f, 10000.0f, &size, err, cap) || !opt_color(it, "color", color, err, cap))
      return false;
    qvpack_gen_cube(size, has_color ? color : nullptr, &mesh);
  } else if (strcmp(gen, "ground_quad") == 0) {
    float sx = 1.0f, sz = 1.0f, uv = 1.0f;
    if (!opt_float(it, "size_x", 0.0001f, 10000.0f, &sx, err, cap) ||
        !opt_float(it, "size_z", 0.0001f, 10000.0f, &sz, err, cap) ||
        !opt_float(it, "uv_scale", 0.0001f, 10000.0f, &uv, err, cap))
      return false;
    qvpack_gen_ground_quad(sx, sz, uv, &mesh);
  } else if (strcmp(gen, "grid") == 0) {
    uint32_t cells = 16;
    float size = 1.0f;
    if (!opt_u32(it, "cells", 1, 1024, &cells, err, cap) || !opt_float(it, "size", 0.0001f, 10000.0f, &size, err, cap))
      return false;
    qvpack_gen_grid(cells, size, &mesh);
  } else if (strcmp(gen, "scene") == 0) {
    // A null name is tested before the generator is called, so a missing option and an unknown
    // name share one message, with an empty name in the first case.
    const char* name = qvpack_option_get(it, "piece");
    if (!name || !qvpack_gen_scene_mesh(name, &mesh)) {
      snprintf(err, cap, "@scene needs piece=NAME of a scene mesh, not '%s'", name ? name : "");
      return false;
    }
  } else if (strcmp(gen, "people") == 0) {
    const char* name = qvpack_option_get(it, "figure");
    if (!name || !qvpack_gen_people_mesh(name, &mesh)) {
      snprintf(err, cap, "@people needs figure=NAME of a people figure, not '%s'", name ? name : "");
      return false;
    }
  } else {
    snprintf(err, cap, "unknown mesh generator '@%s' (cube, ground_quad, grid, scene, people)", gen);
    return false;
  }
  // The descriptor holds only pointers to vertex and index data, so the mesh is freed after the
  // write and not before.
  qvpack_mesh_desc desc;
  qvpack_gen_mesh_desc(&mesh, uint8_t(index_type), &desc);
  bool ok = qvpack_write_mesh(&desc, blob, err, cap);
  qvpack_gen_mesh_free(&mesh);
  return ok;
}

// >>shader, font, atlas, audio, raw
bool build_shader(build_ctx* c, qvpack_manifest_item* it, qvpack_buf* blob, char* err, size_t cap) {
  // The stage comes from the resource path, not from the source file's name. Something must
  // precede the suffix: "a.vert" is accepted, but ".vert" alone is not.
  size_t n = strlen(it->path);
  int stage;
  if (n > 5 && strcmp(it->path + n - 5, ".vert") == 0)
    stage = QVPACK_STAGE_VERTEX;
  else if (n > 5 && strcmp(it->path + n - 5, ".frag") == 0)
    stage = QVPACK_STAGE_FRAGMENT;
  else {
    snprintf(err, cap, "a shader's resource path ends in .vert or .frag (it names the stage)");
    return false;
  }
  // include=A[,B...]: shared GLSL files placed before the body, in order
  // (the scene shaders share their uniform blocks and lighting this way).
  qvpack_buf text = {}, file = {};
  bool ok = true;
  if (const char* inc = qvpack_option_get(it, "include")) {
    // With "a.glsl,b.glsl" the first pass takes 6 characters and skips 7, the second takes 6 and
    // stops at the end. An empty name at the front or between two commas is an error, while a
    // single comma at the end just finishes the loop.
    while (ok && *inc) {
      const char* comma = strchr(inc, ',');
      size_t len = comma ? size_t(comma - inc) : strlen(inc);
      char name[QVPACK_PATH_CAP];
      if (len == 0 || len >= sizeof name) {
        snprintf(err, cap, "bad value for option 'include': expected FILE[,FILE...]");
        ok = false;
        break;
      }
      memcpy(name, inc, len);
      name[len] = 0;
      ok = read_source(c, name, &file, err, cap);
      if (ok) {
        qvpack_buf_put(&text, file.data, file.size);
        // Without this newline, an include that does not end in one would run into the first line
        // of whatever follows.
        qvpack_buf_u8(&text, '\n');
      }
      // Freeing also resets the buffer to empty, so it can serve the next include and the body,
      // and be freed again at the end.
      qvpack_buf_free(&file);
      inc += comma ? len + 1 : len;
    }
  }
  ok = ok && read_source(c, it->source, &file, err, cap);
  if (ok) {
    qvpack_buf_put(&text, file.data, file.size);
    // The check runs on the joined text, so a #version line in an included file is refused just
    // like one in the body.
    ok = qvpack_write_shader(shown(c, it->source).text, text.data, text.size, stage, blob, err, cap);
  }
  qvpack_buf_free(&file);
  qvpack_buf_free(&text);
  return ok;
}

bool build_font(build_ctx* c, qvpack_manifest_item* it, qvpack_buf* blob, char* err, size_t cap) {
  const char* list = qvpack_option_get(it, "glyphs");
  static const named_value missing_modes[] = {{"error", 0}, {"skip", 1}};
  // By default a code point the font lacks is an error; missing=skip sets this to 1, which is
  // passed on as skip_missing.
  int skip = 0;
  if (!OPT_NAMED(it, "missing", missing_modes, "error or skip", &skip, err, cap)) return false;
  if (!list) {
    snprintf(err, cap, "a font needs glyphs=FILE (the list of code points to carry)");
    return false;
  }
  // All three start empty, so the cleanup at the end is the same whichever step failed.
  qvpack_buf text = {}, ttf = {};
  qvpack_glyph_set set = {};
  bool ok = read_source(c, list, &text, err, cap);
  if (ok) {
    ok = qvpack_glyph_set_parse(shown(c, list).text, reinterpret_cast<const char*>(text.data), text.size, &set, err,
                                cap);
  }
  ok = ok && read_source(c, it->source, &ttf, err, cap);
  if (ok) {
    // The font writer's reason goes into a separate buffer because it is then printed into err
    // behind the file name, and snprintf must not read from the buffer it writes to.
    char why[512];
    ok = qvpack_write_font(ttf.data, ttf.size, &set, skip != 0, blob, why, sizeof why);
    if (!ok) snprintf(err, cap, "%s: %s", shown(c, it->source).text, why);
  }
  qvpack_glyph_set_free(&set);
  qvpack_buf_free(&text);
  qvpack_buf_free(&ttf);
  return ok;
}

// The parsed atlas is left with the caller, which still needs the page sizes after the blob is
// written and frees the atlas on success and failure alike.
bool build_atlas(build_ctx* c, qvpack_manifest_item* it, qvpack_atlas* atlas, qvpack_buf* blob, char* err, size_t cap) {
  qvpack_buf text = {};
  bool ok = read_source(c, it->source, &text, err, cap);
  if (ok) {
    ok = qvpack_atlas_parse(shown(c, it->source).text, reinterpret_cast<const char*>(text.data), text.size, atlas, err,
                            cap) &&
         qvpack_write_atlas(atlas, blob, err, cap);
  }
  qvpack_buf_free(&text);
  return ok;
}

bool build_audio(build_ctx* c, qvpack_manifest_item* it, qvpack_buf* blob, char* err, size_t cap) {
  qvpack_buf data = {};
  if (it->source[0] == '@') {
    float quality = 0.3f;
    // A fixed serial keeps the Ogg bytes reproducible; by default it comes
    // from the resource id, so each clip of a pack has its own.
    uint32_t serial = uint32_t(it->id);
    // The low 32 bits of the id serve as the default serial: an id of 0x1122334455667788 gives
    // 0x55667788. An explicit option can replace it with any 32-bit value.
    if (!opt_float(it, "quality", -0.1f, 1.0f, &quality, err, cap) ||
        !opt_u32(it, "serial", 0, 0xFFFFFFFFul, &serial, err, cap))
      return false;
    qvsynth_render_fn render = qvsynth_find_patch(it->source + 1);
    if (!render) {
      snprintf(err, cap, "unknown synthesiser patch '%s' (%s)", it->source, qvsynth_patch_names());
      return false;
    }
    // Rendering and encoding are separate steps. The samples are released right after encoding,
    // before its result is looked at, so both outcomes share one free.
    qvsynth_audio audio = {};
    render(&audio);
    bool ok = qvsynth_encode_vorbis(&audio, quality, serial, &data, err, cap);
    qvsynth_audio_free(&audio);
    if (!ok) {
      qvpack_buf_free(&data);
      return false;
    }
  } else {
    if (!read_source(c, it->source, &data, err, cap)) {
      qvpack_buf_free(&data);
      return false;
    }
    // Only the "OggS" mark at the start is checked. The size test comes first so that memcmp does
    // not read past a shorter file.
    if (data.size < 4 || memcmp(data.data, "OggS", 4) != 0) {
      snprintf(err, cap, "%s: not an Ogg file", shown(c, it->source).text);
      qvpack_buf_free(&data);
      return false;
    }
  }
  // Encoded and file-based audio meet here: both are wrapped as raw data, and the kind in the
  // prefix marks them as Ogg Vorbis.
  qvpack_write_raw(QVPACK_RAW_KIND_OGG_VORBIS, data.data, data.size, blob);
  qvpack_buf_free(&data);
  return true;
}

bool build_raw(build_ctx* c, qvpack_manifest_item* it, qvpack_buf* blob, char* err, size_t cap) {
  // Needed because a leading '@' would otherwise be taken as part of a file name.
  if (it->source[0] == '@') {
    snprintf(err, cap, "raw resources come from files, not generators");
    return false;
  }
  qvpack_buf data = {};
  bool ok = read_source(c, it->source, &data, err, cap);
  if (ok) qvpack_write_raw(QVPACK_RAW_KIND_DATA, data.data, data.size, blob);
  qvpack_buf_free(&data);
  return ok;
}

// >>one resource
bool build_item(build_ctx* c, qvpack_manifest_item* it, qvpack_writer* w, char* err, size_t cap) {
  // Blob and atlas start zeroed, so both can be freed at the end for any kind of resource,
  // including those that never touch the atlas.
  qvpack_buf blob = {};
  qvpack_atlas atlas = {};
  uint8_t type = 0;
  uint16_t version = 0;
  // 0 means that no ppu was given. Accepted values start at 0.0001, so the later test for a
  // positive number tells the two cases apart.
  float ppu = 0.0f;
  bool ok = false;
  switch (it->kind) {
    case QVPACK_KIND_MESH:
      type = QVPACK_TYPE_MESH, version = QVPACK_MESH_VERSION;
      ok = build_mesh(it, &blob, err, cap);
      break;
    case QVPACK_KIND_TEXTURE:
      type = QVPACK_TYPE_TEXTURE, version = QVPACK_TTEX_VERSION;
      ok = build_texture(c, it, &blob, err, cap);
      break;
    case QVPACK_KIND_SHADER:
      type = QVPACK_TYPE_SHADER, version = QVPACK_SHDC_VERSION;
      ok = build_shader(c, it, &blob, err, cap);
      break;
    case QVPACK_KIND_FONT:
      type = QVPACK_TYPE_FONT, version = QVPACK_FONT_VERSION;
      ok = build_font(c, it, &blob, err, cap);
      break;
    case QVPACK_KIND_ATLAS:
      type = QVPACK_TYPE_ATLAS, version = QVPACK_ATLS_VERSION;
      // ppu does not go into the atlas blob; it is added further down as metadata on the pack
      // entry.
      ok = opt_float(it, "ppu", 0.0001f, 1e6f, &ppu, err, cap) && build_atlas(c, it, &atlas, &blob, err, cap);
      break;
    case QVPACK_KIND_AUDIO:
      type = QVPACK_TYPE_RAW, version = QVPACK_RAW_VERSION;
      ok = build_audio(c, it, &blob, err, cap);
      break;
    case QVPACK_KIND_RAW:
      type = QVPACK_TYPE_RAW, version = QVPACK_RAW_VERSION;
      ok = build_raw(c, it, &blob, err, cap);
      break;
  }
  // Options nobody asked for are typing mistakes; say so.
  for (int i = 0; ok && i < it->option_count; ++i) {
    // Examined only after a successful build, since a builder that stopped early may not have
    // asked for all of its options yet, and its own error is the more useful one.
    if (!it->options[i].used) {
      snprintf(err, cap, "unknown option '%s' for %s %s", it->options[i].key, qvpack_kind_name(it->kind), it->source);
      ok = false;
    }
  }
  // Atlas pages built in this pack must have the size the region list says.
  for (uint32_t p = 0; ok && p < atlas.page_count; ++p) {
    // The table holds the textures built before this atlas, so item order matters. A page whose id
    // is not in it is accepted with the size the region list states.
    for (uint32_t t = 0; t < c->texture_count; ++t) {
      const texture_size* ts = &c->textures[t];
      if (ts->id == atlas.pages[p].texture_id &&
          (ts->width != atlas.pages[p].width || ts->height != atlas.pages[p].height)) {
        snprintf(err, cap, "page '%s' is %ux%u in the region list but %ux%u in this pack", atlas.pages[p].path,
                 atlas.pages[p].width, atlas.pages[p].height, ts->width, ts->height);
        ok = false;
      }
    }
  }
  if (ok) {
    // The entry has to exist before metadata can be attached to it: the result is its index, or
    // negative on failure. The path is passed with its length, without the terminating NUL.
    int e = qvpack_writer_add(w, it->id, type, version, blob.data, blob.size, err, cap);
    ok = e >= 0 && qvpack_writer_add_meta(w, e, QVPACK_META_KEY_PATH, it->path, uint32_t(strlen(it->path)), err, cap);
    if (ok && ppu > 0.0f) ok = qvpack_writer_add_meta(w, e, QVPACK_META_KEY_PIXELS_PER_UNIT, &ppu, 4, err, cap);
  }
  qvpack_atlas_free(&atlas);
  qvpack_buf_free(&blob);
  return ok;
}

}  // namespace

// Each path is a separate allocation and is freed before the array. Clearing the struct afterwards
// leaves an empty list that can be filled again.
void qvpack_deps_free(qvpack_deps* d) {
  for (size_t i = 0; i < d->count; ++i) free(d->paths[i]);
  free(d->paths);
  memset(d, 0, sizeof *d);
}

bool qvpack_build_manifest(const char* manifest_path, const qvpack_defines* defines, qvpack_buf* pack,
                           qvpack_deps* deps, qvpack_reporter* rep) {
  // The reporter may already carry errors from earlier work, so success is judged by whether the
  // count has grown since this point.
  const int errors_before = rep->errors;
  qvpack_buf_clear(pack);
  qvpack_buf text = {};
  char err[2048];
  // The manifest is the first dependency, recorded even if it cannot be read.
  add_dep(deps, manifest_path);
  if (!qvpack_read_file(manifest_path, &text, err, sizeof err)) {
    qvpack_report(rep, "%s", err);
    qvpack_buf_free(&text);
    return false;
  }
  qvpack_manifest m;
  bool parsed =
      qvpack_manifest_parse(manifest_path, reinterpret_cast<const char*>(text.data), text.size, defines, &m, rep);
  qvpack_buf_free(&text);
  if (!parsed) {
    // Freed after a failed parse too, since items read before the error may already hold memory.
    qvpack_manifest_free(&m);
    return false;
  }
  build_ctx c = {&m, deps,
                 static_cast<texture_size*>(qvpack_calloc(m.count, sizeof(texture_size), "qvpack_build_manifest")), 0};
  qvpack_writer w;
  qvpack_writer_init(&w);
  // A failed item is reported and the loop goes on, so one run shows the problems of all items.
  // The next failure overwrites err, so it is reported at once.
  for (uint32_t i = 0; i < m.count; ++i) {
    qvpack_manifest_item* it = &m.items[i];
    if (!build_item(&c, it, &w, err, sizeof err)) qvpack_report(rep, "%s:%d: %s: %s", m.file, it->line, it->path, err);
  }
  bool ok = rep->errors == errors_before;
  // The pack is put together only if no item failed. A failure in this last step has no manifest
  // line of its own, so its report names just the file.
  if (ok && !qvpack_writer_finish(&w, pack, err, sizeof err)) {
    qvpack_report(rep, "%s: %s", m.file, err);
    ok = false;
  }
  // On failure the caller gets an empty buffer, never a partly written pack.
  if (!ok) qvpack_buf_clear(pack);
  qvpack_writer_free(&w);
  free(c.textures);
  qvpack_manifest_free(&m);
  return ok;
}

// Make escapes blanks with a backslash.
static void put_escaped(qvpack_buf* b, const char* s) {
  for (; *s; ++s) {
    if (*s == ' ') qvpack_buf_put(b, "\\", 1);
    qvpack_buf_put(b, s, 1);
  }
}

bool qvpack_write_depfile(const char* path, const char* target, const qvpack_deps* deps, char* err, size_t cap) {
  qvpack_buf text = {};
  put_escaped(&text, target);
  qvpack_buf_put(&text, ":", 1);
  for (size_t i = 0; i < deps->count; ++i) {
    // The 5 bytes are a space, the backslash that continues the line, the newline and two blanks
    // of indentation.
    qvpack_buf_put(&text, " \\\n  ", 5);
    put_escaped(&text, deps->paths[i]);
  }
  qvpack_buf_put(&text, "\n", 1);
  bool ok = qv_platform_write_file_atomic(path, text.data, text.size, err, cap);
  qvpack_buf_free(&text);
  return ok;
}
