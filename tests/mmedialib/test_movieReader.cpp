// The movie byte source: reads and seeks against the plain bytes (with the
// header cipher, in a container window, at and past the end), read-only and
// shared files, and the packet queues between the read and decoding threads.
#include "baselib/file_test_support.h"
#include "baselib/md5.h"
#include "mmedialib/movieLanguages.h"
#include "mmedialib/moviePacketQueue.h"
#include "mmedialib/movieReader.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avio.h>
#include <libavutil/error.h>
}

#include <SDL2/SDL.h>

#include <sys/stat.h>

#include <thread>

using filetest::Bytes;
using filetest::TempDir;
using movie::TMovieReader;
using movie::TMovieSource;

namespace
{

const wxString kKey = wxString::FromUTF8("K7QWERTY");

// The factor 131 is odd, so the values run through all 256 bytes before they repeat: 7, 138, 13
// and so on. A read that lands at a wrong offset therefore shows up in the comparison, unless it
// is off by a multiple of 256.
Bytes PlainBytes(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>((i * 131u + 7u) & 0xFF);
    return b;
}

void WriteBytes(const std::string& path, const Bytes& bytes)
{
    // The stream closes when the function returns, so the whole file is written before a reader
    // opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The bytes an enciphered movie file holds: the first 300 enciphered.
Bytes Encipher(Bytes bytes)
{
    // The minimum keeps the cipher inside inputs shorter than 300 bytes. The parameter is a copy,
    // so the caller's plain bytes stay as they are for the comparison.
    TContainerCipher(kKey).Apply(bytes.data(), std::min<size_t>(bytes.size(), 300));
    return bytes;
}

} // namespace

TEST(MovieReader, ReadsAndSeeksGiveThePlainBytes)
{
    TempDir dir("qvmovie");
    const Bytes plain = PlainBytes(1000);
    // A window of 1000 bytes at offset 50 inside a larger file, enciphered
    // and plain: every case below reads the same plain bytes.
    Bytes container(1100, 0xEE);
    const Bytes enciphered = Encipher(plain);
    // 50 filler bytes remain on each side of the window. A reader that ignored its start would
    // return 0xEE bytes, and one that ignored its end would read on instead of reporting the end.
    std::copy(plain.begin(), plain.end(), container.begin() + 50);
    WriteBytes(dir.Path("plain.mkv"), plain);
    WriteBytes(dir.Path("enc.mkv"), enciphered);
    WriteBytes(dir.Path("box.qor"), container);

    struct Source
    {
        const char* name;
        TMovieSource source;
    };
    // The fields are path, offset, length and whether the header is enciphered. A length of -1
    // takes everything up to the end of the file.
    const Source sources[] = {
        {"plain", {dir.Path("plain.mkv"), 0, -1, false}},
        {"enciphered", {dir.Path("enc.mkv"), 0, -1, true}},
        {"window", {dir.Path("box.qor"), 50, 1000, false}},
    };
    struct Step
    {
        int64_t offset;
        int whence;
        int size;
        int64_t position; // where the seek lands
        int got;          // bytes read, or an AVERROR
    };
    // The steps share one reader and depend on their order: the read of 50 at 300 ends at 350, so
    // the next step's -60 from there lands on 290. The reads at 290 and 299 cross byte 300, where
    // the cipher stops. Seeking to or past the end succeeds, and only the read after it reports
    // the end. The last step shows that the reader recovers from that.
    const Step steps[] = {
        {0, SEEK_SET, 100, 0, 100},      {290, SEEK_SET, 20, 290, 20},   {299, SEEK_SET, 2, 299, 2},
        {300, SEEK_SET, 50, 300, 50},    {-60, SEEK_CUR, 30, 290, 30},   {-10, SEEK_END, 64, 990, 10},
        {1000, SEEK_SET, 5, 1000, AVERROR_EOF}, {1200, SEEK_SET, 5, 1200, AVERROR_EOF},
        {0, SEEK_SET, 1000, 0, 1000},
    };
    for (const Source& s : sources)
    {
        SCOPED_TRACE(s.name);
        TMovieReader reader;
        ASSERT_TRUE(reader.Open(s.source, kKey));
        // The size query answers with the window's length, so the container case also gives 1000
        // and not the 1100 bytes of its file.
        EXPECT_EQ(reader.Seek(0, AVSEEK_SIZE), 1000);
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.offset);
            EXPECT_EQ(reader.Seek(step.offset, step.whence), step.position);
            Bytes got(static_cast<size_t>(step.size));
            const int n = reader.Read(got.data(), step.size);
            // A wrong count ends the test here, because the comparison below uses it as a length.
            // Near the end a short count is right: 64 bytes wanted at 990 give 10.
            ASSERT_EQ(n, step.got);
            if (n > 0)
            {
                EXPECT_TRUE(std::equal(got.begin(), got.begin() + n, plain.begin() + step.position));
            }
        }
        EXPECT_LT(reader.Seek(-1, SEEK_SET), 0);
    }
}

TEST(MovieReader, OpensReadOnlyFilesAndSharesAFileBetweenReaders)
{
    TempDir dir("qvmovie");
    const Bytes plain = PlainBytes(5000);
    const std::string path = dir.Path("enc.mkv");
    WriteBytes(path, Encipher(plain));
    // With the write permission gone, an ordinary user's open for reading and writing would fail,
    // so the reader has to ask for read access only.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);

    TMovieReader a, b;
    ASSERT_TRUE(a.Open({path, 0, -1, true}, kKey));
    ASSERT_TRUE(b.Open({path, 0, -1, true}, kKey));
    Bytes gotA, gotB;
    // The reads alternate in different sizes, so a file position shared by the two readers would
    // mix up both results. After 50 rounds the first has all 5000 bytes and the second 50 * 73 =
    // 3650; the loop below fetches the other 1350.
    for (int i = 0; i < 50; ++i)
    {
        uint8_t block[100];
        const int nA = a.Read(block, 100);
        // A negative error code would put the end of the range before its start, so it counts as
        // no bytes.
        gotA.insert(gotA.end(), block, block + std::max(nA, 0));
        const int nB = b.Read(block, 73);
        gotB.insert(gotB.end(), block, block + std::max(nB, 0));
    }
    while (true)
    {
        uint8_t block[100];
        const int n = b.Read(block, 100);
        if (n <= 0)
            break;
        gotB.insert(gotB.end(), block, block + n);
    }
    EXPECT_EQ(gotA, plain);
    EXPECT_EQ(gotB, plain);
}

TEST(MovieReader, RefusesMissingFilesAndWindowsOutsideTheFile)
{
    TempDir dir("qvmovie");
    WriteBytes(dir.Path("small"), PlainBytes(100));
    TMovieReader reader;
    EXPECT_FALSE(reader.Open({dir.Path("missing"), 0, -1, false}, kKey));
    // The window would end at 50 + 51 = 101, one byte past the file. The 50 bytes accepted below
    // end exactly at 100. A directory is refused as well, and a refused Open leaves the reader
    // usable for the next one.
    EXPECT_FALSE(reader.Open({dir.Path("small"), 50, 51, false}, kKey));
    EXPECT_FALSE(reader.Open({dir.Root(), 0, -1, false}, kKey));
    EXPECT_TRUE(reader.Open({dir.Path("small"), 50, 50, false}, kKey));
    EXPECT_EQ(reader.Size(), 50);
}

TEST(MovieLanguages, CanonicalFormsAndMatching)
{
    EXPECT_EQ(movie::LanguageRowCount(), 487);
    struct Case
    {
        const char* text;
        const char* canonical;
    };
    // Two-letter codes, both three-letter forms and English names lead to one code. Names match as
    // a whole and by case: the entry with the comma is not taken for German, and lower-case german
    // is unknown. Unknown text comes back unchanged.
    const Case cases[] = {
        {"de", "ger"},   {"deu", "ger"},  {"ger", "ger"},  {"German", "ger"},   {"fr", "fre"},
        {"fra", "fre"},  {"Castilian", "spa"}, {"Spanish", "spa"}, {"es", "spa"}, {"German, Low", "nds"},
        {"german", "german"}, {"xx", "xx"},   {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(movie::CanonicalLanguage(c.text), c.canonical) << c.text;
    EXPECT_TRUE(movie::LanguagesMatch("German", "de"));
    EXPECT_TRUE(movie::LanguagesMatch("Castilian", "spa"));
    EXPECT_FALSE(movie::LanguagesMatch("fr", "ger"));
    // Empty text matches nothing, not even itself, so two tracks without a language do not count
    // as equal.
    EXPECT_FALSE(movie::LanguagesMatch("", ""));
    EXPECT_FALSE(movie::LanguagesMatch("xx", ""));
}

// --- packet queues -------------------------------------------------------------

namespace
{

// A packet of `size` bytes whose first byte is `mark`.
AVPacket* MakePacket(int size, uint8_t mark)
{
    AVPacket* p = av_packet_alloc();
    // The size must be at least 1, since the mark goes into the first byte. The caller frees the
    // returned packet.
    av_new_packet(p, size);
    p->data[0] = mark;
    return p;
}

struct QueueFixture : ::testing::Test
{
    PacketQueue q;
    // One packet receives the result of every get, so its data is released with av_packet_unref
    // before the next one.
    AVPacket* got = av_packet_alloc();
    void SetUp() override { ASSERT_TRUE(packet_queue_init(&q)); }
    void TearDown() override
    {
        packet_queue_destroy(&q);
        av_packet_free(&got);
    }
};

} // namespace

TEST_F(QueueFixture, KeepsOrderAndFlushRaisesTheSerial)
{
    // Starting puts a flush marker into the queue and raises the serial to 1, so the first entry
    // taken out below is one the test never put in.
    packet_queue_start(&q);
    int serial = -1;
    bool flush = false;
    for (uint8_t mark : {1, 2})
    {
        AVPacket* p = MakePacket(10 * mark, mark);
        ASSERT_EQ(packet_queue_put(&q, p), 0);
        av_packet_free(&p);
    }
    ASSERT_EQ(packet_queue_put_flush(&q), 0);
    AVPacket* p = MakePacket(30, 3);
    ASSERT_EQ(packet_queue_put(&q, p), 0);
    av_packet_free(&p);
    EXPECT_EQ(q.nb_packets, 5);
    // The payload is 10 + 20 + 30 = 60 bytes. Each of the 5 entries, the two markers included,
    // also counts the size of its list node.
    EXPECT_EQ(q.size, 60 + 5 * static_cast<int>(sizeof(MyAVPacketList)));

    struct Expected
    {
        bool flush;
        int serial;
        int mark;
    };
    // An entry keeps the serial that held when it was put: the first two packets stay at 1
    // although the flush came before they were read.
    const Expected expected[] = {{true, 1, 0}, {false, 1, 1}, {false, 1, 2}, {true, 2, 0}, {false, 2, 3}};
    for (const Expected& e : expected)
    {
        ASSERT_EQ(packet_queue_get(&q, got, 1, &serial, &flush), 1);
        EXPECT_EQ(flush, e.flush);
        EXPECT_EQ(serial, e.serial);
        if (!e.flush)
        {
            EXPECT_EQ(got->data[0], e.mark);
        }
        av_packet_unref(got);
    }
    EXPECT_EQ(q.size, 0);
    // With blocking off, an empty queue answers 0 at once; -1 is kept for an aborted queue.
    EXPECT_EQ(packet_queue_get(&q, got, 0, &serial), 0);
    // A flush of the queue drops its packets and keeps the serial.
    p = MakePacket(5, 9);
    packet_queue_put(&q, p);
    av_packet_free(&p);
    packet_queue_flush(&q);
    EXPECT_EQ(q.nb_packets, 0);
    EXPECT_EQ(q.serial, 2);
}

TEST_F(QueueFixture, AbortWakesAWaitingGetAndRefusesLaterPuts)
{
    // A new queue is aborted until started.
    AVPacket* p = MakePacket(8, 1);
    EXPECT_EQ(packet_queue_put(&q, p), -1);
    EXPECT_EQ(p->data, nullptr); // released
    packet_queue_start(&q);
    ASSERT_EQ(packet_queue_get(&q, got, 1, nullptr), 1); // the flush marker
    av_packet_unref(got);

    // Starting from 0 makes sure that the -1 checked below was written by the waiting thread.
    int result = 0;
    std::thread waiter([&] { result = packet_queue_get(&q, got, 1, nullptr); });
    SDL_Delay(20); // let the waiter block (the result is right either way)
    packet_queue_abort(&q);
    // The join must come before the check, since the thread writes the result and uses the shared
    // packet until it ends.
    waiter.join();
    EXPECT_EQ(result, -1);

    av_packet_free(&p);
    p = MakePacket(8, 2);
    EXPECT_EQ(packet_queue_put(&q, p), -1);
    EXPECT_EQ(q.nb_packets, 0);
    av_packet_free(&p);
}
