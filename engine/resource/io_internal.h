// The two I/O sources of the pack manager: request pools of eight requests
// each, named by generation-checked ids (index | generation << 16, 0 = none).
// Private to engine/resource.
#pragma once

#include <stdint.h>

#include "engine/resource/resource.h"

enum {
  QV_IO_PENDING = 0,
  QV_IO_PROGRESS = 1,  // some bytes have arrived (stream only)
  QV_IO_DONE = 2,      // the bytes are handed over; the request has ended
  QV_IO_FAILED = 3,    // the request has ended
};

// Why a request failed.
typedef struct qv_io_failure {
  bool absent;      // nothing usable is at the path (no file, a folder, a FIFO, a loop of links)
  char reason[96];  // "no file there", "not a regular file", an OS error text ...
} qv_io_failure;

// Issues a request; 0 when the pool is not initialised or full. The file
// source reads the whole file here (a missing file fails at the next poll).
uint32_t qv_io_file_issue(const char* path);
uint32_t qv_io_stream_issue(const qv_resource_stream* source);

// On QV_IO_DONE `*data` (from malloc, never null) and `*size` pass to the
// caller. `loaded` and `total` report progress. A stale id reports FAILED.
// On QV_IO_FAILED `failure` (may be null) says why.
int qv_io_file_poll(uint32_t request, uint8_t** data, uint32_t* size, uint32_t* loaded, uint32_t* total,
                    qv_io_failure* failure);
int qv_io_stream_poll(uint32_t request, uint8_t** data, uint32_t* size, uint32_t* loaded, uint32_t* total,
                      qv_io_failure* failure);

// Ends a request and frees what it holds; stale ids are ignored.
void qv_io_file_cancel(uint32_t request);
void qv_io_stream_cancel(uint32_t request);

// Requests in use, for tests and tooling.
uint32_t qv_io_file_in_use(void);
uint32_t qv_io_stream_in_use(void);

// >>request slots
// The id bookkeeping both pools share. `requests` has QV_RESOURCE_IO_REQUESTS
// + 1 records with the members `id` and `in_use` (entry 0 unused); a free
// slot keeps its last id, so that the next one gets a new generation and old
// ids stay stale.

// The live request named by `id`, or null (0, out of range, stale or ended).
template <typename Request>
Request* qv_io_request_find(Request* requests, uint32_t id) {
  uint32_t index = id & 0xFFFFu;
  if (id == 0 || index == 0 || index > QV_RESOURCE_IO_REQUESTS) return nullptr;
  Request* r = &requests[index];
  return (r->in_use && r->id == id) ? r : nullptr;
}

// The first free slot, now in use under its next id (the generation skips
// 0), or null when every slot is in use.
template <typename Request>
Request* qv_io_request_claim(Request* requests) {
  for (uint32_t i = 1; i <= QV_RESOURCE_IO_REQUESTS; ++i) {
    Request* r = &requests[i];
    if (r->in_use) continue;
    uint32_t gen = ((r->id >> 16) + 1) & 0xFFFFu;
    if (gen == 0) gen = 1;
    r->id = i | (gen << 16);
    r->in_use = true;
    return r;
  }
  return nullptr;
}

template <typename Request>
uint32_t qv_io_request_count(const Request* requests) {
  uint32_t n = 0;
  for (uint32_t i = 1; i <= QV_RESOURCE_IO_REQUESTS; ++i) n += requests[i].in_use ? 1 : 0;
  return n;
}
