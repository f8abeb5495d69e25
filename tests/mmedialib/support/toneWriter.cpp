/*
 * Builds encoded sound files in memory. WriteTone sets up a muxer that writes to a memory sink,
 * opens the encoder, computes the samples chunk by chunk, sends them through Writer::Encode and
 * hands over the sink's bytes. The order is fixed: streams are added and encoders opened before
 * the header, and encoders are flushed before the trailer. A failure gives an empty result, and
 * Writer's destructor frees what was allocated. Silent WAV files bypass FFmpeg and go straight to
 * disk.
 */
#include "toneWriter.h"
#include "avioMemorySink.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
}

#include <ogg/ogg.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace tonewriter
{

namespace
{

using avsink::Sink;
using avsink::SeekSink;
using avsink::WritePacket;

// Returns false whatever it is given, so a caller can report and leave in one statement; where a
// vector is due, the comma operator drops the false.
bool Fail(const char* what, int code = 0)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = "";
    if (code)
        av_strerror(code, text, sizeof text);
    fprintf(stderr, "tone writer: %s %s\n", what, text);
    return false;
}

// Owns everything one write allocates.
struct Writer
{
    Sink sink;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVCodecContext* audio = nullptr;
    AVCodecContext* video = nullptr;
    AVStream* audioStream = nullptr;
    AVStream* videoStream = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();

    ~Writer()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&audio);
        avcodec_free_context(&video);
        avformat_free_context(format);
        // The buffer is freed through io, not through the pointer first allocated, because
        // libavformat may have replaced it; avio_context_free leaves the buffer alone.
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }

    // Sends a frame (null: flush) and writes every packet the encoder gives.
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* input)
    {
        int result = avcodec_send_frame(codec, input);
        if (result < 0)
            return Fail("send frame", result);
        // One frame may give no packet or several. EAGAIN means the encoder wants more input, EOF
        // that a flush is complete; both end the loop as success.
        for (;;)
        {
            result = avcodec_receive_packet(codec, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
                return true;
            if (result < 0)
                return Fail("receive packet", result);
            // The muxer may choose its own time base when the header is written, so encoder ticks
            // are converted: tick 3 of 1/10 s becomes 300 in a stream counting milliseconds.
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            result = av_interleaved_write_frame(format, packet);
            if (result < 0)
                return Fail("write packet", result);
        }
    }

    // Has to run before the sound stream is created, since streams are numbered in the order they
    // are added, and before the header is written.
    bool AddVideo()
    {
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
        if (!codec)
            return Fail("no MPEG-4 encoder");
        videoStream = avformat_new_stream(format, nullptr);
        video = avcodec_alloc_context3(codec);
        video->width = 64;
        video->height = 48;
        video->pix_fmt = AV_PIX_FMT_YUV420P;
        video->time_base = AVRational{1, 10};
        video->gop_size = 10;
        // The flag must be set before the encoder opens: it sends the codec's headers to
        // extradata, where such containers expect them, rather than into the packets.
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        int result = avcodec_open2(video, codec, nullptr);
        if (result < 0)
            return Fail("open video encoder", result);
        avcodec_parameters_from_context(videoStream->codecpar, video);
        videoStream->time_base = video->time_base;
        return true;
    }

    bool WriteVideo(double seconds)
    {
        const int count = std::max(1, static_cast<int>(seconds * 10));
        for (int i = 0; i < count; ++i)
        {
            // The encoder may still hold the last picture's buffer, so every round takes a new
            // one. Unreferencing also resets the fields, which is why format and size are set
            // again.
            av_frame_unref(frame);
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = video->width;
            frame->height = video->height;
            if (av_frame_get_buffer(frame, 0) < 0)
                return Fail("video frame");
            for (int plane = 0; plane < 3; ++plane)
            {
                const int rows = plane == 0 ? frame->height : frame->height / 2;
                // Each row has one value that shifts with picture, row and plane, so successive
                // pictures differ: picture 2, row 5, plane 1 gives 40 + 5 + 60 = 105.
                for (int y = 0; y < rows; ++y)
                    memset(frame->data[plane] + y * frame->linesize[plane], (i * 20 + y + plane * 60) & 0xFF,
                           static_cast<size_t>(plane == 0 ? frame->width : frame->width / 2));
            }
            frame->pts = i;
            if (!Encode(video, videoStream, frame))
                return false;
        }
        return Encode(video, videoStream, nullptr);
    }
};

