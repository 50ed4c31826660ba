// qvpack manifests: which resources a pack holds and where they come from.
//
// Plain text, one resource a line, '#' starts a comment:
//
//   RESOURCE-PATH  TYPE  SOURCE  [KEY=VALUE ...]
//
// TYPE is one of mesh, texture, shader, font, atlas, audio, raw. SOURCE is a
// file (relative to the manifest's folder, or absolute) or "@generator".
// "${NAME}" anywhere in SOURCE or a value is replaced by a definition given
// on the command line (-D NAME=VALUE). Resource paths are the names the game
// requests ("game/font", "assets/shaders/slug_text.vert"): ASCII without
// blanks, backslashes, "." or ".." components, at most 255 bytes.
//
// Problems are reported as "FILE:LINE: message" through a reporter callback;
// parsing goes on to report every bad line, and the result is unusable when
// any was reported.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "engine/log/log.h"  // QV_PRINTF_FORMAT

enum {
  QVPACK_MANIFEST_MAX_OPTIONS = 16,
  QVPACK_MAX_DEFINES = 32,
  QVPACK_PATH_CAP = 1024,
};

enum qvpack_kind {
  QVPACK_KIND_MESH,
  QVPACK_KIND_TEXTURE,
  QVPACK_KIND_SHADER,
  QVPACK_KIND_FONT,
  QVPACK_KIND_ATLAS,
  QVPACK_KIND_AUDIO,
  QVPACK_KIND_RAW,
};

// >>reporting
typedef void (*qvpack_report_fn)(void* user, const char* message);
struct qvpack_reporter {
  qvpack_report_fn fn;
  void* user;
  int errors;
};
void qvpack_report(qvpack_reporter* r, const char* format, ...) QV_PRINTF_FORMAT(2, 3);

// >>definitions
struct qvpack_define {
  char name[64];
  char value[QVPACK_PATH_CAP];
};
struct qvpack_defines {
  qvpack_define items[QVPACK_MAX_DEFINES];
  int count;
};
// "NAME=VALUE"; false when malformed or the table is full.
bool qvpack_defines_add(qvpack_defines* d, const char* assignment);

// >>manifest
struct qvpack_option {
  char key[32];
  char value[512];
  bool used;
};

struct qvpack_manifest_item {
  int line;
  char path[256];
  uint64_t id;
  qvpack_kind kind;
  char source[QVPACK_PATH_CAP];  // as written, definitions expanded
  qvpack_option options[QVPACK_MANIFEST_MAX_OPTIONS];
  int option_count;
};

struct qvpack_manifest {
  char file[QVPACK_PATH_CAP];   // as given, for messages
  char dir[QVPACK_PATH_CAP];    // folder that relative sources start from
  qvpack_manifest_item* items;  // grows while parsing, at most QVPACK_MAX_ENTRIES
  uint32_t count;
  uint32_t cap;
};

const char* qvpack_kind_name(qvpack_kind kind);
bool qvpack_manifest_parse(const char* file, const char* text, size_t size, const qvpack_defines* defines,
                           qvpack_manifest* out, qvpack_reporter* rep);
void qvpack_manifest_free(qvpack_manifest* m);

// The option's value (marking it used), or null.
const char* qvpack_option_get(qvpack_manifest_item* item, const char* key);
// Resolves a source against the manifest's folder.
bool qvpack_manifest_source_path(const qvpack_manifest* m, const char* source, char* out, size_t cap);
