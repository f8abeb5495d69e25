// The decoding half of a sound stream: Opus, Vorbis and FFmpeg over a block
// of memory that the decoder owns.
#include "mmedialib/soundStream.h"

#include "baselib/charholder.h"
#include "baselib/log.h"
#include "mmedialib/mediaInput.h"

#include <opus/opusfile.h>
#include <vorbis/vorbisfile.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

namespace soundengine
{

namespace
{

// The sample rate every FFmpeg-decoded sound is converted to.
constexpr int kFFmpegRate = 22050;
// Holes or undecodable packets in a row after which a file counts as
// decoding nothing more.
constexpr int kMaxErrorsInARow = 64;
// Undecodable packets logged per sound.
constexpr int kMaxErrorsLogged = 8;
// Sample rates the resampler is set up for.
constexpr int kMinInputRate = 1000;
constexpr int kMaxInputRate = 768000;
constexpr int kIOBufferSize = 32768;

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr int kVorbisBigEndian = 1;
#else
constexpr int kVorbisBigEndian = 0;
#endif

int ClampToInt(int64_t value)
{
    return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Milliseconds of `samples` at `rate`, without overflow for the huge sample
// counts a damaged file can claim.
int MsFromSamples(int64_t samples, int rate)
{
    if (rate <= 0)
        return -1;
    const long double ms = static_cast<long double>(samples) * 1000 / rate;
    return static_cast<int>(std::clamp<long double>(ms, INT_MIN, INT_MAX));
}

// True when the demuxer could not tell from the header alone what its audio
// streams hold: no stream yet, streams made while reading, or an audio
// stream without codec, sample rate or channel count.
bool NeedsStreamInfo(const AVFormatContext* format)
{
    if ((format->ctx_flags & AVFMTCTX_NOHEADER) || format->nb_streams == 0)
        return true;
    for (unsigned i = 0; i < format->nb_streams; ++i)
    {
        const AVCodecParameters* par = format->streams[i]->codecpar;
        if (par->codec_type == AVMEDIA_TYPE_AUDIO &&
            (par->codec_id == AV_CODEC_ID_NONE || par->sample_rate <= 0 || par->ch_layout.nb_channels <= 0))
            return true;
    }
    return false;
}

} // namespace

namespace priv
{

// ---------------------------------------------------------------------------
// Memory callbacks

size_t ogg_fread(void* destination, size_t size, size_t count, void* source)
{
    auto* reader = static_cast<MemoryReader*>(source);
    if (!reader || size == 0 || reader->dataPosition < 0 || reader->dataPosition >= reader->dataLength)
        return 0;
    const size_t left = static_cast<size_t>(reader->dataLength - reader->dataPosition);
    const size_t items = std::min(count, left / size);
    const size_t bytes = items * size;
    memcpy(destination, reader->data + reader->dataPosition, bytes);
    reader->dataPosition += static_cast<int64_t>(bytes);
    return bytes;
}

int ogg__fseek64_wrap(void* source, int64_t offset, int whence)
{
    auto* reader = static_cast<MemoryReader*>(source);
    if (!reader)
        return -1;
    int64_t base = 0;
    switch (whence)
    {
    case SEEK_SET: base = 0; break;
    case SEEK_CUR: base = reader->dataPosition; break;
    case SEEK_END: base = reader->dataLength; break;
    default: return 0;
    }
    // Positions outside the block are refused, the position stays.
    if (offset < -base || offset > reader->dataLength - base)
        return -1;
    reader->dataPosition = base + offset;
    return 0;
}

int ogg_fclose(void*)
{
    return 1;
}

long ogg_ftell(void* source)
{
    auto* reader = static_cast<MemoryReader*>(source);
    return reader ? static_cast<long>(reader->dataPosition) : -1;
}

namespace
{

int ReadForFFmpeg(void* opaque, uint8_t* buffer, int size)
{
    const size_t n = ogg_fread(buffer, 1, static_cast<size_t>(std::max(size, 0)), opaque);
    return n == 0 ? AVERROR_EOF : static_cast<int>(n);
}

int64_t SeekForFFmpeg(void* opaque, int64_t offset, int whence)
{
    auto* reader = static_cast<MemoryReader*>(opaque);
    if (whence & AVSEEK_SIZE)
        return reader->dataLength;
    if (ogg__fseek64_wrap(opaque, offset, whence & ~AVSEEK_FORCE) != 0)
        return AVERROR(EINVAL);
    return reader->dataPosition;
}

} // namespace

// Everything an FFmpeg-decoded sound holds.
struct FFmpegState
{
    AVIOContext* io = nullptr;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* resampler = nullptr;
    int streamIndex = -1;
    AVStream* stream = nullptr;