const char* EncoderName(Format format)
{
    switch (format)
    {
    case Format::OggOpus:
    case Format::OggOpusSkeleton:
    case Format::MatroskaOpus: return "libopus";
    case Format::OggVorbis: return "libvorbis";
    case Format::Mp3: return "libmp3lame";
    case Format::Flac:
    case Format::OggFlac: return "flac";
    case Format::OggSpeex: return "libspeex";
    case Format::M4a: return "aac";
    default: return "pcm_s16le";
    }
}

const char* MuxerName(Format format)
{
    switch (format)
    {
    case Format::OggOpus:
    case Format::OggOpusSkeleton:
    case Format::OggVorbis:
    case Format::OggFlac:
    case Format::OggSpeex: return "ogg";
    case Format::Wav: return "wav";
    case Format::Mp3: return "mp3";
    case Format::Flac: return "flac";
    case Format::M4a: return "ipod";
    default: return "matroska";
    }
}

// The encoder's first sample format that FillSamples writes.
AVSampleFormat SampleFormat(const AVCodec* codec)
{
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P || *f == AV_SAMPLE_FMT_FLT ||
            *f == AV_SAMPLE_FMT_FLTP)
            return *f;
    return AV_SAMPLE_FMT_S16;
}

// `first` is the frame's position in the whole tone, so the sine runs on across chunk borders
// without a jump.
void FillSamples(AVFrame* frame, const Tone& tone, int64_t first)
{
    const auto format = static_cast<AVSampleFormat>(frame->format);
    const bool planar = av_sample_fmt_is_planar(format);
    const int channels = frame->ch_layout.nb_channels;
    for (int i = 0; i < frame->nb_samples; ++i)
    {
        const double t = static_cast<double>(first + i) / tone.rate;
        // A sweep's phase: the integral of a frequency rising linearly
        // from `frequency` to `sweepTo` over the tone's length.
        const double length = static_cast<double>(std::max(tone.frames, 1)) / tone.rate;
        // Phase is counted in cycles. From 440 to 880 Hz over 0.5 s it ends at 220 + 110 = 330
        // cycles, the mean 660 Hz for half a second.
        const double phase = tone.sweepTo > 0
                                 ? tone.frequency * t + (tone.sweepTo - tone.frequency) * t * t / (2 * length)
                                 : tone.frequency * t;
        const double value = tone.amplitude * std::sin(2.0 * M_PI * phase);
        for (int c = 0; c < channels; ++c)
        {
            const double v = tone.toneChannel < 0 || tone.toneChannel == c ? value : 0.0;
            // Planar formats have one array per channel, the others a single array with the
            // channels in turn: sample 10 of the second stereo channel is index 10 of plane 1, or
            // index 21 of plane 0.
            const int index = planar ? i : i * channels + c;
            uint8_t* plane = frame->extended_data[planar ? c : 0];
            switch (format)
            {
            case AV_SAMPLE_FMT_S16:
            case AV_SAMPLE_FMT_S16P:
                reinterpret_cast<int16_t*>(plane)[index] = static_cast<int16_t>(std::lrint(v * 32767.0));
                break;
            case AV_SAMPLE_FMT_FLT:
            case AV_SAMPLE_FMT_FLTP: reinterpret_cast<float*>(plane)[index] = static_cast<float>(v); break;
            default: break;
            }
        }
    }
}

bool IsOpus(Format format)
{
    return format == Format::OggOpus || format == Format::OggOpusSkeleton || format == Format::MatroskaOpus;
}

