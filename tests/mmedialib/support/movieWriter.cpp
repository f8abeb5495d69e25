/*
 * Builds a Matroska movie in memory from a description of its streams, encoding generated pictures
 * and a 440 Hz tone. Every stream is created and its encoder opened before the header is written;
 * then the subtitle cues go in, then pictures and audio blocks step by step, then the encoders are
 * drained and the trailer closes the file. Packets pass from an encoder through the muxer and its
 * I/O buffer into the byte sink, whose contents are the result. One owner object holds the FFmpeg
 * allocations, so the early returns on failure need little cleanup of their own.
 */
#include "movieWriter.h"
#include "avioMemorySink.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
}

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace moviewriter
{

namespace
{

constexpr int kFps = 25;
constexpr int kChangedWidth = 96;
constexpr int kChangedHeight = 64;

const char kAssHeader[] =
    "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n\n[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
    "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
    "MarginR, MarginV, Encoding\n"
    "Style: Default,Arial,16,&Hffffff,&Hffffff,&H0,&H0,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\n\n[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

using avsink::Sink;
using avsink::SeekSink;
using avsink::WritePacket;

// Returns false so that a caller can report and fail in one expression. A code of 0 leaves the
// FFmpeg error text empty.
bool Fail(const char* what, int code = 0)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    if (code)
        av_strerror(code, text, sizeof(text));
    fprintf(stderr, "movie writer: %s %s\n", what, text);
    return false;
}

// A plain pair of pointers: copies share the same codec context, which must be freed once. The
// stream belongs to the format context.
struct Encoder
{
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
};

// Owns what one run of the writer allocates. The I/O context keeps the address of `sink`, so the
// object has to stay where it is while muxing.
struct Writer
{
    Sink sink;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    std::vector<Encoder> encoders;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();

    ~Writer()
    {
        // The format context does not free a caller-supplied I/O context, so that goes separately.
        // Its buffer is freed through `io->buffer` because libavformat may have replaced the one
        // first allocated.
        av_frame_free(&frame);
        av_packet_free(&packet);
        for (Encoder& e : encoders)
            avcodec_free_context(&e.codec);
        avformat_free_context(format);
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }

    // Sends one frame and writes out each packet the encoder has ready. A null `input` starts
    // draining: the loop then runs until AVERROR_EOF, whereas after a normal frame it usually ends
    // at EAGAIN, which only means that more input is needed.
    bool Encode(const Encoder& e, AVFrame* input)
    {
        int result = avcodec_send_frame(e.codec, input);
        if (result < 0)
            return Fail("send frame", result);
        for (;;)
        {
            result = avcodec_receive_packet(e.codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return Fail("receive packet", result);
            // The muxer may pick another stream time base when the header is written. With
            // milliseconds, picture 3 in units of 1/25 s becomes timestamp 120.
            av_packet_rescale_ts(packet, e.codec->time_base, e.stream->time_base);
            packet->stream_index = e.stream->index;
            // This call takes over the packet's data and leaves the packet blank, which is why one
            // packet can serve the whole run.
            if ((result = av_interleaved_write_frame(format, packet)) < 0)
                return Fail("write packet", result);
        }
    }

    // Opens the codec and, unless told otherwise, copies its parameters to the stream. Must run
    // before the header is written, since the header is made from those parameters.
    bool Open(Encoder& e, const AVCodec* codec, bool describeStream = true)
    {
        // Has to be set before avcodec_open2, which is when the encoder decides whether its
        // headers go into extradata or into the packets.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int result = avcodec_open2(e.codec, codec, nullptr);
        if (result < 0)
            return Fail("open encoder", result);
        if (describeStream)
        {
            avcodec_parameters_from_context(e.stream->codecpar, e.codec);
            e.stream->time_base = e.codec->time_base;
        }
        return true;
    }

    // Subtitles need no encoder: the text bytes themselves are the packet payload, and the cue's
    // milliseconds are converted to the stream's time base as it stands after the header was
    // written.
    bool WriteText(AVStream* stream, const Cue& cue, const std::string& text)
    {
        av_packet_unref(packet);
        if (av_new_packet(packet, static_cast<int>(text.size())) < 0)
            return false;
        memcpy(packet->data, text.data(), text.size());
        const AVRational ms{1, 1000};
        packet->pts = packet->dts = av_rescale_q(cue.startMs, ms, stream->time_base);
        packet->duration = av_rescale_q(cue.durationMs, ms, stream->time_base);
        packet->stream_index = stream->index;
        const int result = av_interleaved_write_frame(format, packet);
        return result >= 0 || Fail("write subtitle", result);
    }
};

} // namespace

std::vector<char> WriteMovie(const Movie& movie)
{
    Writer w;
    if (avformat_alloc_output_context2(&w.format, nullptr, "matroska", nullptr) < 0)
        return Fail("matroska"), std::vector<char>();
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(4096));
    // The 1 makes the context writable; there is no read callback because the muxer only writes
    // and seeks.
    w.io = avio_alloc_context(ioBuffer, 4096, 1, &w.sink, nullptr, WritePacket, SeekSink);
    w.format->pb = w.io;

    const int rate = movie.audioRate;
    // A negative length follows the video: 50 pictures give 50 / 25 = 2 s, and no video gives 1 s.
    // An explicit 0 is kept and yields no audio samples.
    const double seconds = movie.audioSeconds >= 0 ? movie.audioSeconds
                           : movie.videoFrames > 0 ? static_cast<double>(movie.videoFrames) / kFps
                                                   : 1.0;
    // A size change needs a codec whose every picture carries its size.
    const bool jpeg = movie.sizeChangeAt >= 0;
    const AVPixelFormat pixelFormat = jpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
    const AVCodec* videoCodec = avcodec_find_encoder(jpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_MPEG4);
    // Makes an unopened encoder that the caller must arrange to free. Without B-frames, packets
    // leave in display order.
    auto videoEncoder = [&](AVStream* stream, int width, int height) {
        Encoder e;
        e.stream = stream;
        e.codec = avcodec_alloc_context3(videoCodec);
        e.codec->width = width;
        e.codec->height = height;
        e.codec->pix_fmt = pixelFormat;
        e.codec->time_base = AVRational{1, kFps};
        e.codec->framerate = AVRational{kFps, 1};
        e.codec->gop_size = 12;
        e.codec->max_b_frames = 0;
        return e;
    };
    Encoder changed;
    if (movie.videoFrames > 0)
    {
        if (!videoCodec)
            return Fail("no video encoder"), std::vector<char>();
        // Pushed first, so the video encoder is at index 0 whenever there is video; the main loop
        // relies on that. Pushing before opening lets the Writer free it if opening fails.
        w.encoders.push_back(videoEncoder(avformat_new_stream(w.format, nullptr), movie.width, movie.height));
        if (!w.Open(w.encoders.back(), videoCodec))
            return {};
        if (jpeg)
        {
            // A second encoder feeds the same stream at the new size. It is opened without
            // describing the stream, so the header keeps the first size.
            changed = videoEncoder(w.encoders.back().stream, kChangedWidth, kChangedHeight);
            if (!w.Open(changed, videoCodec, false))
                return avcodec_free_context(&changed.codec), std::vector<char>();
        }
    }
    // The second encoder is not in `w.encoders`, so this guard frees it on every return from here
    // on. Without a size change the pointer is null and freeing does nothing.
    struct FreeChanged
    {
        Encoder& e;
        ~FreeChanged() { avcodec_free_context(&e.codec); }
    } freeChanged{changed};
    for (const Audio& a : movie.audio)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        Encoder e;
        e.stream = avformat_new_stream(w.format, nullptr);
        e.codec = avcodec_alloc_context3(codec);
        e.codec->sample_rate = rate;
        e.codec->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&e.codec->ch_layout, a.channels);
        e.codec->time_base = AVRational{1, rate};
        if (!a.language.empty())
            av_dict_set(&e.stream->metadata, "language", a.language.c_str(), 0);
        w.encoders.push_back(e);
        if (!w.Open(w.encoders.back(), codec))
            return {};
    }
    // The generated tracks come first, then the caller's. `tracks` and `subtitles` stay parallel,
    // so index i means the same track in both.
    std::vector<Subtitles> tracks;
    for (const std::string& language : movie.subtitleLanguages)
        tracks.push_back({language, false, {{0, 300, "Hello"}, {400, 300, "World"}}});
    tracks.insert(tracks.end(), movie.subtitles.begin(), movie.subtitles.end());
    std::vector<AVStream*> subtitles;
    for (const Subtitles& track : tracks)
    {
        AVStream* s = avformat_new_stream(w.format, nullptr);
        s->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
        s->codecpar->codec_id = track.ass ? AV_CODEC_ID_ASS : AV_CODEC_ID_SUBRIP;
        s->time_base = AVRational{1, 1000};
        if (track.ass)
        {
            // The terminating zero is left out of the size. The buffer comes from FFmpeg's
            // allocator because the codec parameters free it, and it carries the zeroed padding
            // that FFmpeg expects after extradata.
            const size_t size = sizeof(kAssHeader) - 1;
            s->codecpar->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
            memcpy(s->codecpar->extradata, kAssHeader, size);
            s->codecpar->extradata_size = static_cast<int>(size);
        }
        if (!track.language.empty())
            av_dict_set(&s->metadata, "language", track.language.c_str(), 0);
        subtitles.push_back(s);
    }
    int result = avformat_write_header(w.format, nullptr);
    if (result < 0)
        return Fail("write header", result), std::vector<char>();

    for (size_t i = 0; i < subtitles.size(); ++i)
    {
        // Counts from 0 in each track. The second ASS cue "Hi" is stored as
        // "1,0,Default,,0,0,0,,Hi".
        int readOrder = 0;
        for (const Cue& cue : tracks[i].cues)
        {
            // ASS events are stored without their times, which the packet carries.
            const std::string text =
                tracks[i].ass ? std::to_string(readOrder++) + ",0,Default,,0,0,0,," + cue.text : cue.text;
            if (!w.WriteText(subtitles[i], cue, text))
                return {};
        }
    }

    // Video pictures and audio blocks in time order, one picture time each.
    const size_t firstAudio = movie.videoFrames > 0 ? 1 : 0;
    const int64_t totalSamples = static_cast<int64_t>(std::llround(seconds * rate));
    // Rounds up so that a partial last block gets its own step. At 22050 Hz a step is 882 samples;
    // 0.5 s is 11025 samples, which takes 13 steps, the last holding 441. The rate must be at
    // least 25, or the divisor would be 0.
    const int steps = std::max<int>(movie.videoFrames,
                                    static_cast<int>((totalSamples + rate / kFps - 1) / (rate / kFps)));
    for (int step = 0; step < steps; ++step)
    {
        if (movie.videoFrames > 0 && step < movie.videoFrames)
        {
            const Encoder& e = jpeg && step >= movie.sizeChangeAt ? changed : w.encoders[0];
            // Drops the previous buffers and asks for new ones, because the encoder may still hold
            // a reference to the last frame.
            av_frame_unref(w.frame);
            w.frame->format = pixelFormat;
            w.frame->width = e.codec->width;
            w.frame->height = e.codec->height;
            if (av_frame_get_buffer(w.frame, 0) < 0)
                return {};
            // The two chroma planes have half the width and height. Each plane shifts the shade by
            // 60: picture 2, row 5 of plane 1 gets 18 + 65 = 83. Rows are stepped by linesize,
            // which can exceed the width.
            for (int plane = 0; plane < 3; ++plane)
            {
                const int rows = plane == 0 ? w.frame->height : w.frame->height / 2;
                for (int y = 0; y < rows; ++y)
                    memset(w.frame->data[plane] + y * w.frame->linesize[plane], PictureShade(step, y + plane * 60),
                           static_cast<size_t>(plane == 0 ? w.frame->width : w.frame->width / 2));
            }
            w.frame->pts = step;
            if (!w.Encode(e, w.frame))
                return {};
        }
        const int64_t first = static_cast<int64_t>(step) * (rate / kFps);
        // Zero or negative once the audio has ended while pictures go on; the loop below then does
        // nothing.
        const int count = static_cast<int>(std::min<int64_t>(rate / kFps, totalSamples - first));
        for (size_t a = firstAudio; count > 0 && a < w.encoders.size(); ++a)
        {
            const Encoder& e = w.encoders[a];
            av_frame_unref(w.frame);
            w.frame->format = AV_SAMPLE_FMT_S16;
            w.frame->sample_rate = rate;
            av_channel_layout_copy(&w.frame->ch_layout, &e.codec->ch_layout);
            w.frame->nb_samples = count;
            if (av_frame_get_buffer(w.frame, 0) < 0)
                return {};
            auto* samples = reinterpret_cast<int16_t*>(w.frame->data[0]);
            const int channels = e.codec->ch_layout.nb_channels;
            // The phase comes from the absolute sample index, so the tone runs on without a jump
            // between blocks. Every channel gets the same value, with a peak of 8000 / 32768,
            // about 0.24 of full scale.
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    samples[i * channels + c] = static_cast<int16_t>(
                        8000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(first + i) / rate));
            w.frame->pts = first;
            if (!w.Encode(e, w.frame))
                return {};
        }
    }
    // Encoders may hold packets back, so each is drained before the trailer. The size-change
    // encoder is drained separately, as it is not in the list.
    for (const Encoder& e : w.encoders)
        if (!w.Encode(e, nullptr))
            return {};
    if (changed.codec && !w.Encode(changed, nullptr))
        return {};
    if ((result = av_write_trailer(w.format)) < 0)
        return Fail("write trailer", result), std::vector<char>();
    // Pushes what is left in the 4096-byte buffer into the sink; without it the returned bytes
    // could lack the end of the file.
    avio_flush(w.io);
    return w.sink.bytes;
}

bool WriteMovieFile(const Movie& movie, const std::string& path)
{
    // An empty result means failure, and returning here leaves any existing file at `path`
    // untouched.
    const std::vector<char> bytes = WriteMovie(movie);
    if (bytes.empty())
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace moviewriter
