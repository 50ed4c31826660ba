// File source: reads the whole file when the request is issued and reports
// the result on the next poll. Packs are opened without waiting and only as
// regular files: a FIFO or a device at the path is refused at once instead
// of stopping the frame in open().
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
  qv_io_failure failure;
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

// Whole file into memory; false (with the reason) for anything that cannot
// be read or does not fit the 32-bit sizes of the pack format.
bool read_whole_file(const char* path, uint8_t** out, uint32_t* out_size, qv_io_failure* why) {
  char* data = nullptr;
  size_t size = 0;
  int32_t code = 0;
  int result = qv_platform_read_file(path, 0xFFFFFFFFul, &data, &size, &code);
  why->absent = result == QV_FILE_MISSING || result == QV_FILE_NOT_REGULAR || result == QV_FILE_LINK_LOOP;
  switch (result) {
    case QV_FILE_OK:
      *out = (uint8_t*)data;
      *out_size = (uint32_t)size;
      why->reason[0] = '\0';
      return true;
    case QV_FILE_MISSING: snprintf(why->reason, sizeof why->reason, "no file there"); break;
    case QV_FILE_NOT_REGULAR: snprintf(why->reason, sizeof why->reason, "not a regular file"); break;
    case QV_FILE_LINK_LOOP: snprintf(why->reason, sizeof why->reason, "a loop of links"); break;
    case QV_FILE_TOO_LARGE: snprintf(why->reason, sizeof why->reason, "larger than 4 GiB"); break;
    case QV_FILE_NO_MEMORY: snprintf(why->reason, sizeof why->reason, "out of memory"); break;
    default: snprintf(why->reason, sizeof why->reason, "%s", qv_platform_error_text(code)); break;
  }
  return false;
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
  r->ok = read_whole_file(path, &r->data, &r->size, &r->failure);
  return r->id;
}

int qv_io_file_poll(uint32_t request, uint8_t** data, uint32_t* size, uint32_t* loaded, uint32_t* total,
                    qv_io_failure* failure) {
  FileRequest* r = lookup(request);
  if (!r) {
    if (failure) *failure = qv_io_failure{false, "the request was lost"};
    return QV_IO_FAILED;
  }
  if (!r->ok) {
    if (failure) *failure = r->failure;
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
