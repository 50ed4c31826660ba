// Raw data blobs: the 8-byte prefix the loader skips, then the bytes.
#include "tools/qvpack/blob_writers.h"

void qvpack_write_raw(const char kind[4], const uint8_t* data, size_t size, qvpack_buf* out) {
  qvpack_buf_put(out, kind, 4);
  qvpack_buf_u32(out, uint32_t(size));
  qvpack_buf_put(out, data, size);
}
