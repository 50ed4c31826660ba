// The per-frame step: loading with retries, activation within the budget,
// blob release, then the rebuild of handle resolutions.
#include <stdio.h>
#include <stdlib.h>

#include "engine/core/core.h"
#include "engine/log/log.h"
#include "engine/resource/io_internal.h"
#include "engine/resource/resource_internal.h"

// >>loading
static const char* source_name(const ResPack* p) { return p->source_kind == QV_PACK_SOURCE_FILE ? p->path : "stream"; }

// The first failure of a load is a warning naming the file and the reason
// (the retries after it are information); a file that is plainly not there
// fails at once when the installation asks for it, and a load that keeps
// failing gives up after the time limit.
static void on_io_failure(ResPack* p, double now, const qv_io_failure* why) {
  snprintf(p->failure, sizeof p->failure, "%s: %s", source_name(p), why->reason);
  if (why->absent && g_res.fail_when_absent) {
    p->state = QV_PACK_FAILED;
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "pack 0x%08X: cannot read %s (%s)", p->id, source_name(p), why->reason);
    return;
  }
  double elapsed = now - p->first_attempt_ms;
  if (g_res.retry_give_up_ms > 0 && elapsed >= (double)g_res.retry_give_up_ms) {
    p->state = QV_PACK_FAILED;
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "pack 0x%08X FAILED after %d attempts in %u s (%s)", p->id, (int)p->attempts,
           (unsigned)(elapsed / 1000.0 + 0.5), p->failure);
    return;
  }
  uint32_t max = g_res.retry_max_attempts;
  if (max == 0 || (max > 1 && p->attempts < max)) {
    if (p->attempts == 1)
      qv_log(QV_LOG_WARN, QV_RES_TAG, "pack 0x%08X: cannot read %s (%s); retrying", p->id, source_name(p), why->reason);
    uint64_t next = p->retry_delay_ms == 0 ? g_res.retry_first_ms : (uint64_t)p->retry_delay_ms * 3u / 2u;
    if (next > g_res.retry_max_ms) next = g_res.retry_max_ms;
    p->retry_delay_ms = (uint32_t)next;
    p->retry_due_ms = now + (double)p->retry_delay_ms;
    // The last attempt falls on the time limit, not a back-off step past it.
    double limit = p->first_attempt_ms + (double)g_res.retry_give_up_ms;
    if (g_res.retry_give_up_ms > 0 && p->retry_due_ms > limit) p->retry_due_ms = limit;
    p->retry_pending = true;
    p->state = QV_PACK_MOUNTED;
    qv_log(QV_LOG_INFO, QV_RES_TAG, "pack 0x%08X attempt %d, retry in %ums", p->id, (int)p->attempts, p->retry_delay_ms);
    return;
  }
  p->state = QV_PACK_FAILED;
  qv_log(QV_LOG_ERROR, QV_RES_TAG, "pack 0x%08X FAILED after %d attempts", p->id, (int)p->attempts);
}

static void on_io_done(ResPack* p, uint8_t* data, uint32_t size) {
  qv_log(QV_LOG_INFO, QV_RES_TAG, "pack 0x%08X loaded (%u bytes)", p->id, size);
  if (p->parsed) {
    if (!qv_res_take_reload(p, data, size)) p->state = QV_PACK_FAILED;
    return;
  }
  if (!qv_res_parse(p, data, size, true)) {
    p->state = QV_PACK_FAILED;
    snprintf(p->failure, sizeof p->failure, "%s: %s", source_name(p), qv_res_last_refusal());
    qv_log(QV_LOG_ERROR, QV_RES_TAG, "pack 0x%08X parse failed", p->id);
  }
}

static void step_loading(ResPack* p, double now) {
  if (p->state == QV_PACK_MOUNTED) {
    if (!p->retry_pending || now < p->retry_due_ms) return;
    p->retry_pending = false;
    p->attempts++;
    qv_res_issue_load(p);
    return;
  }
  if (p->state != QV_PACK_LOADING && p->state != QV_PACK_STREAMING) return;
  uint8_t* data = nullptr;
  uint32_t size = 0, loaded = 0, total = 0;
  qv_io_failure why = {false, ""};
  int status = p->source_kind == QV_PACK_SOURCE_STREAM
                   ? qv_io_stream_poll(p->request, &data, &size, &loaded, &total, &why)
                   : qv_io_file_poll(p->request, &data, &size, &loaded, &total, &why);
  if (status == QV_IO_PENDING) return;
  p->loaded = loaded;
  p->total = total;
  if (status == QV_IO_PROGRESS) {
    p->state = QV_PACK_STREAMING;
    return;
  }
  p->request = 0;
  p->last_activity_ms = now;
  if (status == QV_IO_DONE) on_io_done(p, data, size);
  else on_io_failure(p, now, &why);
}

