// qvpack builds: a manifest in, one pack file's bytes out.
//
// Every resource is built by the writer of its type; each gets a "path"
// metadata record with its manifest name. Problems are reported as
// "MANIFEST:LINE: RESOURCE: reason" (the reason may name a source file and
// line of its own); building goes on to report every bad resource, and no
// pack bytes are produced when any failed. The files read are listed for
// build-system dependency files.
#pragma once

#include <stddef.h>

#include "tools/qvpack/buf.h"
#include "tools/qvpack/manifest.h"

struct qvpack_deps {
  char** paths;
  size_t count;
  size_t cap;
};
void qvpack_deps_free(qvpack_deps* d);

// `deps` may be null.
bool qvpack_build_manifest(const char* manifest_path, const qvpack_defines* defines, qvpack_buf* pack,
                           qvpack_deps* deps, qvpack_reporter* rep);

// Writes a Make-style dependency file "TARGET: DEP DEP ...".
bool qvpack_write_depfile(const char* path, const char* target, const qvpack_deps* deps, char* err, size_t err_cap);
