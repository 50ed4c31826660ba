// Ogg Vorbis encoding with libvorbisenc: fixed serial number, no tags beyond
// the library's vendor string, so equal samples give equal bytes.
#include <stdio.h>
#include <string.h>
#include <vorbis/vorbisenc.h>

#include "tools/qvpack/synth/synth.h"

// libogg returns a page as two pointers into the stream's own storage, so both parts are appended,
// header first, before a later call on that stream can overwrite them.
static void put_page(qvpack_buf* out, const ogg_page* pg) {
  qvpack_buf_put(out, pg->header, size_t(pg->header_len));
  qvpack_buf_put(out, pg->body, size_t(pg->body_len));
}

bool qvsynth_encode_vorbis(const qvsynth_audio* a, float quality, uint32_t serial, qvpack_buf* out, char* err,
                           size_t cap) {
  if (a->channels < 1 || a->channels > 2 || a->frames == 0) {
    snprintf(err, cap, "cannot encode %u channels, %u frames", a->channels, a->frames);
    return false;
  }
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, long(a->channels), long(a->rate), quality) != 0) {
    vorbis_info_clear(&vi);
    snprintf(err, cap, "libvorbisenc refuses %u Hz, %u channels at quality %.2f", a->rate, a->channels,
             double(quality));
    return false;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, int(serial));

  ogg_packet header, header_comm, header_code;
  vorbis_analysis_headerout(&vd, &vc, &header, &header_comm, &header_code);
  // A Vorbis decoder needs these three packets in exactly this order: identification, comment,
  // then setup with the codebooks.
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &header_comm);
  ogg_stream_packetin(&os, &header_code);
  ogg_page pg;
  // The audio starts on a fresh page, as the Vorbis I spec asks.
  while (ogg_stream_flush(&os, &pg) != 0) put_page(out, &pg);

  const uint32_t chunk = 4096;
  uint32_t done = 0;
  bool eos = false;
  while (!eos) {
    uint32_t n = a->frames - done < chunk ? a->frames - done : chunk;
    // Writing zero samples marks the end of input; libvorbis then flags its last packet, and the
    // page carrying that flag ends the outer loop. For 5760 frames the rounds submit 4096, 1664
    // and then 0.
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buf = vorbis_analysis_buffer(&vd, int(n));
      for (uint32_t i = 0; i < n; ++i)
        for (uint32_t c = 0; c < a->channels; ++c) buf[c][i] = a->samples[size_t(done + i) * a->channels + c];
      vorbis_analysis_wrote(&vd, int(n));
      done += n;
    }
    // One chunk may complete several blocks or none, so this drains whatever is ready. The
    // analysis gets no packet pointer because packets come out through the bitrate manager below.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &pg) != 0) {
          put_page(out, &pg);
          if (ogg_page_eos(&pg)) eos = true;
        }
      }
    }
  }
  // The block and the DSP state refer back to the state and info they were set up with, so
  // teardown runs in reverse and `vi` goes last.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return true;
}