// >>activation
static void activate_entry(uint16_t index) {
  ResEntry* e = &g_res.entries[index];
  if (e->duplicate) {
    ResEntry* o = &g_res.entries[e->dup_of];
    // The original may still be waiting, so it is activated first. It is never a duplicate itself,
    // so this goes one level deep at most.
    if (o->in_use && o->state == QV_ENTRY_NOT_ACTIVATED) activate_entry(e->dup_of);
    bool shared = o->in_use && o->state == QV_ENTRY_ACTIVE;
    e->value = shared ? o->value : 0;
    e->state = shared ? QV_ENTRY_ACTIVE : QV_ENTRY_FAILED;
  } else {
    const ResPack* p = &g_res.packs[e->pack];
    // Zero from the callback means failure, matching its meaning of "no value" elsewhere.
    e->value = g_res.types[e->type].activate(p->blob + e->offset, e->size);
    e->state = e->value ? QV_ENTRY_ACTIVE : QV_ENTRY_FAILED;
  }
  if (e->state == QV_ENTRY_ACTIVE) {
    g_res.activation_counter++;
    g_res.rebuild_pending = true;
  }
}

static void step_activation(void) {
  double start = qv_res_now_ms();
  uint32_t attempted = 0, activated = 0;
  bool out_of_budget = false;
  for (uint32_t s = 0; s < QV_RESOURCE_MAX_PACKS && !out_of_budget; ++s) {
    ResPack* p = &g_res.packs[s];
    if (!p->in_use || p->state != QV_PACK_READY || !p->blob || !p->needs_activation) continue;
    uint32_t done_here = 0;
    for (uint32_t i = 0; i < g_res.entry_high; ++i) {
      ResEntry* e = &g_res.entries[i];
      // Failed entries are not tried again here; they need an invalidation of their type first.
      if (!e->in_use || e->pack != s || e->state != QV_ENTRY_NOT_ACTIVATED) continue;
      if (e->type >= QV_RESOURCE_MAX_TYPES || !g_res.types[e->type].activate) continue;
      // The budget is checked before each entry but not before the first of a poll, so even a tiny
      // budget makes progress. A single slow activation can still overrun it.
      if (g_res.budget_ms > 0.0f && attempted > 0 && qv_res_now_ms() - start >= (double)g_res.budget_ms) {
        out_of_budget = true;
        break;
      }
      activate_entry((uint16_t)i);
      attempted++;
      done_here++;
      if (e->state == QV_ENTRY_ACTIVE) activated++;
    }
    // Cleared only after a full pass, so a pack cut off by the budget is resumed by the next poll.
    // Entries skipped for want of a callback wait until one is set, which raises the flag again.
    if (!out_of_budget) p->needs_activation = false;
    if (done_here) p->last_activity_ms = qv_res_now_ms();
  }
  if (activated)
    qv_log(QV_LOG_INFO, QV_RES_TAG, "activated %u assets (%.1fms / %.1fms budget)", activated, qv_res_now_ms() - start,
           (double)g_res.budget_ms);
}

// >>blob release
static void step_release(ResPack* p, double now) {
  if (p->blob_policy != QV_BLOB_AUTO || !p->blob || p->release_delay_ms == 0) return;
  if (p->pins > 0) {
    // Being pinned counts as activity, so after the last pin goes the full delay has to pass
    // before the release.
    p->last_activity_ms = now;
    if (!p->pin_warned)
      qv_log(QV_LOG_WARN, QV_RES_TAG, "blob pack %u pinned (pins=%u) \xE2\x80\x94 QV_BLOB_AUTO held as KEEP", p->id, p->pins);
    // One warning per pinned stretch; the flag drops once a poll finds no pins.
    p->pin_warned = true;
    return;
  }
  p->pin_warned = false;
  // Entries still waiting for activation need the blob: not idle yet.
  if (p->needs_activation || p->state != QV_PACK_READY) return;
  if (now - p->last_activity_ms < (double)p->release_delay_ms) return;
  free(p->blob);
  // Entries keep their offsets and activated values, so handles go on working without the bytes
  // until something schedules a reload.
  p->blob = nullptr;
  p->blob_size = 0;
}

void qv_resource_poll(void) {
  qv_res_require_init("qv_resource_poll");
  double now = qv_res_now_ms();
  for (uint32_t i = 0; i < QV_RESOURCE_MAX_PACKS; ++i)
    if (g_res.packs[i].in_use) step_loading(&g_res.packs[i], now);
  step_activation();
  // Activation may have taken a while and stamped newer activity times, so idle time is measured
  // against a fresh reading.
  now = qv_res_now_ms();
  for (uint32_t i = 0; i < QV_RESOURCE_MAX_PACKS; ++i)
    if (g_res.packs[i].in_use) step_release(&g_res.packs[i], now);
  // Runs last so that handles see this poll's activations and releases together.
  qv_res_run_rebuild();
}
