// qvpack: builds, lists and verifies the game's asset packs.
//
//   qvpack build MANIFEST -o FILE.qvpack [-D NAME=VALUE]... [--depfile FILE]
//   qvpack list FILE.qvpack
//   qvpack verify [--deep] FILE.qvpack
//
// Exit status: 0 success, 1 bad input (manifest, sources, pack), 2 usage.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine/platform/platform.h"
#include "tools/qvpack/build.h"
#include "tools/qvpack/pack_check.h"
#include "tools/qvpack/pack_deep.h"
#include "tools/qvpack/pack_format.h"
#include "tools/qvpack/packwriter.h"

static int usage(const char* why) {
  if (why) fprintf(stderr, "qvpack: %s\n", why);
  fprintf(stderr,
          "usage: qvpack build MANIFEST -o FILE.qvpack [-D NAME=VALUE]... [--depfile FILE]\n"
          "       qvpack list FILE.qvpack\n"
          "       qvpack verify [--deep] FILE.qvpack   (--deep: every resource through the game's own readers)\n");
  return 2;
}

static void print_error(void*, const char* message) { fprintf(stderr, "%s\n", message); }

// Takes the arguments after the command word. The pack is built in memory, then written, then the
// depfile is written, and each step runs only if the one before it succeeded.
static int cmd_build(int argc, char** argv) {
  const char* manifest = nullptr;
  const char* output = nullptr;
  const char* depfile = nullptr;
  // Static storage keeps this table of about 34 KB (32 entries of 64 + 1024 bytes) off the stack
  // and starts it zeroed, so count begins at 0.
  static qvpack_defines defines;
  for (int i = 0; i < argc; ++i) {
    const char* a = argv[i];
    if (strcmp(a, "-o") == 0 || strcmp(a, "--depfile") == 0 || strcmp(a, "-D") == 0) {
      if (i + 1 >= argc) return usage("missing value after an option");
      const char* v = argv[++i];
      // The second character tells the three options apart: 'o', '-' or 'D'. The value is taken as
      // it stands, even if it starts with '-', and a repeated -o or --depfile replaces the earlier
      // one.
      if (a[1] == 'o')
        output = v;
      else if (a[1] == '-')
        depfile = v;
      else if (!qvpack_defines_add(&defines, v))
        return usage("-D wants NAME=VALUE (letters, digits, '_' in NAME; at most 32 definitions)");
    } else if (strncmp(a, "-D", 2) == 0) {
      // Joined form: "-DLANG=en" passes "LANG=en". A bare "-D" was caught above, so at least one
      // character follows here.
      if (!qvpack_defines_add(&defines, a + 2))
        return usage("-D wants NAME=VALUE (letters, digits, '_' in NAME; at most 32 definitions)");
    } else if (a[0] == '-') {
      return usage("unknown option");
    } else if (!manifest) {
      manifest = a;
    } else {
      return usage("more than one manifest");
    }
  }
  if (!manifest || !output) return usage("build needs a MANIFEST and -o FILE");

  qvpack_reporter rep = {print_error, nullptr, 0};
  qvpack_buf pack = {};
  qvpack_deps deps = {};
  bool ok = qvpack_build_manifest(manifest, &defines, &pack, &deps, &rep);
  char err[1024];
  if (ok && !qvpack_write_file_atomic(output, pack.data, pack.size, err, sizeof err)) {
    fprintf(stderr, "%s\n", err);
    ok = false;
  }
  if (ok && depfile && !qvpack_write_depfile(depfile, output, &deps, err, sizeof err)) {
    fprintf(stderr, "%s\n", err);
    ok = false;
  }
  if (ok) {
    // The resource count is read back from the finished pack, where it is a little-endian 16-bit
    // value at byte 10.
    printf("qvpack: wrote %s (%u resources, %zu bytes)\n", output, qv_le_u16(pack.data + 10), pack.size);
  } else {
    int n = rep.errors ? rep.errors : 1;
    fprintf(stderr, "qvpack: %d error%s; %s not written\n", n, n == 1 ? "" : "s", output);
  }
  qvpack_deps_free(&deps);
  qvpack_buf_free(&pack);
  return ok ? 0 : 1;
}

