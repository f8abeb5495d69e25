// Writes the seed files of the movie reader's fuzz target: small movies with
// the stream kinds the player chooses from. The first byte of a seed tells
// the target whether the header is enciphered (0: plain).
// Usage: write_movie_seeds DIRECTORY
#include "movieWriter.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s DIRECTORY\n", argv[0]);
        return 2;
    }
    using moviewriter::Movie;
    struct Seed
    {
        const char* name;
        Movie movie;
        char mode;
    };
    const Seed seeds[] = {
        {"video_audio_plain", {3, 0.1, {{1, "eng"}}, {}}, 0},
        {"video_audio_enciphered", {3, 0.1, {{1, "eng"}}, {}}, 1},
        {"languages", {2, 0.05, {{1, "eng"}, {1, "ger"}, {1, ""}}, {"ger", "eng"}}, 0},
        {"audio_51", {0, 0.05, {{6, ""}}, {}}, 0},
        {"subtitles_only", {0, 0, {}, {"eng"}}, 1},
    };
    for (const Seed& s : seeds)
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
