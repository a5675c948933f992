#pragma once
// What GStreamer reads of a video file: a reader that shares no code with the FFmpeg libraries the
// program writes with. Only GStreamer's own plugins (core, base, good, bad) are loaded; gst-libav,
// which wraps libavformat and libavcodec, is kept out even where it is installed.
#include <string>
#include <vector>

namespace testsupport {

struct GStreamerStream {
  std::string caps;           // the whole caps, e.g. "video/x-h264, stream-format=(string)avc, ..."
  std::string mediaType;      // their first word: "video/x-h264", "video/x-vp8", "image/jpeg", "audio/mpeg"
  int width = 0, height = 0;  // 0 when the caps do not say
  std::string frameRate;      // "10/1"; empty when the caps do not say
};

// gst-discoverer-1.0: what the container's header and the first packets say.
struct GStreamerDiscovery {
  bool recognised = false;    // discovered without an error and without a missing plugin
  std::string problem;        // otherwise the discoverer's words ("Missing plugins ... decoder-image/gif")
  std::string container;      // the container's media type: "video/quicktime", "video/webm", "video/x-matroska",
                              // "video/x-msvideo"; empty when the file is a bare stream or unreadable
  std::string containerCaps;  // the container's whole caps ("video/quicktime, variant=(string)iso")
  std::vector<GStreamerStream> video, audio;
  // As the header says or the demuxer estimates from the file's end; -1 when unknown. Not a measure
  // of the data: a cut Matroska file can still claim its planned length. PlayWithGStreamer measures.
  double durationSeconds = -1;
};
GStreamerDiscovery DiscoverWithGStreamer(const std::string& path);

// How far a pass through the file goes: only demultiplexing into packets (every container we write,
// whatever its codec), or decoding into pictures (H.264 by openh264, VP8 and VP9 by libvpx, JPEG by
// libjpeg; no decoder for MS Video 1 or ZMBV outside gst-libav).
enum class GStreamerDepth { Demux, Decode };

// gst-launch-1.0 with the video stream into a fakesink, as fast as it goes (no clock). MP4, Matroska,
// WebM and AVI go through GStreamer's demuxer for the type its typefinder finds; other files through
// parsebin or decodebin and their first stream. Unlike the discoverer, a Demux pass needs no decoder:
// it reads MS Video 1 and ZMBV AVI files too.
struct GStreamerPlayback {
  bool reachedEnd = false;  // end of stream with no error
  std::string error;        // the first error GStreamer posted, if any (a cut MP4: "no playable streams")
  std::string container;    // the typefinder's: "video/quicktime", "video/x-msvideo", ...; empty: unknown
  // The stream as it reached the sink: for Demux its codec ("video/x-msvideocodec, msvideoversion=(int)1,
  // ..., width=(int)320, ..."), for Decode the pictures ("video/x-raw, format=(string)I420, ...").
  GStreamerStream stream;
  int buffers = 0;  // buffers that reached the sink: packets (Demux) or pictures (Decode)
  // The earliest presentation time and the latest end (time + duration) among those buffers, in
  // seconds of the stream's own clock (an MP4 with B-frames may start at 0.2); -1 without buffers.
  double firstTime = -1, endTime = -1;
  // The elements GStreamer made, by factory name in order: "filesrc", "qtdemux", "decodebin",
  // "typefind", "h264parse", ..., "openh264dec". Which demuxer and decoder read the file.
  std::vector<std::string> elements;

  double Span() const { return buffers > 0 ? endTime - firstTime : 0; }
  bool Used(const std::string& factory) const;
};
GStreamerPlayback PlayWithGStreamer(const std::string& path, GStreamerDepth depth);

// Whether the restricted GStreamer has an element, e.g. "openh264dec" (yes) or "avdec_h264" (no).
bool GStreamerHasElement(const std::string& factory);

}  // namespace testsupport
