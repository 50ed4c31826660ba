// File source: reads the whole file when the request is issued and reports
// the result on the next poll.
#include <stdio.h>
#include <stdlib.h>

#include "engine/core/core.h"
#include "engine/platform/platform.h"
#include "engine/resource/io_internal.h"

namespace {

struct FileRequest {
  uint32_t id;  // current id when in use; generation kept while free
  bool in_use;
  bool ok;
  uint8_t* data;
  uint32_t size;
};

struct FilePool {
  bool initialized;
  FileRequest requests[QV_RESOURCE_IO_REQUESTS + 1];  // entry 0 unused
};

FilePool g_file;

FileRequest* lookup(uint32_t id) { return g_file.initialized ? qv_io_request_find(g_file.requests, id) : nullptr; }

void end_request(FileRequest* r) {
  free(r->data);
  r->data = nullptr;
  r->size = 0;
  r->in_use = false;
}

// Whole file into memory; false for anything that cannot be read or does not
// fit the 32-bit sizes of the pack format.
bool read_whole_file(const char* path, uint8_t** out, uint32_t* out_size) {
  // Through the platform layer: UTF-8 paths on every platform (a game folder
  // under a Cyrillic user name), and never a wait on a FIFO.
  FILE* f = qv_platform_open_regular_read(path, nullptr, nullptr);
  if (!f) return false;
  bool ok = false;
  uint8_t* data = nullptr;
  long length = -1;
  if (fseek(f, 0, SEEK_END) == 0) length = ftell(f);
  if (length >= 0 && (unsigned long)length <= 0xFFFFFFFFul && fseek(f, 0, SEEK_SET) == 0) {
    size_t n = (size_t)length;
    data = (uint8_t*)malloc(n ? n : 1);
    if (data && fread(data, 1, n, f) == n) ok = true;
  }
  fclose(f);
  if (!ok) {
    free(data);
    return false;
  }
  *out = data;
  *out_size = (uint32_t)length;
  return true;
}

}  // namespace

void qv_resource_io_file_init(void) {
  if (g_file.initialized) qv_fatal("qv_resource_io_file_init", "already initialized");
  // Generations survive a shutdown so that ids from before it stay stale.
  for (uint32_t i = 1; i <= QV_RESOURCE_IO_REQUESTS; ++i) {
    FileRequest* r = &g_file.requests[i];
    r->in_use = false;
    r->data = nullptr;
    r->size = 0;
  }
  g_file.initialized = true;
}

void qv_resource_io_file_shutdown(void) {
  if (!g_file.initialized) return;
  for (uint32_t i = 1; i <= QV_RESOURCE_IO_REQUESTS; ++i)
    if (g_file.requests[i].in_use) end_request(&g_file.requests[i]);
  g_file.initialized = false;
}

uint32_t qv_io_file_issue(const char* path) {
  if (!g_file.initialized || !path) return 0;
  FileRequest* r = qv_io_request_claim(g_file.requests);
  if (!r) return 0;
  r->data = nullptr;
  r->size = 0;
  r->ok = read_whole_file(path, &r->data, &r->size);
  return r->id;
}

int qv_io_file_poll(uint32_t request, uint8_t** data, uint32_t* size, uint32_t* loaded, uint32_t* total) {
  FileRequest* r = lookup(request);
  if (!r) return QV_IO_FAILED;
  if (!r->ok) {
    end_request(r);
    return QV_IO_FAILED;
  }
  *data = r->data;
  *size = r->size;
  if (loaded) *loaded = r->size;
  if (total) *total = r->size;
  r->data = nullptr;  // handed over
  end_request(r);
  return QV_IO_DONE;
}

void qv_io_file_cancel(uint32_t request) {
  FileRequest* r = lookup(request);
  if (r) end_request(r);
}

uint32_t qv_io_file_in_use(void) { return qv_io_request_count(g_file.requests); }