    // What the resampler was made for.
    AVChannelLayout resamplerLayout{};
    AVSampleFormat resamplerFormat = AV_SAMPLE_FMT_NONE;
    int resamplerRate = 0;
    AVChannelLayout outLayout{};

    // Converted PCM not yet handed out.
    std::vector<uint8_t> pending;
    size_t pendingUsed = 0;

    bool inputEnded = false; // the demuxer has no more packets; the decoder is flushing
    bool drained = false;    // the decoder and the resampler gave everything
    int errorsInARow = 0;
    int errorsLogged = 0;
    int64_t position = 0;     // output frames handed out, from the start
    int64_t seekTarget = -1;  // the output frame a seek aimed at, until a frame arrives
    int64_t skip = 0;         // output frames still to drop after a seek

    // Where the sound begins, in the stream's time base: the time stamp of
    // the first frame decoded after opening (the codec's pre-roll already
    // dropped), else the stream's start time. Positions count from here.
    int64_t origin = AV_NOPTS_VALUE;
    bool originFromFrame = false;
    // The stream's first packet, known by its time stamp or, when it has
    // none, by its byte position: a seek that lands on it again plays the
    // codec's pre-roll unless it is dropped as on opening.
    int64_t firstPacket = AV_NOPTS_VALUE;
    int64_t firstPacketPos = -1;
    bool firstPacketSeen = false;

    ~FFmpegState()
    {
        swr_free(&resampler);
        av_channel_layout_uninit(&resamplerLayout);
        av_channel_layout_uninit(&outLayout);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }

