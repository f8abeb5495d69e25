// Arbitrary bytes as a movie through the movie reader (plain, or with the
// enciphered 300-byte header) into opening, stream choice and packet reading,
// as the cut-scene player's read thread does them.
//
// Checks: no crash, hang or unbounded allocation; the reader gives back
// exactly the bytes it was given (deciphered where enciphered); every packet
// read belongs to a stream of the input.
#include "fuzzCheck.h"
#include "baselib/log.h"
#include "baselib/md5.h"
#include "mmedialib/movie_ffmpeg.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include <wx/log.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

struct Setup
{
    Setup()
    {
        fuzzcheck::DiscardLog();
        av_log_set_level(AV_LOG_QUIET);
    }
};

const wxString kKey = wxString::FromUTF8("FUZZKEY1");
// Packets read per input: enough to pass every stream of a small input.
constexpr int kMaxPackets = 256;

int NoInterrupt(void*) { return 0; }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size < 1)
        return 0;
    const bool enciphered = data[0] & 1;
    std::vector<uint8_t> bytes(data + 1, data + size);
    if (enciphered)
        TContainerCipher(kKey).Apply(bytes.data(), std::min<size_t>(bytes.size(), 300));

    movie::TMovieReader reader;
    reader.OpenMemory(bytes.data(), bytes.size(), kKey, enciphered);
    // The reader gives the plain bytes back, whatever the block sizes.
    std::vector<uint8_t> back;
    uint8_t block[173];
    for (int n; (n = reader.Read(block, sizeof(block))) > 0;)
        back.insert(back.end(), block, block + n);
    if (back.size() != size - 1 || (size > 1 && memcmp(back.data(), data + 1, size - 1) != 0))
        abort();
    reader.Seek(0, SEEK_SET);

    AVFormatContext* ic = nullptr;
    AVIOContext* io = nullptr;
    if (OpenMovieInput(reader, "fuzz", &ic, &io, NoInterrupt, nullptr) < 0)
        return 0;
    if (avformat_find_stream_info(ic, nullptr) >= 0)
    {
        const TStreamChoice choice = ChooseStreams(ic, "de", "eng");
        const int streams = static_cast<int>(ic->nb_streams);
        if (choice.video >= streams || choice.audio >= streams || choice.subtitle >= streams)
            abort();
        AVPacket* pkt = av_packet_alloc();
        for (int i = 0; i < kMaxPackets && av_read_frame(ic, pkt) >= 0; ++i)
        {
            if (pkt->stream_index < 0 || pkt->stream_index >= static_cast<int>(ic->nb_streams))
                abort();
            av_packet_unref(pkt);
        }
        av_packet_free(&pkt);
    }
    avformat_close_input(&ic);
    movie::TMovieReader::FreeIOContext(&io);
    return 0;
}
