#include "mmedialib/mediaInput.h"

#include "baselib/charholder.h"
#include "baselib/log.h"
#include "mmedialib/ffmpegLog.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace media
{

namespace
{

// Demuxers that follow references (playlists, concatenation lists, a
// movie's external data references) open further inputs through this:
// the player allows none.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

// The protocols a demuxer may use: none. The caller hands FFmpeg the bytes
// itself, so no demuxer needs a protocol; a name no protocol has refuses
// every open (UDP, RTP, TCP, files).
constexpr const char* kNoProtocols = "none";

bool MatchesAny(const AVInputFormat* format, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        if (av_match_name(name, format->name))
            return true;
    return false;
}

} // namespace

void LimitFFmpegAllocations()
{
    static const bool limited = [] {
        av_max_alloc(kMaxFFmpegBlock);
        return true;
    }();
    (void)limited;
}

bool IsNetworkFormat(const AVInputFormat* format)
{
    return MatchesAny(format, {"sdp", "rtp", "rtsp", "sap"});
}

bool IsReferencingFormat(const AVInputFormat* format)
{
    return MatchesAny(format, {"concat", "hls", "applehttp", "dash", "imf"});
}

bool OpensItsOwnInput(const AVInputFormat* format)
{
    return (format->flags & AVFMT_NOFILE) != 0;
}

TOpenResult OpenInput(AVIOContext* io, const std::string& url, const char* kind, const wxString& name,
                      AVFormatContext** out, const AVIOInterruptCB* interrupt, int* error)
{
    LimitFFmpegAllocations();
    RouteFFmpegMessagesToLog();
    *out = nullptr;
    int result = 0;
    auto fail = [&](TOpenResult why, int code) {
        if (error)
            *error = code;
        return why;
    };
    // The format is found from the bytes first, so that a network stream
    // description or a list of files is refused before its demuxer runs.
    const AVInputFormat* format = nullptr;
    result = av_probe_input_buffer2(io, &format, url.c_str(), nullptr, 0, 0);
    if (result < 0 || !format)
        return fail(TOpenResult::eUnknownFormat, result < 0 ? result : AVERROR_INVALIDDATA);
    const wxString formatName = TextFromUtf8(format->name);
    const wxString what = TextFromUtf8(kind);
    if (IsNetworkFormat(format))
    {
        QLOG_ERROR("The %s '%s' describes network streams (%s); only files are played", what, name, formatName);
        return fail(TOpenResult::eRefused, AVERROR(EPERM));
    }
    if (IsReferencingFormat(format))
    {
        QLOG_ERROR("The %s '%s' is a list of other files (%s); only files that hold their media are played", what,
                   name, formatName);
        return fail(TOpenResult::eRefused, AVERROR(EPERM));
    }
    if (OpensItsOwnInput(format))
    {
        // A numbered sequence of picture files, read by names made from
        // the movie's own name.
        QLOG_ERROR("The %s '%s' is read by a demuxer that opens files of its own (%s); only files that hold "
                   "their media are played",
                   what, name, formatName);
        return fail(TOpenResult::eRefused, AVERROR(EPERM));
    }

    AVFormatContext* context = avformat_alloc_context();
    if (!context)
        return fail(TOpenResult::eFailed, AVERROR(ENOMEM));
    context->pb = io;
    context->flags |= AVFMT_FLAG_CUSTOM_IO;
    context->io_open = RefuseOpen;
    if (interrupt)
        context->interrupt_callback = *interrupt;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", kNoProtocols, 0);
    // avformat_open_input frees the context when it fails.
    result = avformat_open_input(&context, url.c_str(), format, &options);
    av_dict_free(&options);
    if (result < 0)
        return fail(TOpenResult::eFailed, result);
    *out = context;
    return TOpenResult::eOpened;
}

} // namespace media
