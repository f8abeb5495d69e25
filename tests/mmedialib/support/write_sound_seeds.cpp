// Writes the seed files of the sound decoder's fuzz target: short tones in
// every format the decoder tells apart.
// Usage: write_sound_seeds DIRECTORY
#include "toneWriter.h"

#include <cstdio>
#include <string>

// Returns 2 on a wrong call, 1 at the first file that cannot be written, leaving the earlier ones
// in place, and 0 when every seed is written. The directory must exist, as nothing here creates
// it.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    using tonewriter::Format;
    struct Seed
    {
        const char* name;
        Format format;
        // These are set per seed; the other fields keep Tone's defaults, a steady 440 Hz at half
        // scale.
        int rate, channels, frames, toneChannel;
    };
    // Tones last a fraction of a second: 2880 frames at 48000 Hz are 60 ms. wav_51 sounds only in
    // its third channel, and vorbis_empty has no samples at all, so the decoder meets a file
    // without sound.
    const Seed seeds[] = {
        {"opus_mono", Format::OggOpus, 48000, 1, 2880, -1},
        {"opus_stereo", Format::OggOpus, 48000, 2, 1920, -1},
        {"vorbis_mono", Format::OggVorbis, 22050, 1, 2205, -1},
        {"vorbis_stereo", Format::OggVorbis, 44100, 2, 2048, -1},
        {"wav_mono_8000", Format::Wav, 8000, 1, 400, -1},
        {"wav_stereo_22050", Format::Wav, 22050, 2, 300, -1},
        {"wav_51", Format::Wav, 11025, 6, 120, 2},
        {"mkv_video_first", Format::MatroskaVideoFirst, 8000, 1, 800, -1},
        {"vorbis_empty", Format::OggVorbis, 8000, 1, 0, -1},
        {"mkv_opus", Format::MatroskaOpus, 48000, 1, 1920, -1},
        {"ogg_flac", Format::OggFlac, 8000, 1, 800, -1},
        {"ogg_speex", Format::OggSpeex, 8000, 1, 800, -1},
        {"ogg_opus_skeleton", Format::OggOpusSkeleton, 48000, 1, 1920, -1},
    };
    for (const Seed& s : seeds)
    {
        tonewriter::Tone tone;
        tone.format = s.format;
        tone.rate = s.rate;
        tone.channels = s.channels;
        tone.frames = s.frames;
        tone.toneChannel = s.toneChannel;
        if (!tonewriter::WriteToneFile(tone, std::string(argv[1]) + "/" + s.name))
        {
            fprintf(stderr, "could not write %s\n", s.name);
            return 1;
        }
    }
    // Texts FFmpeg takes for network descriptions and lists of other files.
    const struct
    {
        const char* name;
        const char* text;
    } texts[] = {
        {"text_sdp", "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=x\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
                     "m=audio 45024 RTP/AVP 0\r\na=rtpmap:0 PCMU/8000\r\n"},
        {"text_ffconcat", "ffconcat version 1.0\nfile part.wav\n"},
        {"text_hls", "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:1,\npart.ts\n#EXT-X-ENDLIST\n"},
    };
    for (const auto& t : texts)
    {
        // Binary mode keeps the line ends exactly as spelled.
        FILE* out = fopen((std::string(argv[1]) + "/" + t.name).c_str(), "wb");
        // The checks run in order, so fputs never gets a null file. fclose counts too, because
        // buffered text may fail only when it is written out.
        if (!out || fputs(t.text, out) < 0 || fclose(out) != 0)
        {
            fprintf(stderr, "could not write %s\n", t.name);
            return 1;
        }
    }
    return 0;
}