    // After a seek the resampler's buffered samples belong to the old
    // position and it is made anew; a loop's rewind keeps it, so the end of
    // the sound runs on into its start without a seam.
    void resetAfterSeek(bool keepResampler)
    {
        avcodec_flush_buffers(codec);
        if (!keepResampler)
            swr_free(&resampler);
        pending.clear();
        pendingUsed = 0;
        inputEnded = false;
        drained = false;
        errorsInARow = 0;
    }
};

} // namespace priv

// ---------------------------------------------------------------------------
// Opening

Decoder::Decoder(std::unique_ptr<char[]> data, size_t length, bool loop, const wxString& name)
    : m_data(std::move(data)), m_name(name), m_looping(loop)
{
    if (length == 0 || !m_data)
        return;
    if (length > static_cast<size_t>(INT_MAX))
    {
        QLOG_ERROR("Sound file '%s' is too large (%llu bytes).", m_name,
                   static_cast<unsigned long long>(length));
        return;
    }
    m_memory.data = reinterpret_cast<const unsigned char*>(m_data.get());
    m_memory.dataLength = static_cast<int64_t>(length);
    m_memory.dataPosition = 0;

    const unsigned char* bytes = m_memory.data;
    bool opened = false;
    if (length >= 4 && memcmp(bytes, "OggS", 4) == 0)
    {
        // The first page tells Opus from the rest; Ogg files that opusfile
        // or vorbisfile do not take (FLAC, Speex, a skeleton stream first)
        // go to FFmpeg, which reads every Ogg mapping it knows.
        const bool opusFirst = length > 28 && bytes[28] == 'O';
        const OggOpen result = opusFirst ? openOpus() : openVorbis();
        opened = result == OggOpen::kOpened;
        if (result == OggOpen::kNotTaken)
        {
            opened = openFFmpeg();
            if (!opened)
                QLOG_ERROR(opusFirst ? "Ogg/Opus failed" : "Ogg/Vorbis failed");
        }
    }
    else
        opened = openFFmpeg();
    if (!opened)
    {
        // Each opener has released what it had made.
        m_kind = kNone;
        m_channels = m_frequency = 0;
        m_ffmpeg.reset();
        return;
    }
    m_finished = false;
}

Decoder::~Decoder()
{
    if (m_opus)
        op_free(m_opus);
    if (m_vorbis)
        ov_clear(m_vorbis.get());
}

Decoder::OggOpen Decoder::openOpus()
{
    int error = 0;
    m_opus = op_open_memory(m_memory.data, static_cast<size_t>(m_memory.dataLength), &error);
    if (!m_opus)
        return OggOpen::kNotTaken;
    m_kind = kOpus;
    m_channels = op_channel_count(m_opus, -1);
    if (m_channels != 1 && m_channels != 2)
    {
        QLOG_ERROR("File contained more channels than we support (%d).\n", m_channels);
        op_free(m_opus);
        m_opus = nullptr;
        return OggOpen::kFailed;
    }
    // opusfile trims the encoder's pre-skip itself: nothing is dropped here.
    m_frequency = 48000;
    return OggOpen::kOpened;
}

Decoder::OggOpen Decoder::openVorbis()
{
    m_vorbis = std::make_unique<OggVorbis_File>();
    const ov_callbacks callbacks = {priv::ogg_fread, priv::ogg__fseek64_wrap, priv::ogg_fclose,
                                    priv::ogg_ftell};
    // On failure vorbisfile clears the handle itself.
    if (ov_open_callbacks(&m_memory, m_vorbis.get(), nullptr, 0, callbacks) != 0)
    {
        m_vorbis.reset();
        m_memory.dataPosition = 0;
        return OggOpen::kNotTaken;
    }
    m_kind = kVorbis;
    const vorbis_info* info = ov_info(m_vorbis.get(), -1);
    m_channels = info ? info->channels : 0;
    if (m_channels != 1 && m_channels != 2)
    {
        // OpenAL takes 16-bit mono or stereo only.
        QLOG_ERROR("File contained more channels than we support (%d).\n", m_channels);
        ov_clear(m_vorbis.get());
        m_vorbis.reset();
        return OggOpen::kFailed;
    }
    if (info->rate <= 0 || info->rate > INT_MAX)
    {
        QLOG_ERROR("Ogg/Vorbis failed");
        ov_clear(m_vorbis.get());
        m_vorbis.reset();
        return OggOpen::kFailed;
    }
    m_frequency = static_cast<int>(info->rate);
    return OggOpen::kOpened;
}

bool Decoder::openFFmpeg()
{
    m_ffmpeg = std::make_unique<priv::FFmpegState>();
    priv::FFmpegState& st = *m_ffmpeg;
    m_memory.dataPosition = 0;

    auto* ioBuffer = static_cast<unsigned char*>(av_malloc(kIOBufferSize));
    if (ioBuffer)
        st.io = avio_alloc_context(ioBuffer, kIOBufferSize, 0, &m_memory, priv::ReadForFFmpeg, nullptr,
                                   priv::SeekForFFmpeg);
    if (!st.io)
    {
        av_free(ioBuffer);
        QLOG_ERROR("couldn't alloc avioContext. File: %s", m_name);
        return false;
    }
    // The same door as the cut-scenes': the demuxer reads the block and
    // nothing else (no network, no other files).
    switch (media::OpenInput(st.io, std::string(), "sound file", m_name, &st.format))
    {
    case media::TOpenResult::eOpened: break;
    case media::TOpenResult::eUnknownFormat: QLOG_ERROR("couldn't probe input format"); return false;
    case media::TOpenResult::eRefused: return false;
    case media::TOpenResult::eFailed: QLOG_ERROR("avformat_open_input failed. File: %s", m_name); return false;
    }
    // Formats that make their streams while reading, and streams whose
    // header leaves the codec parameters open (MP3 and FLAC give no channel
    // count or sample rate before a frame is parsed), need a look at the data.
    if (NeedsStreamInfo(st.format))
        avformat_find_stream_info(st.format, nullptr);

    const AVCodec* codec = nullptr;
    st.streamIndex = av_find_best_stream(st.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (st.streamIndex < 0 || !codec)
    {
        QLOG_ERROR("Codec not found. File: %s", m_name);
        return false;
    }
    st.stream = st.format->streams[st.streamIndex];
    for (unsigned i = 0; i < st.format->nb_streams; ++i)
        if (static_cast<int>(i) != st.streamIndex)
            st.format->streams[i]->discard = AVDISCARD_ALL;

    st.codec = avcodec_alloc_context3(codec);
    bool codecOpen = st.codec && avcodec_parameters_to_context(st.codec, st.stream->codecpar) >= 0;
    if (codecOpen)
    {
        st.codec->pkt_timebase = st.stream->time_base;
        codecOpen = avcodec_open2(st.codec, codec, nullptr) >= 0;
    }
    if (!codecOpen)
    {
        QLOG_ERROR("Could not open codec . File: %s", m_name);
        return false;
    }
    st.packet = av_packet_alloc();
    st.frame = av_frame_alloc();
    if (!st.packet || !st.frame)
    {
        QLOG_ERROR("Could not allocate audio frame\n");
        return false;
    }
    // Mono stays mono; everything else is converted (and down-mixed) to stereo.
    m_channels = st.codec->ch_layout.nb_channels == 1 ? 1 : 2;
    av_channel_layout_default(&st.outLayout, m_channels);
    m_frequency = kFFmpegRate;
    m_kind = kFFmpeg;
    if (st.stream->start_time != AV_NOPTS_VALUE)
        st.origin = st.stream->start_time;
    // The first frame is decoded now: its time stamp is where the sound
    // begins, which a seek needs before anything was played. Its sound
    // waits for the first fill.
    nextFrame();
    return true;
}

// ---------------------------------------------------------------------------
// Decoding

int Decoder::fill(uint8_t* out, int capacity)
{
    if (m_finished || m_kind == kNone)
        return 0;
    capacity -= capacity % frameBytes();
    if (capacity <= 0)
        return 0;
    int n = decode(out, capacity);
    // A looping sound goes on from its start in the same block: a block cut
    // at the end would hold only the sound's tail, and a source playing it
    // would have that little queued at every loop. A pass from the start
    // that decodes nothing more ends the sound instead of rewinding forever.
    while (n >= 0 && n < capacity && m_looping && (m_gaveSound || n > 0))
    {
        if (!seekSamples(0, true))
        {
            QLOG_ERROR("Cannot seek to %d ms in the sound file '%s'.", 0, m_name);
            m_finished = true;
            return n > 0 ? n : -1;
        }
        const int more = decode(out + n, capacity - n);
        if (more <= 0)
        {
            n = more < 0 ? more : n;
            break;
        }
        n += more;
    }
    if (n < 0)
    {
        m_finished = true;
        return -1;
    }
    if (n == 0)
    {
        m_finished = true;
        if (!m_gaveSound && offset() <= 0)
            QLOG_ERROR("The sound file '%s' holds no sound.", m_name);
        return 0;
    }
    m_gaveSound = true;
    return n;
}

int Decoder::decode(uint8_t* out, int capacity)
{
    switch (m_kind)
    {
    case kOpus: return decodeOpus(out, capacity);
    case kVorbis: return decodeVorbis(out, capacity);
    case kFFmpeg: return decodeFFmpeg(out, capacity);
    default: return 0;
    }
}

int Decoder::decodeOpus(uint8_t* out, int capacity)
{
    int written = 0;
    int holes = 0;
    while (capacity - written >= frameBytes())
    {
        int link = -1;
        const int samples = op_read(m_opus, reinterpret_cast<opus_int16*>(out + written),
                                    (capacity - written) / 2, &link);
        if (samples == OP_HOLE && ++holes < kMaxErrorsInARow)
            continue;
        if (samples < 0)
        {
            QLOG_ERROR("Ogg/Opus decode error: Error %d ()\n", samples);
            return -1;
        }
        if (samples == 0)
            break;
        // A chained file whose next link has another channel count cannot
        // go on in the format the source was given.
        if (op_channel_count(m_opus, link) != m_channels)
        {
            QLOG_ERROR("Ogg/Opus decode error: Error %d ()\n", OP_EBADLINK);
            return -1;
        }
        written += samples * frameBytes();
        holes = 0;
    }
    return written;
}

int Decoder::decodeVorbis(uint8_t* out, int capacity)
{
    int written = 0;
    int holes = 0;
    while (capacity - written >= frameBytes())
    {
        int link = -1;
        const long bytes = ov_read(m_vorbis.get(), reinterpret_cast<char*>(out + written), capacity - written,
                                   kVorbisBigEndian, 2, 1, &link);
        if (bytes == OV_HOLE && ++holes < kMaxErrorsInARow)
            continue;
        if (bytes < 0)
        {
            QLOG_ERROR("Ogg/Vorbis decode error: Error %d ()\n", static_cast<int>(bytes));
            return -1;
        }
        if (bytes == 0)
            break;
        const vorbis_info* info = ov_info(m_vorbis.get(), link);
        if (!info || info->channels != m_channels || info->rate != m_frequency)
        {
            QLOG_ERROR("Ogg/Vorbis decode error: Error %d ()\n", OV_EBADLINK);
            return -1;
        }
        written += static_cast<int>(bytes);
        holes = 0;
    }
    return written;
}

namespace
{

// Makes the decoder drop `samples` at the start of the packet, unless the
// packet already says what to drop there.
void DropAtStart(AVPacket* packet, int samples)
{
    size_t size = 0;
    uint8_t* side = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (side && (size < 10 || AV_RL32(side) != 0))
        return;
    if (!side)
    {
        side = av_packet_new_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, 10);
        if (!side)
            return;
        memset(side, 0, 10);
    }
    AV_WL32(side, static_cast<uint32_t>(samples));
}

// The next packet of the decoded stream; negative at the end of the input.
// A codec's pre-roll (the samples an Opus encoder puts before the sound) is
// dropped by the decoder at its first packet after opening, by the
// demuxer's word or on its own; after a seek back to that packet neither
// happens again, so the packet is told to drop the pre-roll as it was then.
int ReadPacket(priv::FFmpegState& st)
{
    for (;;)
    {
        const int result = av_read_frame(st.format, st.packet);
        if (result < 0)
            return result;
        if (st.packet->stream_index != st.streamIndex)
        {
            av_packet_unref(st.packet);
            continue;
        }
        const int64_t at = st.packet->pts != AV_NOPTS_VALUE ? st.packet->pts : st.packet->dts;
        if (!st.firstPacketSeen)
        {
            st.firstPacketSeen = true;
            st.firstPacket = at;
            st.firstPacketPos = st.packet->pos;
        }
        const bool first = st.firstPacket != AV_NOPTS_VALUE
                               ? at == st.firstPacket
                               : st.firstPacketPos >= 0 && st.packet->pos == st.firstPacketPos;
        const int preroll = st.stream->codecpar->initial_padding;
        if (preroll > 0 && first)
            DropAtStart(st.packet, preroll);
        return result;
    }
}

} // namespace

int Decoder::decodeFFmpeg(uint8_t* out, int capacity)
{
    priv::FFmpegState& st = *m_ffmpeg;
    const int frame = frameBytes();
    int written = 0;
    while (written < capacity)
    {
        if (st.pendingUsed < st.pending.size())
        {
            const size_t room = static_cast<size_t>((capacity - written) / frame * frame);
            const size_t n = std::min(st.pending.size() - st.pendingUsed, room);
            memcpy(out + written, st.pending.data() + st.pendingUsed, n);
            st.pendingUsed += n;
            written += static_cast<int>(n);
            st.position += static_cast<int64_t>(n) / frame;
            continue;
        }
        if (!nextFrame())
            break;
    }
    return written;
}

bool Decoder::nextFrame()
{
    priv::FFmpegState& st = *m_ffmpeg;
    while (!st.drained)
    {
        const int received = avcodec_receive_frame(st.codec, st.frame);
        if (received == 0)
        {
            st.errorsInARow = 0;
            const bool ok = convertFrame();
            av_frame_unref(st.frame);
            if (!ok)
                st.drained = true;
            else if (st.pendingUsed < st.pending.size())
                return true;
            continue;
        }
        if (received == AVERROR_EOF)
        {
            // At the very end the resampler gives what it holds; a looping
            // sound keeps it for the start of the next pass.
            if (!m_looping)
                drainResampler();
            st.drained = true;
            return st.pendingUsed < st.pending.size();
        }
        if (received != AVERROR(EAGAIN))
        {
            packetError();
            continue;
        }
        // The decoder wants input.
        if (st.inputEnded)
        {
            st.drained = true;
            continue;
        }
        if (ReadPacket(st) < 0)
        {
            // End of the input: let the decoder hand out what it holds.
            st.inputEnded = true;
            avcodec_send_packet(st.codec, nullptr);
            continue;
        }
        const int sent = avcodec_send_packet(st.codec, st.packet);
        av_packet_unref(st.packet);
        if (sent < 0 && sent != AVERROR(EAGAIN))
            packetError(); // a corrupt packet is skipped; the next one may decode
    }
    return false;
}

// A packet that did not decode. The first few are logged (a looping sound
// with a damaged packet would otherwise log at every pass); a long run of
// them ends the data.
void Decoder::packetError()
{
    priv::FFmpegState& st = *m_ffmpeg;
    if (st.errorsLogged < kMaxErrorsLogged)
    {
        ++st.errorsLogged;
        QLOG_ERROR("Error while decoding. File: %s", m_name);
    }
    if (++st.errorsInARow >= kMaxErrorsInARow)
        st.drained = true;
}

// Converts the decoded frame into pending PCM of the output format.
bool Decoder::convertFrame()
{
    priv::FFmpegState& st = *m_ffmpeg;
    AVFrame* frame = st.frame;
    const int frameSize = frameBytes();
    if (frame->nb_samples <= 0)
        return true;

    const auto format = static_cast<AVSampleFormat>(frame->format);
    const int rate = frame->sample_rate > 0 ? frame->sample_rate : st.codec->sample_rate;
    if (frame->ch_layout.nb_channels <= 0 || rate <= 0 || format == AV_SAMPLE_FMT_NONE)
        return true; // nothing that could be converted
    // The frame's own layout, or the usual one for its channel count.
    AVChannelLayout layout{};
    if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || !av_channel_layout_check(&frame->ch_layout) ||
        av_channel_layout_copy(&layout, &frame->ch_layout) < 0)
        av_channel_layout_default(&layout, frame->ch_layout.nb_channels);

