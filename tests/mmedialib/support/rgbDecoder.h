// A movie's pictures decoded straight with FFmpeg (send/receive, "threads"
// auto) and converted to packed RGB24 as the cut-scene player converts them
// (fast bilinear, rows without gaps): what tests compare the player's
// pictures with, and the bare loop benchmarks measure it against.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace rgbdecoder
{

// Called for every picture: its RGB bytes (width x height x 3), size and
// time stamp in seconds. The bytes live until the next call.
using TPicture = std::function<void(const uint8_t* rgb, int width, int height, double pts)>;

// Decodes the best video stream of the file; the number of pictures, -1 when
// the file has no decodable video.
int DecodeToRgb(const std::string& path, const TPicture& each);

} // namespace rgbdecoder
