// Decoding 60-second sound files through the decoding half of the sound
// streams, beside the bare library loops that do the same work: op_read and
// ov_read into 16 KiB blocks, and FFmpeg's demux, decode and resample to
// 22050 Hz signed 16-bit stereo. Each iteration decodes the file once each
// way, the order alternating, in processor time of the benchmark thread;
// the counters give the median of each side (subject_ms, baseline_ms), their
// ratio, the target and whether it is met. The goal also holds what was
// decoded: the decoder's PCM must be the file's length exactly (60 s of
// stereo 16-bit at its output rate: 48000 Hz for Opus, the file's 44100 Hz
// for Vorbis, 22050 Hz through FFmpeg), and the bare loop's within 64
// frames of it (it does not drain the resampler), so that neither side is
// timed over less or more work than the other.
#include "mmedialib/soundStream.h"
#include "toneWriter.h"
#include "bench_timing.h"

#include <benchmark/benchmark.h>

#include <opus/opusfile.h>
#include <vorbis/vorbisfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace
{

constexpr int kSeconds = 60;
constexpr double kTargetRatio = 1.1;
// What the bare FFmpeg loop may leave in its resampler.
constexpr long kBareSlackFrames = 64;

const std::vector<char>& File(tonewriter::Format format)
{
    static std::map<tonewriter::Format, std::vector<char>> files;
    auto it = files.find(format);
    if (it == files.end())
    {
        tonewriter::Tone tone;
        tone.format = format;
        tone.channels = 2;
        tone.rate = format == tonewriter::Format::OggOpus ? 48000 : 44100;
        tone.frames = kSeconds * tone.rate;
        it = files.emplace(format, tonewriter::WriteTone(tone)).first;
    }
    return it->second;
}

// The subject: the player's decoder over a copy of the file.
size_t DecodeWithDecoder(const std::vector<char>& file)
{
    soundengine::Decoder decoder(tonewriter::ToBlock(file), file.size(), false, "bench");
    static std::vector<uint8_t> block(soundengine::kBlockSize);
    size_t total = 0;
    for (int n; (n = decoder.fill(block.data(), soundengine::kBlockSize)) > 0;)
        total += static_cast<size_t>(n);
    return total;
}

size_t BareOpus(const std::vector<char>& file)
{
    std::unique_ptr<char[]> copy = tonewriter::ToBlock(file);
    OggOpusFile* of = op_open_memory(reinterpret_cast<const unsigned char*>(copy.get()), file.size(), nullptr);
    static std::vector<opus_int16> block(soundengine::kBlockSize / 2);
    size_t total = 0;
    const int channels = op_channel_count(of, -1);
    for (int n; (n = op_read(of, block.data(), static_cast<int>(block.size()), nullptr)) > 0;)
        total += static_cast<size_t>(n) * channels * 2;
    op_free(of);
    return total;
}

struct Memory
{
    const char* data;
    size_t size;
    size_t at;
};

size_t BareVorbis(const std::vector<char>& file)
{
    std::unique_ptr<char[]> copy = tonewriter::ToBlock(file);
    Memory memory{copy.get(), file.size(), 0};
    ov_callbacks callbacks{};
    callbacks.read_func = [](void* out, size_t size, size_t count, void* source) -> size_t {
        auto* m = static_cast<Memory*>(source);
        const size_t n = std::min(size * count, m->size - m->at);
        memcpy(out, m->data + m->at, n);
        m->at += n;
        return n;
    };
    callbacks.seek_func = [](void* source, ogg_int64_t offset, int whence) -> int {
        auto* m = static_cast<Memory*>(source);
        const ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? m->at : m->size;
        m->at = static_cast<size_t>(base + offset);
        return 0;
    };
    callbacks.tell_func = [](void* source) -> long { return static_cast<long>(static_cast<Memory*>(source)->at); };
    OggVorbis_File vf;
    ov_open_callbacks(&memory, &vf, nullptr, 0, callbacks);
    static std::vector<char> block(soundengine::kBlockSize);
    size_t total = 0;
    int link = 0;
    for (long n; (n = ov_read(&vf, block.data(), soundengine::kBlockSize, 0, 2, 1, &link)) > 0;)
        total += static_cast<size_t>(n);
    ov_clear(&vf);
    return total;
}

size_t BareFFmpeg(const std::vector<char>& file)
{
    std::unique_ptr<char[]> copy = tonewriter::ToBlock(file);
    Memory memory{copy.get(), file.size(), 0};
    auto* buffer = static_cast<unsigned char*>(av_malloc(32768));
    AVIOContext* io = avio_alloc_context(
        buffer, 32768, 0, &memory,
        [](void* opaque, uint8_t* out, int size) -> int {
            auto* m = static_cast<Memory*>(opaque);
            const size_t n = std::min(static_cast<size_t>(size), m->size - m->at);
            if (n == 0)
                return AVERROR_EOF;
            memcpy(out, m->data + m->at, n);
            m->at += n;
            return static_cast<int>(n);
        },
        nullptr,
        [](void* opaque, int64_t offset, int whence) -> int64_t {
            auto* m = static_cast<Memory*>(opaque);
            if (whence & AVSEEK_SIZE)
                return static_cast<int64_t>(m->size);
            const int64_t base = (whence & 3) == SEEK_SET ? 0 : (whence & 3) == SEEK_CUR ? m->at : m->size;
            m->at = static_cast<size_t>(base + offset);
            return static_cast<int64_t>(m->at);
        });
    AVFormatContext* format = avformat_alloc_context();
    format->pb = io;
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    avformat_open_input(&format, "", nullptr, nullptr);
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[index]->codecpar);
    avcodec_open2(context, codec, nullptr);
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    SwrContext* swr = nullptr;
    swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, 22050, &context->ch_layout, context->sample_fmt,
                        context->sample_rate, 0, nullptr);
    swr_init(swr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    static std::vector<uint8_t> out;
    size_t total = 0;
    auto receive = [&] {
        while (avcodec_receive_frame(context, frame) == 0)
        {
            const int room = swr_get_out_samples(swr, frame->nb_samples);
            out.resize(static_cast<size_t>(room) * 4);
            uint8_t* target = out.data();
            const int n = swr_convert(swr, &target, room, const_cast<const uint8_t**>(frame->extended_data),
                                      frame->nb_samples);
            total += static_cast<size_t>(n) * 4;
        }
    };
    while (av_read_frame(format, packet) >= 0)
    {
        if (packet->stream_index == index)
            avcodec_send_packet(context, packet);
        av_packet_unref(packet);
        receive();
    }
    avcodec_send_packet(context, nullptr);
    receive();
    av_frame_free(&frame);
    av_packet_free(&packet);
    swr_free(&swr);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    av_freep(&io->buffer);
    avio_context_free(&io);
    return total;
}