    const int64_t pts = frame->best_effort_timestamp;
    if (!st.originFromFrame && pts != AV_NOPTS_VALUE)
    {
        st.origin = pts;
        st.originFromFrame = true;
    }
    // The first frame after a seek tells how much lies before the target.
    if (st.seekTarget >= 0)
    {
        st.skip = 0;
        const AVRational tb = st.stream->time_base;
        if (pts != AV_NOPTS_VALUE && tb.num > 0 && tb.den > 0)
        {
            const int64_t start = st.origin != AV_NOPTS_VALUE ? st.origin : 0;
            const double at = static_cast<double>(pts - start) * tb.num / tb.den * kFFmpegRate;
            st.skip = std::clamp<int64_t>(st.seekTarget - static_cast<int64_t>(at), 0, st.seekTarget);
        }
        st.seekTarget = -1;
    }

    const bool asOutput = format == AV_SAMPLE_FMT_S16 && rate == kFFmpegRate &&
                          av_channel_layout_compare(&layout, &st.outLayout) == 0;
    st.pending.clear();
    st.pendingUsed = 0;
    bool ok = true;
    if (!st.resampler && asOutput)
    {
        const size_t bytes = static_cast<size_t>(frame->nb_samples) * frameSize;
        st.pending.assign(frame->data[0], frame->data[0] + bytes);
    }
    else
    {
        if (st.resampler && (st.resamplerFormat != format || st.resamplerRate != rate ||
                             av_channel_layout_compare(&st.resamplerLayout, &layout) != 0))
            swr_free(&st.resampler); // the stream changed its format
        if (!st.resampler)
        {
            // Rates no sound has make the resampler build filters or
            // outputs of gigabytes: they count as a failed set-up.
            if (rate < kMinInputRate || rate > kMaxInputRate ||
                swr_alloc_set_opts2(&st.resampler, &st.outLayout, AV_SAMPLE_FMT_S16, kFFmpegRate, &layout,
                                    format, rate, 0, nullptr) < 0 ||
                swr_init(st.resampler) < 0)
            {
                const char* from = av_get_sample_fmt_name(format);
                QLOG_ERROR("Cannot create sample rate converter for conversion of %d Hz %s %d channels to %d "
                           "Hz %s %d channels!",
                           rate, TextFromUtf8(from ? from : "?"), layout.nb_channels, kFFmpegRate,
                           TextFromUtf8(av_get_sample_fmt_name(AV_SAMPLE_FMT_S16)), m_channels);
                swr_free(&st.resampler);
                ok = false;
            }
            else
            {
                av_channel_layout_uninit(&st.resamplerLayout);
                av_channel_layout_copy(&st.resamplerLayout, &layout);
                st.resamplerFormat = format;
                st.resamplerRate = rate;
            }
        }
        if (ok)
            ok = resample(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    }
    av_channel_layout_uninit(&layout);

    // Drop what lies before a seek's target.
    const int64_t frames = static_cast<int64_t>(st.pending.size()) / frameSize;
    const int64_t dropped = std::min(st.skip, frames);
    st.skip -= dropped;
    st.pendingUsed = static_cast<size_t>(dropped) * frameSize;
    return ok;
}

// Runs the resampler over `count` input samples (none: drains it) and
// appends its whole output to the pending PCM.
bool Decoder::resample(const uint8_t** input, int count)
{
    priv::FFmpegState& st = *m_ffmpeg;
    const int room = swr_get_out_samples(st.resampler, count);
    if (room < 0)
    {
        QLOG_ERROR("swr_convert() failed");
        return false;
    }
    if (room == 0)
        return true;
    const size_t at = st.pending.size();
    st.pending.resize(at + static_cast<size_t>(room) * frameBytes());
    uint8_t* target = st.pending.data() + at;
    const int converted = swr_convert(st.resampler, &target, room, input, count);
    if (converted < 0)
    {
        st.pending.resize(at);
        QLOG_ERROR("swr_convert() failed");
        return false;
    }
    st.pending.resize(at + static_cast<size_t>(converted) * frameBytes());
    return true;
}

void Decoder::drainResampler()
{
    priv::FFmpegState& st = *m_ffmpeg;
    if (!st.resampler)
        return;
    st.pending.erase(st.pending.begin(), st.pending.begin() + static_cast<std::ptrdiff_t>(st.pendingUsed));
    st.pendingUsed = 0;
    resample(nullptr, 0);
}

// ---------------------------------------------------------------------------
// Position

bool Decoder::seek(int ms)
{
    if (m_kind == kNone)
        return false;
    // A position at or past the end is outside the sound.
    const int length = duration();
    // The first sample at or after the time, so that offset() answers `ms`.
    const int64_t sample = (static_cast<int64_t>(ms) * m_frequency + 999) / 1000;
    if (ms < 0 || (length >= 0 && ms >= length) || !seekSamples(sample))
    {
        QLOG_ERROR("Cannot seek to %d ms in the sound file '%s'.", ms, m_name);
        m_finished = true;
        return false;
    }
    return true;
}

bool Decoder::seekSamples(int64_t sample, bool rewindForLoop)
{
    bool ok = false;
    switch (m_kind)
    {
    case kOpus: ok = op_pcm_seek(m_opus, sample) == 0; break;
    case kVorbis: ok = ov_pcm_seek(m_vorbis.get(), sample) == 0; break;
    case kFFmpeg:
    {
        priv::FFmpegState& st = *m_ffmpeg;
        const AVRational tb = st.stream->time_base;
        if (tb.num <= 0 || tb.den <= 0)
            break;
        int64_t ts = av_rescale_q(sample, AVRational{1, kFFmpegRate}, tb);
        if (st.origin != AV_NOPTS_VALUE)
            ts += st.origin;
        if (av_seek_frame(st.format, st.streamIndex, ts, AVSEEK_FLAG_BACKWARD) < 0)
            break;
        st.resetAfterSeek(rewindForLoop);
        st.position = sample;
        st.seekTarget = sample;
        st.skip = 0;
        ok = true;
        break;
    }
    default: break;
    }
    if (ok)
        m_finished = false;
    return ok;
}

int Decoder::offset() const
{
    switch (m_kind)
    {
    case kOpus: return MsFromSamples(std::max<int64_t>(op_pcm_tell(m_opus), 0), m_frequency);
    case kVorbis: return MsFromSamples(std::max<int64_t>(ov_pcm_tell(m_vorbis.get()), 0), m_frequency);
    case kFFmpeg: return MsFromSamples(m_ffmpeg->position, kFFmpegRate);
    default: return -1;
    }
}

int Decoder::duration() const
{
    switch (m_kind)
    {
    case kOpus:
    {
        const int64_t total = op_pcm_total(m_opus, -1);
        return total < 0 ? -1 : MsFromSamples(total, m_frequency);
    }
    case kVorbis:
    {
        const int64_t total = ov_pcm_total(m_vorbis.get(), -1);
        return total < 0 ? -1 : MsFromSamples(total, m_frequency);
    }
    case kFFmpeg:
    {
        const priv::FFmpegState& st = *m_ffmpeg;
        const AVRational tb = st.stream->time_base;
        if (st.stream->duration != AV_NOPTS_VALUE && st.stream->duration > 0 && tb.num > 0 && tb.den > 0)
            return ClampToInt(av_rescale_q(st.stream->duration, tb, AVRational{1, 1000}));
        if (st.format->duration != AV_NOPTS_VALUE && st.format->duration > 0)
            return ClampToInt(st.format->duration / 1000);
        return -1;
    }
    default: return -1;
    }
}

void Decoder::finish()
{
    m_finished = true;
}

} // namespace soundengine
