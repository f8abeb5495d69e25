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

constexpr int kRate = 22050;
constexpr int kFps = 25;

using avsink::Sink;
using avsink::SeekSink;
using avsink::WritePacket;

bool Fail(const char* what, int code = 0)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    if (code)
        av_strerror(code, text, sizeof(text));
    fprintf(stderr, "movie writer: %s %s\n", what, text);
    return false;
}

struct Encoder
{
    AVCodecContext* codec = nullptr;
    AVStream* stream = nullptr;
};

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
        av_frame_free(&frame);
        av_packet_free(&packet);
        for (Encoder& e : encoders)
            avcodec_free_context(&e.codec);
        avformat_free_context(format);
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }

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
            av_packet_rescale_ts(packet, e.codec->time_base, e.stream->time_base);
            packet->stream_index = e.stream->index;
            if ((result = av_interleaved_write_frame(format, packet)) < 0)
                return Fail("write packet", result);
        }
    }

    bool Open(Encoder& e, const AVCodec* codec)
    {
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int result = avcodec_open2(e.codec, codec, nullptr);
        if (result < 0)
            return Fail("open encoder", result);
        avcodec_parameters_from_context(e.stream->codecpar, e.codec);
        e.stream->time_base = e.codec->time_base;
        return true;
    }
};

} // namespace

std::vector<char> WriteMovie(const Movie& movie)
{
    Writer w;
    if (avformat_alloc_output_context2(&w.format, nullptr, "matroska", nullptr) < 0)
        return Fail("matroska"), std::vector<char>();
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(4096));
    w.io = avio_alloc_context(ioBuffer, 4096, 1, &w.sink, nullptr, WritePacket, SeekSink);
    w.format->pb = w.io;

    const double seconds = movie.audioSeconds >= 0 ? movie.audioSeconds
                           : movie.videoFrames > 0 ? static_cast<double>(movie.videoFrames) / kFps
                                                   : 1.0;
    if (movie.videoFrames > 0)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        if (!codec)
            return Fail("no MPEG-4 encoder"), std::vector<char>();
        Encoder e;
        e.stream = avformat_new_stream(w.format, nullptr);
        e.codec = avcodec_alloc_context3(codec);
        e.codec->width = 64;
        e.codec->height = 48;
        e.codec->pix_fmt = AV_PIX_FMT_YUV420P;
        e.codec->time_base = AVRational{1, kFps};
        e.codec->framerate = AVRational{kFps, 1};
        e.codec->gop_size = 12;
        e.codec->max_b_frames = 0;
        w.encoders.push_back(e);
        if (!w.Open(w.encoders.back(), codec))
            return {};
    }
    for (const Audio& a : movie.audio)
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        Encoder e;
        e.stream = avformat_new_stream(w.format, nullptr);
        e.codec = avcodec_alloc_context3(codec);
        e.codec->sample_rate = kRate;
        e.codec->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&e.codec->ch_layout, a.channels);
        e.codec->time_base = AVRational{1, kRate};
        if (!a.language.empty())
            av_dict_set(&e.stream->metadata, "language", a.language.c_str(), 0);
        w.encoders.push_back(e);
        if (!w.Open(w.encoders.back(), codec))
            return {};
    }
    std::vector<AVStream*> subtitles;
    for (const std::string& language : movie.subtitleLanguages)
    {
        AVStream* s = avformat_new_stream(w.format, nullptr);
        s->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
        s->codecpar->codec_id = AV_CODEC_ID_SUBRIP;
        s->time_base = AVRational{1, 1000};
        if (!language.empty())
            av_dict_set(&s->metadata, "language", language.c_str(), 0);
        subtitles.push_back(s);
    }
    int result = avformat_write_header(w.format, nullptr);
    if (result < 0)
        return Fail("write header", result), std::vector<char>();

    for (size_t i = 0; i < subtitles.size(); ++i)
    {
        for (int line = 0; line < 2; ++line)
        {
            const char* text = line == 0 ? "Hello" : "World";
            av_packet_unref(w.packet);
            if (av_new_packet(w.packet, static_cast<int>(strlen(text))) < 0)
                return {};
            memcpy(w.packet->data, text, strlen(text));
            AVRational ms{1, 1000};
            w.packet->pts = w.packet->dts = av_rescale_q(line * 400, ms, subtitles[i]->time_base);
            w.packet->duration = av_rescale_q(300, ms, subtitles[i]->time_base);
            w.packet->stream_index = subtitles[i]->index;
            if ((result = av_interleaved_write_frame(w.format, w.packet)) < 0)
                return Fail("write subtitle", result), std::vector<char>();
        }
    }

    // Video pictures and audio blocks in time order, one picture time each.
    const size_t firstAudio = movie.videoFrames > 0 ? 1 : 0;
    const int64_t totalSamples = static_cast<int64_t>(std::llround(seconds * kRate));
    const int steps = std::max<int>(movie.videoFrames,
                                    static_cast<int>((totalSamples + kRate / kFps - 1) / (kRate / kFps)));
    for (int step = 0; step < steps; ++step)
    {
        if (movie.videoFrames > 0 && step < movie.videoFrames)
        {
            const Encoder& e = w.encoders[0];
            av_frame_unref(w.frame);
            w.frame->format = AV_PIX_FMT_YUV420P;
            w.frame->width = e.codec->width;
            w.frame->height = e.codec->height;
            if (av_frame_get_buffer(w.frame, 0) < 0)
                return {};
            for (int plane = 0; plane < 3; ++plane)
            {
                const int rows = plane == 0 ? w.frame->height : w.frame->height / 2;
                for (int y = 0; y < rows; ++y)
                    memset(w.frame->data[plane] + y * w.frame->linesize[plane], (step * 9 + y + plane * 60) & 0xFF,
                           static_cast<size_t>(plane == 0 ? w.frame->width : w.frame->width / 2));
            }
            w.frame->pts = step;
            if (!w.Encode(e, w.frame))
                return {};
        }
        const int64_t first = static_cast<int64_t>(step) * (kRate / kFps);
        const int count = static_cast<int>(std::min<int64_t>(kRate / kFps, totalSamples - first));
        for (size_t a = firstAudio; count > 0 && a < w.encoders.size(); ++a)
        {
            const Encoder& e = w.encoders[a];
            av_frame_unref(w.frame);
            w.frame->format = AV_SAMPLE_FMT_S16;
            w.frame->sample_rate = kRate;
            av_channel_layout_copy(&w.frame->ch_layout, &e.codec->ch_layout);
            w.frame->nb_samples = count;
            if (av_frame_get_buffer(w.frame, 0) < 0)
                return {};
            auto* samples = reinterpret_cast<int16_t*>(w.frame->data[0]);
            const int channels = e.codec->ch_layout.nb_channels;
            for (int i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    samples[i * channels + c] = static_cast<int16_t>(
                        8000.0 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(first + i) / kRate));
            w.frame->pts = first;
            if (!w.Encode(e, w.frame))
                return {};
        }
    }
    for (const Encoder& e : w.encoders)
        if (!w.Encode(e, nullptr))
            return {};
    if ((result = av_write_trailer(w.format)) < 0)
        return Fail("write trailer", result), std::vector<char>();
    avio_flush(w.io);
    return w.sink.bytes;
}

bool WriteMovieFile(const Movie& movie, const std::string& path)
{
    const std::vector<char> bytes = WriteMovie(movie);
    if (bytes.empty())
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace moviewriter