void PutLE(std::vector<unsigned char>& out, uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The bytes of one Ogg page of the stream `serial` holding one packet
// (libogg frames it and sets its checksum).
std::vector<char> OggPage(int serial, std::vector<unsigned char> packet, bool first, bool last, int64_t pageNumber)
{
    ogg_stream_state stream;
    ogg_stream_init(&stream, serial);
    // A new stream state counts pages from 0, so the number is set by hand for a page that
    // continues the stream.
    stream.pageno = static_cast<long>(pageNumber);
    ogg_packet p{};
    p.packet = packet.data();
    p.bytes = static_cast<long>(packet.size());
    p.b_o_s = first ? 1 : 0;
    p.e_o_s = last ? 1 : 0;
    p.granulepos = 0;
    ogg_stream_packetin(&stream, &p);
    ogg_page page;
    std::vector<char> bytes;
    while (ogg_stream_flush(&stream, &page) != 0)
    {
        bytes.insert(bytes.end(), page.header, page.header + page.header_len);
        bytes.insert(bytes.end(), page.body, page.body + page.body_len);
    }
    ogg_stream_clear(&stream);
    return bytes;
}

// An Ogg skeleton 3.0 stream put in front of an Ogg file: its head page
// first, the file's own first page (its stream's head) next, then the
// skeleton's end page, then the rest of the file.
std::vector<char> WithSkeletonFirst(const std::vector<char>& ogg)
{
    // An Ogg page header has 27 fixed bytes, the last being the number of segments. Shorter input,
    // such as the empty result of a failed write, gives an empty result again.
    if (ogg.size() < 27 || memcmp(ogg.data(), "OggS", 4) != 0)
        return {};
    const auto segments = static_cast<unsigned char>(ogg[26]);
    // Page size is the fixed header, the segment table and the sum of the segment sizes: one
    // segment of 19 bytes gives 27 + 1 + 19 = 47.
    size_t firstPage = 27 + segments;
    for (size_t i = 0; i < segments && 27 + i < ogg.size(); ++i)
        firstPage += static_cast<unsigned char>(ogg[27 + i]);
    if (firstPage > ogg.size())
        return {};
    std::vector<unsigned char> head{'f', 'i', 's', 'h', 'e', 'a', 'd', 0};
    PutLE(head, 3, 2);    // version 3.0
    PutLE(head, 0, 2);
    PutLE(head, 0, 8);    // presentation time 0/1000
    PutLE(head, 1000, 8);
    PutLE(head, 0, 8);    // base time 0/1000
    PutLE(head, 1000, 8);
    head.resize(head.size() + 20, 0); // no UTC time
    constexpr int kSkeletonSerial = 0x5eed;
    std::vector<char> out = OggPage(kSkeletonSerial, head, true, false, 0);
    // Ogg requires the first pages of all streams before any later page, so the skeleton cannot
    // end until the file's own first page is out.
    out.insert(out.end(), ogg.begin(), ogg.begin() + static_cast<std::ptrdiff_t>(firstPage));
    const std::vector<char> end = OggPage(kSkeletonSerial, {}, false, true, 1);
    out.insert(out.end(), end.begin(), end.end());
    out.insert(out.end(), ogg.begin() + static_cast<std::ptrdiff_t>(firstPage), ogg.end());
    return out;
}

} // namespace

