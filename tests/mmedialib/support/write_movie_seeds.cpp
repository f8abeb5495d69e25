// Writes the seed files of the movie reader's fuzz target: small movies with
// the stream kinds the player chooses from. The first byte of a seed tells
// the target whether the header is enciphered (0: plain).
// With "decode", the seeds of the movie decoding target instead: movies
// whose sound needs no conversion, a down-mix or another rate, a picture
// size change (Motion JPEG), sound or pictures alone. Their first byte picks
// the audio language asked for (0: none, 1: "eng", 2: "ger").
// Usage: write_movie_seeds DIRECTORY [decode]
#include "movieWriter.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    const bool decode = argc == 3 && std::string(argv[2]) == "decode";
    if (argc != 2 && !decode)
    {
        fprintf(stderr, "usage: %s DIRECTORY [decode]\n", argv[0]);
        return 2;
    }
    using moviewriter::Movie;
    struct Seed
    {
        const char* name;
        Movie movie;
        char mode;
    };
    const std::vector<Seed> readSeeds = {
        {"video_audio_plain", {3, 0.1, {{1, "eng"}}, {}}, 0},
        {"video_audio_enciphered", {3, 0.1, {{1, "eng"}}, {}}, 1},
        {"languages", {2, 0.05, {{1, "eng"}, {1, "ger"}, {1, ""}}, {"ger", "eng"}}, 0},
        {"audio_51", {0, 0.05, {{6, ""}}, {}}, 0},
        {"subtitles_only", {0, 0, {}, {"eng"}}, 1},
    };
    Movie rate44100(0, 0.05, {{2, ""}});
    rate44100.audioRate = 44100;
    Movie sizeChange(4, 0.05, {{1, ""}});
    sizeChange.sizeChangeAt = 2;
    const std::vector<Seed> decodeSeeds = {
        {"video_mono_22050", {3, 0.1, {{1, "eng"}}, {}}, 0},
        {"stereo_44100", rate44100, 0},
        {"surround_downmix", {0, 0.05, {{6, ""}}, {}}, 0},
        {"size_change", sizeChange, 0},
        {"video_only", {3, 0, {}, {}}, 0},
        {"language_ger", {2, 0.05, {{1, "eng"}, {2, "ger"}}, {}}, 2},
    };
    for (const Seed& s : decode ? decodeSeeds : readSeeds)
    {
        const std::vector<char> bytes = moviewriter::WriteMovie(s.movie);
        std::ofstream out(std::string(argv[1]) + "/" + s.name, std::ios::binary);
        out.put(s.mode);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (bytes.empty() || !out)
        {
            fprintf(stderr, "could not write %s\n", s.name);
            return 1;
        }
    }
    return 0;
}
