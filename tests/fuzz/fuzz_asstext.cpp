// Arbitrary text as the ASS text of a movie subtitle, through the extraction
// that turns it into the lines the player draws.
//
// Checks: no crash or hang; the text holds no override braces and no
// backslashes (every escape is resolved or dropped); it does not end in a
// line break (each event's text is stripped); it never grows (each
// character drawn comes from at least one character read).
#include "fuzzCheck.h"
#include "mmedialib/movieSubtitleText.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{

using fuzzcheck::Check;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string ass(reinterpret_cast<const char*>(data), size);
    const std::string text = movie::ExtractAssText(ass);
    Check(text.size() <= ass.size());
    Check(text.find_first_of("{}\\") == std::string::npos);
    Check(text.empty() || (text.back() != '\n' && text.back() != '\r'));
    return 0;
}
