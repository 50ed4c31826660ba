// Frame capture to binary PPM (see capture.h).
#include "engine/gfx/capture.h"

#include <stdio.h>
#include <stdlib.h>

#include "engine/gfx/gfx.h"
#include "engine/log/log.h"
#include "engine/platform/platform.h"

// Reads the default framebuffer back and writes it as a PPM file, at once or through a one-entry
// request. Arming stores a path; running the request consumes it, calls the writer and records the
// outcome. The stored path itself is the pending flag.
static const char kTag[] = "gfx";

// An empty scene_path means nothing is pending. scene_failed keeps the result of the last request
// that ran; arming or clearing does not reset it.
static struct {
  char scene_path[CAPTURE_PATH_CAP];
  bool scene_failed;
} g_capture;

bool capture_write_ppm(const char* path) {
  if (!path || !path[0]) {
    qv_log(QV_LOG_ERROR, kTag, "capture: no output path given");
    return false;
  }
  uint32_t width = 0, height = 0;
  qv_gfx_framebuffer_size(&width, &height);
  if (width == 0 || height == 0) {
    qv_log(QV_LOG_ERROR, kTag, "capture: cannot write %s: the framebuffer is %ux%u", path, (unsigned)width,
           (unsigned)height);
    return false;
  }
  uint64_t n = (uint64_t)width * height;
  if (n * 4 > 0xFFFFFFFFull || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) {
    qv_log(QV_LOG_ERROR, kTag, "capture: cannot write %s: %ux%u is too large", path, (unsigned)width,
           (unsigned)height);
    return false;
  }
  // The header goes in front of the pixels, so the image is one buffer for
  // the platform's atomic write.
  enum { kHeaderRoom = 32 };
  uint8_t* image = (uint8_t*)malloc((size_t)(n * 4) + kHeaderRoom);
  if (!image) {
    qv_log(QV_LOG_ERROR, kTag, "capture: cannot write %s: out of memory", path);
    return false;
  }
  uint8_t* pixels = image + kHeaderRoom;
  if (!qv_gfx_read_pixels(0, 0, (int32_t)width, (int32_t)height, pixels, n * 4)) {
    qv_log(QV_LOG_ERROR, kTag, "capture: cannot write %s: reading the framebuffer failed", path);
    free(image);
    return false;
  }
  int header = snprintf((char*)image, kHeaderRoom, "P6\n%u %u\n255\n", (unsigned)width, (unsigned)height);
  // RGBA to RGB right after the header: the write cursor never overtakes the
  // read cursor, since the header is shorter than the room before the pixels.
  uint8_t* rgb = image + header;
  for (uint64_t i = 0; i < n; ++i) {
    rgb[i * 3 + 0] = pixels[i * 4 + 0];
    rgb[i * 3 + 1] = pixels[i * 4 + 1];
    rgb[i * 3 + 2] = pixels[i * 4 + 2];
  }
  char err[1200];
  bool ok = qv_platform_write_file_atomic(path, image, (size_t)header + (size_t)(n * 3), err, sizeof err);
  free(image);
  if (!ok) qv_log(QV_LOG_ERROR, kTag, "capture: %s", err);
  return ok;
}

void capture_arm_scene(const char* path) {
  if (!path || !path[0]) {
    g_capture.scene_path[0] = '\0';
    return;
  }
  snprintf(g_capture.scene_path, sizeof g_capture.scene_path, "%s", path);
}

bool capture_scene_pending(void) { return g_capture.scene_path[0] != '\0'; }

bool capture_run_pending(void) {
  if (!capture_scene_pending()) return true;
  char path[CAPTURE_PATH_CAP];
  snprintf(path, sizeof path, "%s", g_capture.scene_path);
  // Cleared before writing, so a failing path is not tried again on the next call.
  g_capture.scene_path[0] = '\0';
  bool ok = capture_write_ppm(path);
  g_capture.scene_failed = !ok;
  return ok;
}

bool capture_scene_failed(void) { return g_capture.scene_failed; }