// Reads and checks a pack; prints the problem and returns false when bad.
static bool load_checked(const char* path, qvpack_buf* file, qvpack_check_result* r, qvpack_check_entry** entries) {
  char err[1024];
  // On failure the caller still has to free whatever file and *entries hold. If the read fails,
  // *entries keeps the null it was given, which free accepts.
  if (!qvpack_read_file(path, file, err, sizeof err)) {
    fprintf(stderr, "qvpack: %s\n", err);
    return false;
  }
  *entries = static_cast<qvpack_check_entry*>(qvpack_calloc(65536, sizeof(qvpack_check_entry), "qvpack"));
  // 65536 slots cover any count a 16-bit field can hold, and the same number is passed as the
  // array's capacity.
  if (!qvpack_check_pack(file->data, file->size, r, *entries, 65536, err, sizeof err)) {
    fprintf(stderr, "%s: %s\n", path, err);
    return false;
  }
  return true;
}

static int cmd_list(const char* path) {
  qvpack_buf file = {};
  qvpack_check_result r;
  qvpack_check_entry* e = nullptr;
  bool ok = load_checked(path, &file, &r, &e);
  if (ok) {
    printf("%s: %u resources, %u bytes, CRC-32 0x%08X\n", path, r.entry_count, r.total_size, r.crc);
    printf("  %4s  %-18s  %-7s  %3s  %10s  %10s  %s\n", "#", "id", "type", "ver", "offset", "size", "path");
    for (uint32_t i = 0; i < r.entry_count; ++i) {
      // The id is cast because uint64_t may be unsigned long, which %llX does not match. The path
      // is printed by its stored length, not up to a terminator.
      printf("  %4u  0x%016llX  %-7s  %3u  %10u  %10u  %.*s\n", i, (unsigned long long)e[i].id,
             qvpack_type_name(e[i].type), e[i].version, e[i].offset, e[i].size, int(e[i].path_length),
             e[i].path ? reinterpret_cast<const char*>(e[i].path) : "-");
    }
  }
  free(e);
  qvpack_buf_free(&file);
  return ok ? 0 : 1;
}

static void print_prefixed(void* user, const char* message) {
  fprintf(stderr, "%s: %s\n", static_cast<const char*>(user), message);
}

static int cmd_verify(const char* path, bool deep) {
  qvpack_buf file = {};
  qvpack_check_result r;
  qvpack_check_entry* e = nullptr;
  bool ok = load_checked(path, &file, &r, &e);
  qvpack_deep_result d = {0, 0};
  if (ok && deep) {
    qvpack_reporter rep = {print_prefixed, const_cast<char*>(path), 0};
    ok = qvpack_deep_check(file.data, file.size, e, r.entry_count, &rep, &d);
    if (!ok) fprintf(stderr, "%s: %u of %u resources refused\n", path, d.refused, d.checked);
  }
  if (ok && deep)
    printf("%s: ok (%u resources, %u bytes; %u read as the game reads them%s)\n", path, r.entry_count, r.total_size,
           d.checked, r.has_header_crc ? "" : "; no header checksum record");
  else if (ok)
    printf("%s: ok (%u resources, %u bytes%s)\n", path, r.entry_count, r.total_size,
           r.has_header_crc ? "" : "; no header checksum record");
  free(e);
  qvpack_buf_free(&file);
  return ok ? 0 : 1;
}

int main(int argc, char** argv) {
  qv_platform_utf8_args(&argc, &argv);
  if (argc < 2) return usage(nullptr);
  const char* cmd = argv[1];
  if (strcmp(cmd, "build") == 0) return cmd_build(argc - 2, argv + 2);
  if (strcmp(cmd, "verify") == 0 && argc == 4 && strcmp(argv[2], "--deep") == 0) return cmd_verify(argv[3], true);
  if (strcmp(cmd, "list") == 0 || strcmp(cmd, "verify") == 0) {
    if (argc != 3 || argv[2][0] == '-') return usage("list and verify take one pack file (verify: --deep before it)");
    return cmd[0] == 'l' ? cmd_list(argv[2]) : cmd_verify(argv[2], false);
  }
  if (strcmp(cmd, "--help") == 0 || strcmp(cmd, "-h") == 0) {
    usage(nullptr);
    return 0;
  }
  return usage("unknown command");
}
