// Movie fixtures written at test time with libavformat and libavcodec: a
// Matroska file with an optional 25 fps MPEG-4 video stream, any number of
// 22050 Hz signed 16-bit PCM audio streams (mono, stereo or 5.1, each with an
// optional language tag) and text (SubRip) subtitle streams with language
// tags.
#pragma once

#include <string>
#include <vector>

namespace moviewriter
{

struct Audio
{
    int channels = 1;
    std::string language; // "" for no tag
};

struct Movie
{
    int videoFrames = 25; // 0: no video stream
    double audioSeconds = -1; // -1: as long as the video (or 1 s without video)
    std::vector<Audio> audio;
    std::vector<std::string> subtitleLanguages;
};

// The file's bytes; empty on failure (the reason goes to stderr).
std::vector<char> WriteMovie(const Movie& movie);
bool WriteMovieFile(const Movie& movie, const std::string& path);

} // namespace moviewriter
