/*
 * Turns ASS subtitle events into plain text, with a line break between events. ExtractAssText
 * picks the event form and takes the text line by line. For each line EventText skips the leading
 * fields and strips the markup, and Append joins what is left.
 */
#include "mmedialib/movieSubtitleText.h"

namespace movie
{

namespace
{

const char kDialogue[] = "Dialogue:";

// The text of one event line [begin, end) after `commas` commas, cleaned of
// override blocks and escapes; false when the line has too few commas.
bool EventText(const std::string& ass, size_t begin, size_t end, int commas, std::string& out)
{
    size_t at = begin;
    // Only the leading commas separate fields; later ones belong to the text.
    for (int i = 0; i < commas; ++i)
    {
        at = ass.find(',', at);
        if (at == std::string::npos || at >= end)
            return false;
        ++at;
    }
    out.clear();
    int braces = 0;
    for (; at < end; ++at)
    {
        const char c = ass[at];
        // An override block left open drops the rest of the line, while a stray closing brace is
        // dropped alone.
        if (c == '{')
            ++braces;
        else if (c == '}')
            braces = braces > 0 ? braces - 1 : 0;
        else if (braces > 0)
            continue;
        else if (c == '\\')
        {
            if (at + 1 >= end)
                break;
            // Consumes the character after the backslash whatever it is, so an unknown escape
            // vanishes whole: a\Nb gives two lines, a\xb gives ab.
            const char next = ass[++at];
            if (next == 'N' || next == 'n')
                out += '\n';
            else if (next == 'h')
                out += ' ';
        }
        else
            out += c;
    }
    // Also removes the carriage return of a CRLF line, as LineEnd stops at the line feed.
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return true;
}

// An event without text adds no line.
void Append(std::string& result, const std::string& line)
{
    if (line.empty())
        return;
    if (!result.empty())
        result += '\n';
    result += line;
}

size_t LineEnd(const std::string& ass, size_t from)
{
    const size_t end = ass.find('\n', from);
    return end == std::string::npos ? ass.size() : end;
}

} // namespace

std::string ExtractAssText(const std::string& ass)
{
    std::string result;
    std::string line;
    if (ass.find(kDialogue) != std::string::npos)
    {
        for (size_t at = ass.find(kDialogue); at != std::string::npos; at = ass.find(kDialogue, at))
        {
            at += sizeof(kDialogue) - 1;
            const size_t end = LineEnd(ass, at);
            if (EventText(ass, at, end, 9, line))
                Append(result, line);
            at = end;
        }
        return result;
    }
    // Without the Dialogue prefix an event has eight commas before its text, not nine:
    // 0,0,Default,,0,0,0,,Hi gives Hi.
    for (size_t at = 0; at < ass.size();)
    {
        const size_t end = LineEnd(ass, at);
        if (end > at && EventText(ass, at, end, 8, line))
            Append(result, line);
        at = end + 1;
    }
    return result;
}

} // namespace movie