// `outputRate`: the rate the decoder gives the format at.
void CompareWithBare(benchmark::State& state, tonewriter::Format format, int outputRate,
                     size_t (*bare)(const std::vector<char>&))
{
    const std::vector<char>& file = File(format);
    if (file.empty())
    {
        state.SkipWithError("could not write the sound file");
        return;
    }
    // Warm: each side once before timing; then each iteration decodes the
    // file both ways, the order alternating, in processor time of this
    // thread. What each side decoded is checked in every round (the figure
    // shown is the round that was furthest off).
    bench_timing::TPairTiming timing(state, bench_timing::TGoal::eTimeAtMost, kTargetRatio, "the bare library loop");
    // Stereo 16-bit: four bytes a frame.
    const long expected = static_cast<long>(kSeconds) * outputRate * 4;
    long subjectBytes = expected, bareBytes = expected;
    const auto note = [expected](long& worst, size_t bytes) {
        const long got = static_cast<long>(bytes);
        if (std::labs(got - expected) > std::labs(worst - expected))
            worst = got;
    };
    timing.WarmUp([&] { note(subjectBytes, DecodeWithDecoder(file)); }, [&] { note(bareBytes, bare(file)); });
    for (auto _ : state)
        timing.Run([&] { note(subjectBytes, DecodeWithDecoder(file)); }, [&] { note(bareBytes, bare(file)); });
    state.counters["pcm_bytes"] = static_cast<double>(subjectBytes);
    state.counters["bare_pcm_bytes"] = static_cast<double>(bareBytes);
    state.counters["expected_pcm_bytes"] = static_cast<double>(expected);
    timing.Report({{"decoded " + std::to_string(expected) + " bytes", subjectBytes == expected,
                    std::to_string(subjectBytes)},
                   {"the bare loop decoded within " + std::to_string(kBareSlackFrames) + " frames of that",
                    std::labs(bareBytes - expected) <= kBareSlackFrames * 4, std::to_string(bareBytes)}});
}

void BM_SoundDecodeOpus(benchmark::State& state)
{
    CompareWithBare(state, tonewriter::Format::OggOpus, 48000, BareOpus);
}
void BM_SoundDecodeVorbis(benchmark::State& state)
{
    CompareWithBare(state, tonewriter::Format::OggVorbis, 44100, BareVorbis);
}
void BM_SoundDecodeWav(benchmark::State& state)
{
    CompareWithBare(state, tonewriter::Format::Wav, 22050, BareFFmpeg);
}

BENCHMARK(BM_SoundDecodeOpus)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoundDecodeVorbis)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SoundDecodeWav)->UseManualTime()->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace
