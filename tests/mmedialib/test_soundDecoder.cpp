// The decoding half of the sound streams over tones written at test time:
// format choice and rates, channel counts, sample counts, seeking, offsets,
// looping and broken files. No audio device is involved.
#include "baselib/file_test_support.h"
#include "baselib/log.h"
#include "openDescriptors.h"
#include "sound_test_support.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace soundtest;
using soundengine::Decoder;

TEST(SoundDecoder, FormatsRatesChannelsAndSampleCounts)
{
    struct Row
    {
        const char* name;
        Tone tone;
        Decoder::Kind kind;
        int rate;
        int channels;
        int frames; // decoded
    };
    const std::vector<Row> rows = {
        {"Opus keeps 48000 Hz and every sample", MakeTone(Format::OggOpus, 48000, 2, 24000), Decoder::kOpus, 48000,
         2, 24000},
        {"Opus mono", MakeTone(Format::OggOpus, 48000, 1, 9000), Decoder::kOpus, 48000, 1, 9000},
        {"Vorbis at the file's own rate", MakeTone(Format::OggVorbis, 32000, 1, 16000), Decoder::kVorbis, 32000, 1,
         16000},
        {"Vorbis stereo", MakeTone(Format::OggVorbis, 44100, 2, 22050), Decoder::kVorbis, 44100, 2, 22050},
        {"WAV at 22050 as it is", MakeTone(Format::Wav, 22050, 2, 11025), Decoder::kFFmpeg, 22050, 2, 11025},
        {"WAV resampled to 22050", MakeTone(Format::Wav, 44100, 1, 22050), Decoder::kFFmpeg, 22050, 1, 11025},
        {"video stream first: the audio stream plays", MakeTone(Format::MatroskaVideoFirst, 22050, 1, 11025),
         Decoder::kFFmpeg, 22050, 1, 11025},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::vector<char> file = tonewriter::WriteTone(row.tone);
        ASSERT_FALSE(file.empty());
        TLogCapture log;
        auto decoder = MakeDecoder(file);
        ASSERT_EQ(decoder->kind(), row.kind);
        EXPECT_EQ(decoder->frequency(), row.rate);
        EXPECT_EQ(decoder->channels(), row.channels);
        EXPECT_EQ(decoder->duration(), row.tone.frames * 1000LL / row.tone.rate);
        const pcm::Capture pcm = DecodeAll(*decoder);
        EXPECT_EQ(pcm.Frames(), static_cast<size_t>(row.frames));
        EXPECT_TRUE(decoder->finished());
        EXPECT_EQ(log.Count(eLogError), 0);
        // The tone is there: 440 Hz at about half of full scale (0.35 rms).
        const size_t settled = pcm.Frames() / 10;
        for (int c = 0; c < pcm.channels; ++c)
        {
            EXPECT_NEAR(pcm::ZeroCrossingHz(pcm, c, settled, pcm.Frames() - settled), 440.0, 8.0);
            EXPECT_NEAR(pcm::Rms(pcm, c, settled, pcm.Frames() - settled), 0.354, 0.04);
        }
    }
}

// What games ship beside Ogg Vorbis and Opus: MP3, FLAC, WAV, AAC in M4A,
// Opus in Matroska, and the Ogg files that opusfile and vorbisfile do not
// take (FLAC or Speex in Ogg, Ogg Opus behind a skeleton stream), which go
// to FFmpeg. MP3 and FLAC streams leave channels and rate open until a
// frame is read; each format decodes to its length at 22050 Hz with the
// tone at its level. Lossy encoders add a little delay and padding,
// trimmed where the file says so.
TEST(SoundDecoder, Mp3FlacWavAndM4aDecodeToTheirLengthAndLevel)
{
    struct Row
    {
        const char* name;
        Tone tone;
        int channels;
        int slackFrames; // decoded length at 22050 Hz within this much of the tone's
    };
    const std::vector<Row> rows = {
        {"MP3 stereo 44100", MakeTone(Format::Mp3, 44100, 2, 44100), 2, 600},
        {"MP3 mono 22050", MakeTone(Format::Mp3, 22050, 1, 33075), 1, 1200},
        {"FLAC mono 44100", MakeTone(Format::Flac, 44100, 1, 44100), 1, 2},
        {"FLAC stereo 48000", MakeTone(Format::Flac, 48000, 2, 24000), 2, 2},
        {"WAV stereo 48000", MakeTone(Format::Wav, 48000, 2, 48000), 2, 2},
        {"M4A stereo 44100", MakeTone(Format::M4a, 44100, 2, 44100), 2, 600},
        {"M4A mono 48000", MakeTone(Format::M4a, 48000, 1, 48000), 1, 600},
        {"Opus in Matroska", MakeTone(Format::MatroskaOpus, 48000, 2, 24000), 2, 2},
        {"FLAC in Ogg, mono 44100", MakeTone(Format::OggFlac, 44100, 1, 44100), 1, 2},
        {"FLAC in Ogg, stereo 48000", MakeTone(Format::OggFlac, 48000, 2, 24000), 2, 2},
        {"Speex in Ogg", MakeTone(Format::OggSpeex, 16000, 1, 16000), 1, 400},
        {"Ogg Opus behind a skeleton stream", MakeTone(Format::OggOpusSkeleton, 48000, 2, 24000), 2, 2},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        const std::vector<char> file = tonewriter::WriteTone(row.tone);
        ASSERT_FALSE(file.empty());
        TLogCapture log;
        auto decoder = MakeDecoder(file);
        ASSERT_EQ(decoder->kind(), Decoder::kFFmpeg);
        EXPECT_EQ(decoder->frequency(), 22050);
        EXPECT_EQ(decoder->channels(), row.channels);
        const double expected = static_cast<double>(row.tone.frames) * 22050 / row.tone.rate;
        const pcm::Capture pcm = DecodeAll(*decoder);
        EXPECT_NEAR(static_cast<double>(pcm.Frames()), expected, row.slackFrames);
        EXPECT_TRUE(decoder->finished());
        EXPECT_EQ(log.Count(eLogError), 0);
        const size_t settled = pcm.Frames() / 10;
        ASSERT_GT(pcm.Frames(), 1000u);
        for (int c = 0; c < pcm.channels; ++c)
        {
            EXPECT_NEAR(pcm::ZeroCrossingHz(pcm, c, settled, pcm.Frames() - settled), 440.0, 8.0);
            EXPECT_NEAR(pcm::Rms(pcm, c, settled, pcm.Frames() - settled), 0.354, 0.04);
        }
    }
}

TEST(SoundDecoder, MoreThanTwoChannels)
{
    // Ogg files go to OpenAL as they are, so more than two channels are refused.
    for (Format format : {Format::OggOpus, Format::OggVorbis})
    {
        TLogCapture log;
        auto decoder = MakeDecoder(tonewriter::WriteTone(MakeTone(format, 48000, 3, 4800)));
        EXPECT_EQ(decoder->kind(), Decoder::kNone);
        EXPECT_TRUE(decoder->finished());
        EXPECT_TRUE(log.Has(eLogError, "File contained more channels than we support (3)."));
        uint8_t block[64];
        EXPECT_EQ(decoder->fill(block, sizeof block), 0);
    }

    // FFmpeg down-mixes to stereo: a tone on the centre channel of a 5.1 file
    // is heard on both sides.
    auto decoder = MakeDecoder(tonewriter::WriteTone(MakeTone(Format::Wav, 22050, 6, 11025, 2)));
    ASSERT_EQ(decoder->kind(), Decoder::kFFmpeg);
    EXPECT_EQ(decoder->channels(), 2);
    const pcm::Capture pcm = DecodeAll(*decoder);
    EXPECT_NEAR(static_cast<double>(pcm.Frames()), 11025.0, 64.0);
    const double left = pcm::Rms(pcm, 0), right = pcm::Rms(pcm, 1);
    EXPECT_GT(left, 0.1);
    EXPECT_NEAR(left, right, 0.01);
    EXPECT_NEAR(pcm::ZeroCrossingHz(pcm, 0, 1000, 10000), 440.0, 8.0);
}

// Opus and Vorbis seek to the sample; FFmpeg decodes from the nearest
// earlier point and drops what lies before the target. The samples after
// a seek are those a whole decode has there.
TEST(SoundDecoder, SeekLandsOnTheSample)
{
    struct Row
    {
        Tone tone;
        int ms;
        int64_t sample; // at the decoder's rate
        bool exact; // the same samples as a whole decode
    };
    const std::vector<Row> rows = {
        {MakeTone(Format::OggOpus, 48000, 1, 4 * 48000), 2999, 143952, false},
        {MakeTone(Format::OggVorbis, 44100, 2, 3 * 44100), 1234, 54420, false},
        {MakeTone(Format::Wav, 22050, 1, 2 * 22050), 777, 17133, true},
        // Through FFmpeg, positions count from the sound's first sample,
        // after the codec's pre-roll.
        {MakeTone(Format::OggOpusSkeleton, 48000, 1, 2 * 48000), 777, 17133, false},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.ms);
        const std::vector<char> file = tonewriter::WriteTone(row.tone);
        auto whole = MakeDecoder(file);
        const pcm::Capture all = DecodeAll(*whole);

        auto decoder = MakeDecoder(file);
        uint8_t block[4096];
        ASSERT_GT(decoder->fill(block, sizeof block), 0);
        ASSERT_TRUE(decoder->seek(row.ms));
        EXPECT_EQ(decoder->offset(), row.ms);
        const pcm::Capture after = DecodeAll(*decoder);
        const size_t channels = static_cast<size_t>(all.channels);
        ASSERT_EQ(after.Frames(), all.Frames() - static_cast<size_t>(row.sample));
        // The decoded samples line up with the whole decode's at the seek
        // point, not one sample before or after. A lossy decoder restarted
        // there gives slightly other values, so the test asks for the best
        // match; PCM must match exactly.
        auto difference = [&](int shift) {
            double sum = 0.0;
            for (size_t i = 480 * channels; i < 1480 * channels; ++i)
                sum += std::fabs(after.samples[i] - all.samples[(row.sample + shift) * channels + i]);
            return sum / (1000 * channels);
        };
        EXPECT_LT(difference(0), 0.8 * difference(-1));
        EXPECT_LT(difference(0), 0.8 * difference(1));
        if (row.exact)
        {
            EXPECT_EQ(difference(0), 0.0);
        }
        EXPECT_EQ(decoder->offset(), whole->offset());
    }
}

TEST(SoundDecoder, LoopingRewindsAndAnEmptyFileEnds)
{
    // A looping decoder goes on past the end, from the start again.
    auto looping = MakeDecoder(tonewriter::WriteTone(MakeTone(Format::OggVorbis, 44100, 1, 10000)), true);
    const pcm::Capture three = DecodeAll(*looping, 3 * 20000);
    EXPECT_GE(three.Frames(), 30000u);
    EXPECT_FALSE(looping->finished());
    looping->setLooping(false);
    DecodeAll(*looping);
    EXPECT_TRUE(looping->finished());

    // Every block of a looping sound is full: the one that reaches the end
    // goes on from the start (10000 frames: the second block of 8192 holds
    // the last 1808 and the first 6384 again), also where the sound is
    // shorter than a block.
    for (const int frames : {10000, 3000})
    {
        SCOPED_TRACE(frames);
        auto decoder = MakeDecoder(tonewriter::WriteTone(MakeTone(Format::OggVorbis, 44100, 1, frames)), true);
        auto once = MakeDecoder(tonewriter::WriteTone(MakeTone(Format::OggVorbis, 44100, 1, frames)), false);
        const pcm::Capture whole = DecodeAll(*once);
        ASSERT_EQ(whole.Frames(), static_cast<size_t>(frames));
        std::vector<int16_t> block(8192);
        std::vector<float> heard;
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_EQ(decoder->fill(reinterpret_cast<uint8_t*>(block.data()), 2 * 8192), 2 * 8192) << "block " << i;
            for (const int16_t sample : block)
                heard.push_back(sample / 32768.0f);
        }
        for (size_t i = 0; i < heard.size(); i += 997)
            ASSERT_NEAR(heard[i], whole.samples[i % whole.Frames()], 2.0f / 32768.0f) << "frame " << i;
    }

    // A file without a single sample ends after one rewind.
    for (Format format : {Format::OggVorbis, Format::OggOpus, Format::Wav})
    {
        auto empty = MakeDecoder(tonewriter::WriteTone(MakeTone(format, 48000, 1, 0)), true);
        uint8_t block[1024];
        EXPECT_LE(empty->fill(block, sizeof block), 0);
        EXPECT_TRUE(empty->finished());
    }
}

// A looping sound decoded by FFmpeg goes on from its first sample at every
// pass, as a whole decode begins: the codec's pre-roll (the 312 samples an
// Opus encoder puts first, 143 at 22050 Hz) is dropped on every pass, not
// only on the first. A sweep has no two places alike, so the best match of
// each pass against the whole decode tells where it began.
TEST(SoundDecoder, FFmpegLoopsAreSampleExact)
{
    struct Row
    {
        const char* name;
        Format format;
        int rate;
        int slackFrames; // a pass's length within this much of 0.5 s (lossy encoders pad)
    };
    // The MP3 and AAC frames (1152 and 1024 samples) padded at the end make
    // passes whose length at 44100 Hz is even: a whole number of samples at
    // 22050 Hz, so every pass begins on a sample.
    const std::vector<Row> rows = {
        {"Opus in Matroska", Format::MatroskaOpus, 48000, 0},
        {"Ogg Opus through FFmpeg", Format::OggOpusSkeleton, 48000, 0},
        {"FLAC", Format::Flac, 48000, 0},
        {"WAV", Format::Wav, 48000, 0},
        {"MP3", Format::Mp3, 44100, 600},
        {"AAC in M4A", Format::M4a, 44100, 600},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        Tone tone = MakeTone(row.format, row.rate, 1, row.rate / 2);
        tone.frequency = 200.0;
        tone.sweepTo = 2000.0;
        const std::vector<char> file = tonewriter::WriteTone(tone);
        auto once = MakeDecoder(file);
        const pcm::Capture whole = DecodeAll(*once);
        const size_t n = whole.Frames();
        ASSERT_NEAR(static_cast<double>(n), 11025.0, row.slackFrames);
        auto looping = MakeDecoder(file, true);
        const pcm::Capture passes = DecodeAll(*looping, 3 * n * 2);
        ASSERT_GE(passes.Frames(), 3 * n);
        for (size_t pass = 1; pass < 3; ++pass)
        {
            // The mean difference from the whole decode over the middle of
            // the pass, with the pass taken `shift` frames later.
            auto difference = [&](int shift) {
                double sum = 0.0;
                size_t count = 0;
                for (size_t i = 500; i < n - 500; i += 3, ++count)
                    sum += std::fabs(passes.samples[pass * n + i] - whole.samples[i + shift]);
                return sum / static_cast<double>(count);
            };
            int best = 0;
            for (int shift = -300; shift <= 300; ++shift)
                if (difference(shift) < difference(best))
                    best = shift;
            EXPECT_EQ(best, 0) << "pass " << pass;
            EXPECT_LT(difference(0), 1e-4) << "pass " << pass;
        }
    }
}

// A sound file is played from its own bytes and nothing else: a
// description of network streams opens no socket (an SDP text made the
// demuxer bind UDP ports and wait for packets), and a list of other files
// opens none of them (they lie in the working directory, which is the
// game's folder). Each is refused with a logged error. Sockets and
// descriptors of the named file are counted from /proc while the decoder
// opens and once it stands.
TEST(SoundDecoder, NetworkDescriptionsAndFileListsOpenNothing)
{
    filetest::TempDir dir("qvdoor");
    std::filesystem::current_path(dir.Root());
    const std::vector<char> wav = tonewriter::WriteTone(MakeTone(Format::Wav, 22050, 1, 22050));
    const std::vector<char> m4a = tonewriter::WriteTone(MakeTone(Format::M4a, 44100, 1, 44100));
    std::ofstream("part.wav", std::ios::binary).write(wav.data(), static_cast<std::streamsize>(wav.size()));
    std::ofstream("part.ts", std::ios::binary).write(wav.data(), static_cast<std::streamsize>(wav.size()));
    std::ofstream("part.mp4", std::ios::binary).write(m4a.data(), static_cast<std::streamsize>(m4a.size()));
    struct Row
    {
        const char* name;
        std::string text;
        const char* file; // the file the text names; null: none
        const char* error;
    };
    const std::vector<Row> rows = {
        {"SDP", "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=music\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                "m=audio 45014 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n",
         nullptr, "describes network streams (sdp); only files are played"},
        {"concatenation list", "ffconcat version 1.0\nfile part.wav\n", "part.wav", "is a list of other files (concat)"},
        {"HLS playlist",
         "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1,\npart.ts\n#EXT-X-ENDLIST\n",
         "part.ts", "is a list of other files (hls)"},
        {"DASH manifest",
         "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
         "profiles=\"urn:mpeg:dash:profile:isoff-on-demand:2011\" type=\"static\" "
         "mediaPresentationDuration=\"PT1S\"><Period><AdaptationSet><Representation id=\"1\" "
         "bandwidth=\"1000\"><BaseURL>part.mp4</BaseURL></Representation></AdaptationSet></Period></MPD>\n",
         "part.mp4", "is a list of other files (dash)"},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        auto opened = [&row] {
            return descriptors::OpenSockets() + (row.file ? descriptors::OpenDescriptorsTo(row.file) : 0);
        };
        const int before = opened();
        ASSERT_GE(before, 0);
        std::atomic<bool> done{false};
        std::atomic<int> most{before};
        std::thread watch([&] {
            while (!done)
            {
                most = std::max(most.load(), opened());
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        TLogCapture log;
        auto decoder = MakeDecoder(std::vector<char>(row.text.begin(), row.text.end()), true);
        const int standing = opened();
        uint8_t block[4096];
        const int decoded = decoder->fill(block, sizeof block);
        done = true;
        watch.join();
        EXPECT_FALSE(decoder->isOpen());
        EXPECT_LE(decoded, 0);
        EXPECT_TRUE(log.Has(eLogError, row.error));
        EXPECT_EQ(standing, before) << "sockets or files opened for the sound";
        EXPECT_EQ(most.load(), before) << "sockets or files opened for the sound";
    }
}

// Broken files: a logged error, a finished decoder, nothing read outside
// the block (the sanitizers watch), no hang.
TEST(SoundDecoder, BrokenFiles)
{
    const std::vector<char> opus = tonewriter::WriteTone(MakeTone(Format::OggOpus, 48000, 2, 2 * 48000));
    const std::vector<char> vorbis = tonewriter::WriteTone(MakeTone(Format::OggVorbis, 44100, 2, 3 * 44100));
    const std::vector<char> wav = tonewriter::WriteTone(MakeTone(Format::Wav, 44100, 2, 44100));
    auto cut = [](const std::vector<char>& bytes, size_t size) {
        return std::vector<char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
    };
    std::vector<char> garbage(5000);
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 7919u) >> 3);
    std::vector<char> oggGarbage = garbage;
    memcpy(oggGarbage.data(), "OggS", 4);
    std::vector<char> damaged = vorbis;
    for (size_t i = damaged.size() / 2; i < damaged.size() / 2 + 400; ++i)
        damaged[i] = static_cast<char>(i);
    // The WAV header up to the first sample.
    const auto data = std::search(wav.begin(), wav.end(), std::begin("data"), std::end("data") - 1);
    ASSERT_NE(data, wav.end());
    const size_t headerSize = static_cast<size_t>(data - wav.begin()) + 8;

    struct Row
    {
        const char* name;
        std::vector<char> bytes;
        bool opens;
        const char* error; // a logged error containing this text; null: none needed
    };
    const std::vector<Row> rows = {
        {"garbage", garbage, false, "couldn't probe input format"},
        {"Ogg page magic then garbage", oggGarbage, false, "Ogg/Vorbis failed"},
        {"Opus header page only", cut(opus, 60), false, "Ogg/Opus failed"},
        {"Opus cut in half", cut(opus, opus.size() / 2), true, nullptr},
        {"WAV header only", cut(wav, headerSize), true, "holds no sound"},
        {"WAV cut in its header", cut(wav, 30), false, "couldn't probe input format"},
        {"WAV cut before its samples", cut(wav, headerSize - 20), false, "avformat_open_input failed"},
        {"Vorbis cut in half", cut(vorbis, vorbis.size() / 2), true, nullptr},
        {"WAV cut in half, inside a frame", cut(wav, wav.size() / 2 + 1), true, nullptr},
        {"Vorbis with damaged pages", damaged, true, nullptr},
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.name);
        TLogCapture log;
        auto decoder = MakeDecoder(row.bytes, true);
        EXPECT_EQ(decoder->isOpen(), row.opens);
        // Looping on purpose: a file that cannot give samples must still end.
        const pcm::Capture pcm = DecodeAll(*decoder, 4u << 20);
        if (!decoder->finished())
        {
            EXPECT_GT(pcm.Frames(), 40000u) << "a looping decoder that still gives sound";
        }
        decoder->setLooping(false);
        DecodeAll(*decoder);
        EXPECT_TRUE(decoder->finished());
        if (row.error)
        {
            EXPECT_TRUE(log.Has(eLogError, row.error));
        }
        EXPECT_LE(log.Count(eLogError, "Error while decoding"), 8);
    }
}

TEST(SoundDecoder, SeeksOutsideAreRefused)
{
    const std::vector<char> file = tonewriter::WriteTone(MakeTone(Format::OggOpus, 48000, 1, 48000));
    for (int ms : {-1, 1000, 1001, INT_MAX})
    {
        SCOPED_TRACE(ms);
        TLogCapture log;
        auto decoder = MakeDecoder(file);
        EXPECT_FALSE(decoder->seek(ms));
        EXPECT_TRUE(log.Has(eLogError, "Cannot seek to"));
        EXPECT_TRUE(decoder->finished());
    }
    auto decoder = MakeDecoder(file);
    EXPECT_TRUE(decoder->seek(999)); // the last millisecond
    const pcm::Capture last = DecodeAll(*decoder);
    EXPECT_EQ(last.Frames(), 48u);
    EXPECT_TRUE(decoder->finished());
}

TEST(SoundDecoder, RefusesBlocksBeyondInt)
{
    TLogCapture log;
    // The length is checked before a byte is read.
    Decoder decoder(std::unique_ptr<char[]>(new char[1]), static_cast<size_t>(INT_MAX) + 1, false, "big.ogg");
    EXPECT_EQ(decoder.kind(), Decoder::kNone);
    EXPECT_TRUE(decoder.finished());
    EXPECT_TRUE(log.Has(eLogError, "is too large"));

    Decoder empty(std::unique_ptr<char[]>(new char[1]), 0, true, "empty.ogg");
    EXPECT_TRUE(empty.finished());
    EXPECT_EQ(empty.duration(), -1);
    EXPECT_EQ(empty.offset(), -1);
}

TEST(SoundDecoder, MemoryCallbacksStayInsideTheBlock)
{
    using namespace soundengine::priv;
    const unsigned char bytes[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    MemoryReader reader{bytes, 10, 0};
    unsigned char out[16] = {};

    EXPECT_EQ(ogg_fread(out, 1, 4, &reader), 4u);
    EXPECT_EQ(ogg_ftell(&reader), 4);
    EXPECT_EQ(ogg_fread(out, 4, 3, &reader), 4u); // whole items only: one of 4 bytes fits of the 6 left
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(ogg_fread(out, 1, 16, &reader), 2u);
    EXPECT_EQ(ogg_fread(out, 1, 16, &reader), 0u);

    const struct
    {
        int64_t offset;
        int whence;
        int result;
        long position;
    } seeks[] = {{3, SEEK_SET, 0, 3},   {4, SEEK_CUR, 0, 7},   {-2, SEEK_END, 0, 8}, {0, SEEK_END, 0, 10},
                 {11, SEEK_SET, -1, 10}, {-1, SEEK_SET, -1, 10}, {1, SEEK_END, -1, 10}, {-11, SEEK_CUR, -1, 10},
                 {-10, SEEK_CUR, 0, 0},  {5, 99, 0, 0}};
    for (const auto& s : seeks)
    {
        EXPECT_EQ(ogg__fseek64_wrap(&reader, s.offset, s.whence), s.result) << s.offset << " " << s.whence;
        EXPECT_EQ(ogg_ftell(&reader), s.position);
    }
    EXPECT_EQ(ogg__fseek64_wrap(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(ogg_fclose(&reader), 1);
}
