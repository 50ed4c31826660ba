// Stream source: a caller-supplied source polled once per frame; the bytes
// are copied into one allocation when it reports completion.
#include <stdio.h>
#include <stdlib.h>

#include "engine/core/core.h"
#include "engine/resource/io_internal.h"

namespace {

// Runs loads from caller-supplied callbacks through a fixed pool of requests. Issuing copies the
// callback table and opens the source; each poll asks it for progress, and on completion its bytes
// are read into a malloc buffer that passes to the caller. Success, failure, cancel and shutdown
// all go through end_request, which closes the source and frees the slot.
struct StreamRequest {
  uint32_t id;
  bool in_use;
  // Holds an open failure until the next poll, so the issuer still gets a valid id.
  bool open_failed;
  qv_resource_stream source;
};

struct StreamPool {
  bool initialized;
  StreamRequest requests[QV_RESOURCE_IO_REQUESTS + 1];  // entry 0 unused
};

StreamPool g_stream;

StreamRequest* lookup(uint32_t id) {
  return g_stream.initialized ? qv_io_request_find(g_stream.requests, id) : nullptr;
}

void end_request(StreamRequest* r) {
  // A source that failed to open is not closed; one without an open callback still is.
  if (!r->open_failed && r->source.close) r->source.close(r->source.user);
  r->in_use = false;
  r->source = qv_resource_stream{};
}

}  // namespace

void qv_resource_io_stream_init(void) {
  if (g_stream.initialized) qv_fatal("qv_resource_io_stream_init", "already initialized");
  // The ids are left alone, so generations carry on and ids from before a shutdown stay stale.
  for (uint32_t i = 1; i <= QV_RESOURCE_IO_REQUESTS; ++i) {
    g_stream.requests[i].in_use = false;
    g_stream.requests[i].source = qv_resource_stream{};
  }
  g_stream.initialized = true;
}

void qv_resource_io_stream_shutdown(void) {
  if (!g_stream.initialized) return;
  for (uint32_t i = 1; i <= QV_RESOURCE_IO_REQUESTS; ++i)
    if (g_stream.requests[i].in_use) end_request(&g_stream.requests[i]);
  g_stream.initialized = false;
}

uint32_t qv_io_stream_issue(const qv_resource_stream* source) {
  if (!g_stream.initialized || !source) return 0;
  if (!source->poll || !source->read) qv_fatal("qv_resource_load_stream", "stream source needs poll and read");
  StreamRequest* r = qv_io_request_claim(g_stream.requests);
  if (!r) return 0;
  r->source = *source;
  // Runs after a slot is claimed, so a full pool never opens the source.
  r->open_failed = source->open && !source->open(source->user);
  return r->id;
}

static int fail(StreamRequest* r, qv_io_failure* failure, const char* reason) {
  if (failure) {
    failure->absent = false;
    snprintf(failure->reason, sizeof failure->reason, "%s", reason);
  }
  if (r) end_request(r);
  return QV_IO_FAILED;
}

int qv_io_stream_poll(uint32_t request, uint8_t** data, uint32_t* size, uint32_t* loaded, uint32_t* total,
                      qv_io_failure* failure) {
  StreamRequest* r = lookup(request);
  if (!r) return fail(nullptr, failure, "the request was lost");
  if (r->open_failed) return fail(r, failure, "the source could not be opened");
  uint32_t got = 0, all = 0;
  int32_t status = r->source.poll(r->source.user, &got, &all);
  if (loaded) *loaded = got;
  if (total) *total = all;
  if (status == QV_STREAM_PENDING) return got > 0 ? QV_IO_PROGRESS : QV_IO_PENDING;
  if (status != QV_STREAM_DONE) return fail(r, failure, "the source reported a failure");
  uint8_t* buffer = (uint8_t*)malloc(all ? all : 1);
  if (!buffer || !r->source.read(r->source.user, buffer, all)) {
    free(buffer);
    return fail(r, failure, "the source could not be read");
  }
  *data = buffer;
  *size = all;
  end_request(r);
  return QV_IO_DONE;
}

void qv_io_stream_cancel(uint32_t request) {
  StreamRequest* r = lookup(request);
  if (r) end_request(r);
}

uint32_t qv_io_stream_in_use(void) { return qv_io_request_count(g_stream.requests); }
