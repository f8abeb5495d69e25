// The one door through which the player hands media to FFmpeg's demuxers:
// game sounds and cut-scenes alike. The caller serves the bytes itself
// through its own AVIOContext (a sound held in memory, a movie file or
// container window); the door makes sure that a demuxer reads those bytes
// and nothing else:
//  - the format is probed from the bytes first, and descriptions of network
//    streams (SDP, RTP, RTSP, SAP), lists of other files (concatenation
//    lists, HLS and DASH playlists, IMF compositions) and formats whose
//    demuxer opens its input itself (a numbered sequence of pictures named
//    by the movie's name) are refused before their demuxer opens anything;
//  - `io_open`, through which demuxers open further files, refuses every
//    open;
//  - the protocol whitelist is empty, which also binds the demuxers that
//    open nested inputs of their own (they inherit the whitelist);
//  - no single FFmpeg allocation of the process exceeds 64 MiB, so a size
//    field of a broken file cannot make FFmpeg allocate gigabytes.
// There is no list of allowed formats (FFmpeg's format whitelist): sounds
// and cut-scenes may come in any format FFmpeg reads from a file (AVI,
// MPEG, ASF, AIFF and many more beside the Ogg, WAV, MP3, FLAC, MP4 and
// Matroska the tests play); the formats that open further inputs are
// refused by name and flag above, and any nested open meets io_open and the
// empty protocol whitelist.
#pragma once

#include <wx/string.h>

#include <string>

struct AVFormatContext;
struct AVInputFormat;
struct AVIOContext;
struct AVIOInterruptCB;

namespace media
{

// The largest single allocation FFmpeg may make in this process.
constexpr size_t kMaxFFmpegBlock = 64u << 20;

// How an open through the door ended.
enum class TOpenResult
{
    eOpened,
    eUnknownFormat, // the probe recognised no format (not logged here)
    eRefused,       // a network description, a list of other files or a
                    // format that opens its own input (logged)
    eFailed         // the demuxer could not read its header (not logged here)
};

// Caps every FFmpeg allocation at kMaxFFmpegBlock (once per process).
void LimitFFmpegAllocations();

// Formats whose demuxer reads a description of network streams: they bind
// sockets and wait for network input.
bool IsNetworkFormat(const AVInputFormat* format);
// Formats whose demuxer plays other files that the text names.
bool IsReferencingFormat(const AVInputFormat* format);
// Formats whose demuxer opens its input itself rather than read the bytes
// it is given (FFmpeg's "no file" formats: besides the network ones above,
// a numbered sequence of pictures).
bool OpensItsOwnInput(const AVInputFormat* format);

// Opens a demuxer over `io`. `url` is handed to the probe and the demuxer as
// the input's name (it may be empty); `kind` and `name` name the media in
// the log record of a refusal ("The sound file '...' describes network
// streams (sdp); only files are played"). `interrupt`, when given, is the
// demuxer's interrupt callback. On eOpened `*out` is the opened context,
// which reads through `io`; in every case `io` stays the caller's, to be
// freed after the context is closed. `error` receives FFmpeg's error code
// of a failure when given.
TOpenResult OpenInput(AVIOContext* io, const std::string& url, const char* kind, const wxString& name,
                      AVFormatContext** out, const AVIOInterruptCB* interrupt = nullptr, int* error = nullptr);

} // namespace media
