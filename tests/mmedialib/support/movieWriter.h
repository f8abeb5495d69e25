// Movie fixtures written at test time with libavformat and libavcodec: a
// Matroska file with an optional 25 fps video stream (MPEG-4; Motion JPEG
// when the picture size changes), any number of signed 16-bit PCM audio
// streams (mono, stereo or 5.1 with a 440 Hz tone, each with an optional
// language tag) and text subtitle streams (SubRip or ASS) with language tags.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace moviewriter
{

struct Audio
{
    int channels = 1;
    std::string language; // "" for no tag
};

// One subtitle shown from `startMs` for `durationMs`.
struct Cue
{
    int startMs = 0;
    int durationMs = 0;
    std::string text;
};

struct Subtitles
{
    std::string language; // "" for no tag
    bool ass = false;     // ASS events (else SubRip)
    std::vector<Cue> cues;
};

struct Movie
{
    Movie() = default;
    Movie(int frames, double seconds, std::vector<Audio> audioStreams = {}, std::vector<std::string> languages = {})
        : videoFrames(frames), audioSeconds(seconds), audio(std::move(audioStreams)),
          subtitleLanguages(std::move(languages))
    {
    }

    int videoFrames = 25; // 0: no video stream
    double audioSeconds = -1; // -1: as long as the video (or 1 s without video)
    std::vector<Audio> audio;
    // SubRip streams with the cues "Hello" (0 ms) and "World" (400 ms).
    std::vector<std::string> subtitleLanguages;
    int audioRate = 22050;
    int width = 64;
    int height = 48;
    // From this picture on the pictures are 96 x 64 (-1: no change).
    int sizeChangeAt = -1;
    // Further subtitle streams, after those of subtitleLanguages.
    std::vector<Subtitles> subtitles;
};

// The bytes of picture `index` as the writer draws it: every row of the
// luma plane holds (index * 9 + row) & 0xFF.
inline int PictureShade(int index, int row) { return (index * 9 + row) & 0xFF; }

// The file's bytes; empty on failure (the reason goes to stderr).
std::vector<char> WriteMovie(const Movie& movie);
bool WriteMovieFile(const Movie& movie, const std::string& path);

} // namespace moviewriter