std::vector<char> WriteTone(const Tone& tone)
{
    // The skeleton is put around a finished file, so the tone is first written as plain Ogg Opus;
    // the changed format keeps the recursion to one step.
    if (tone.format == Format::OggOpusSkeleton)
    {
        Tone opus = tone;
        opus.format = Format::OggOpus;
        return WithSkeletonFirst(WriteTone(opus));
    }
    Writer w;
    const AVOutputFormat* muxer = av_guess_format(MuxerName(tone.format), nullptr, nullptr);
    if (!muxer || avformat_alloc_output_context2(&w.format, muxer, nullptr, nullptr) < 0)
        return Fail("no muxer"), std::vector<char>();
    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(4096));
    // Output goes through the callbacks into w.sink, so w must stay in place while io is in use.
    // Seeking is offered because some muxers, WAV and MP4 among them, go back to fill in sizes.
    w.io = avio_alloc_context(ioBuffer, 4096, 1, &w.sink, nullptr, WritePacket, SeekSink);
    w.format->pb = w.io;
    w.format->flags |= AVFMT_FLAG_CUSTOM_IO;

    if (tone.format == Format::MatroskaVideoFirst && !w.AddVideo())
        return {};

    const AVCodec* codec = avcodec_find_encoder_by_name(EncoderName(tone.format));
    if (!codec)
        return Fail("no audio encoder"), std::vector<char>();
    w.audioStream = avformat_new_stream(w.format, nullptr);
    w.audio = avcodec_alloc_context3(codec);
    w.audio->sample_rate = tone.rate;
    // Three channels as front left, right and centre (the layout Opus and
    // Vorbis know); otherwise FFmpeg's usual layout for the count.
    if (tone.channels == 3)
        av_channel_layout_from_mask(&w.audio->ch_layout, AV_CH_LAYOUT_SURROUND);
    else
        av_channel_layout_default(&w.audio->ch_layout, tone.channels);
    w.audio->sample_fmt = SampleFormat(codec);
    w.audio->time_base = AVRational{1, tone.rate};
    if (IsOpus(tone.format))
        w.audio->bit_rate = 64000 * tone.channels;
    else if (tone.format == Format::Mp3 || tone.format == Format::M4a)
        w.audio->bit_rate = 96000 * tone.channels;
    if (w.format->oformat->flags & AVFMT_GLOBALHEADER)
        w.audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int result = avcodec_open2(w.audio, codec, nullptr);
    if (result < 0)
        return Fail("open audio encoder", result), std::vector<char>();
    // Copied after opening, because only then does the context have its final values and
    // extradata, and before the header, which is made from them.
    avcodec_parameters_from_context(w.audioStream->codecpar, w.audio);
    w.audioStream->time_base = w.audio->time_base;

    result = avformat_write_header(w.format, nullptr);
    if (result < 0)
        return Fail("write header", result), std::vector<char>();
    if (tone.format == Format::MatroskaVideoFirst &&
        !w.WriteVideo(static_cast<double>(tone.frames) / tone.rate))
        return {};

    // Encoders with a fixed frame size take that many samples at a time, with a shorter last
    // frame; PCM has no such size and gets 1024. The default 22050 samples then make 21 full
    // chunks and one of 546. With no samples the loop is skipped, and the file is still finished.
    const int chunk = w.audio->frame_size > 0 ? w.audio->frame_size : 1024;
    for (int64_t at = 0; at < tone.frames; at += chunk)
    {
        av_frame_unref(w.frame);
        w.frame->format = w.audio->sample_fmt;
        av_channel_layout_copy(&w.frame->ch_layout, &w.audio->ch_layout);
        w.frame->sample_rate = tone.rate;
        w.frame->nb_samples = static_cast<int>(std::min<int64_t>(chunk, tone.frames - at));
        if (av_frame_get_buffer(w.frame, 0) < 0)
            return Fail("audio frame"), std::vector<char>();
        FillSamples(w.frame, tone, at);
        w.frame->pts = at;
        if (!w.Encode(w.audio, w.audioStream, w.frame))
            return {};
    }
    if (!w.Encode(w.audio, w.audioStream, nullptr))
        return {};
    result = av_write_trailer(w.format);
    if (result < 0)
        return Fail("write trailer", result), std::vector<char>();
    // The last bytes may still be in the 4096-byte buffer and must reach the sink before its
    // contents are moved out.
    avio_flush(w.io);
    return std::move(w.sink.bytes);
}

bool WriteToneFile(const Tone& tone, const std::string& path)
{
    // Encoding finishes before the file is opened, so a failed one leaves an existing file as it
    // was.
    const std::vector<char> bytes = WriteTone(tone);
    if (bytes.empty())
        return false;
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::unique_ptr<char[]> ToBlock(const std::vector<char>& bytes)
{
    // An empty input still gives a block of one byte, so the result is never null.
    std::unique_ptr<char[]> block(new char[bytes.size() ? bytes.size() : 1]);
    if (!bytes.empty())
        memcpy(block.get(), bytes.data(), bytes.size());
    return block;
}

bool WriteSilentWav(const std::string& path, uint32_t bytes)
{
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: 44 header bytes - 8 + data, so 1036 for 1000
    // bytes of data.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    const std::vector<char> block(1 << 20, 0);
    for (uint32_t left = bytes; left > 0;)
    {
        const uint32_t n = std::min<uint32_t>(left, static_cast<uint32_t>(block.size()));
        out.write(block.data(), n);
        left -= n;
    }
    return static_cast<bool>(out);
}

} // namespace tonewriter
