// The plain text of a text subtitle in ASS form, as the movie shows it.
#pragma once

#include <string>

namespace movie
{

// Reads the event lines of `ass` and returns their texts joined by line
// feeds. Two forms are read:
//  - "Dialogue: Layer,Start,End,Style,Name,MarginL,MarginR,MarginV,Effect,Text"
//    lines (the text follows the ninth comma), wherever "Dialogue:" occurs;
//  - without any "Dialogue:", every line is one event as FFmpeg's decoders
//    hand it: "ReadOrder,Layer,Style,Name,MarginL,MarginR,MarginV,Effect,Text"
//    (the text follows the eighth comma).
// In a text, override blocks in braces are left out; "\N" and "\n" become
// line feeds, "\h" a space, and any other backslash is dropped with the
// character after it. Line feeds and carriage returns at the end of a line's
// text are stripped. A line with too few commas is skipped; an empty result
// means nothing to show.
std::string ExtractAssText(const std::string& ass);

} // namespace movie
