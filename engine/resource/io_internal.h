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

// Issues a request; 0 when the pool is not initialised or full. The file
// source reads the whole file here (a missing file fails at the next poll).
uint32_t qv_io_file_issue(const char* path);
uint32_t qv_io_stream_issue(const qv_resource_stream* source);

// On QV_IO_DONE `*data` (from malloc, never null) and `*size` pass to the
// caller. `loaded` and `total` report progress. A stale id reports FAILED.
int qv_io_file_poll(uint32_t request, uint8_t** data, uint32_t* size, uint32_t* loaded, uint32_t* total);
int qv_io_stream_poll(uint32_t request, uint8_t** data, uint32_t* size, uint32_t* loaded, uint32_t* total);

// Ends a request and frees what it holds; stale ids are ignored.
void qv_io_file_cancel(uint32_t request);
void qv_io_stream_cancel(uint32_t request);

// Requests in use, for tests and tooling.
uint32_t qv_io_file_in_use(void);
uint32_t qv_io_stream_in_use(void);
