#include "mmedialib/ffmpegLog.h"

#include "baselib/charholder.h"
#include "baselib/log.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace media
{
namespace
{

// A line longer than this is written in parts: a message built from a
// file's text (a tag of the format dump) never grows without end.
constexpr size_t kMaxLine = 4096;

// The line a thread is gathering, and the level and context of the first
// call that wrote to it.
struct TPendingLine
{
    std::string prefix; // "[name] " of the context, or empty
    std::string text;
    int level = AV_LOG_INFO;
    bool started = false;
};

// The last line written and how often it came again since (for FFmpeg's
// AV_LOG_SKIP_REPEATED), shared by all threads.
struct TRepeats
{
    std::mutex mutex;
    std::string last;
    int level = AV_LOG_INFO;
    int count = 0;
};

// Never destroyed: a thread of FFmpeg's that still logs while the process
// ends (after static destructors ran) finds it whole.
TRepeats& Repeats()
{
    static TRepeats* const repeats = new TRepeats;
    return *repeats;
}

// The text as UTF-8 for the log; bytes that are no UTF-8 (a file's tag in
// another encoding) become '?', control characters (but tabs) too.
wxString LogText(const std::string& bytes)
{
    std::string clean(bytes);
    for (char& c : clean)
    {
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t')
            c = '?';
    }
    wxString text = TextFromUtf8(clean.data(), clean.size());
    if (text.empty() && !clean.empty())
    {
        for (char& c : clean)
            if (static_cast<unsigned char>(c) >= 0x80)
                c = '?';
        text = TextFromUtf8(clean.data(), clean.size());
    }
    return text;
}

void WriteLine(int avLevel, const std::string& line)
{
    const int level = LogLevelOfFFmpegLevel(avLevel);
    if (level < 0 || !TLog::IsEnabled(level))
        return;
    TLog::Write(level, __FILE__, __LINE__, "av_log", LogText(line));
}

void WriteRepeats(TRepeats& repeats)
{
    if (repeats.count > 0)
        WriteLine(repeats.level, "    Last message repeated " + std::to_string(repeats.count) +
                                     (repeats.count == 1 ? " time" : " times"));
    repeats.count = 0;
}

// A whole line: written, or counted when it repeats the last one.
void EmitLine(int avLevel, const std::string& line)
{
    TRepeats& repeats = Repeats();
    std::lock_guard<std::mutex> lock(repeats.mutex);
    if ((av_log_get_flags() & AV_LOG_SKIP_REPEATED) && repeats.level == avLevel && line == repeats.last &&
        !line.empty())
    {
        ++repeats.count;
        return;
    }
    WriteRepeats(repeats);
    repeats.last = line;
    repeats.level = avLevel;
    WriteLine(avLevel, line);
}

// "[name] " of the context that logs, as FFmpeg's own prefix names it
// (without its address).
std::string ContextPrefix(void* context)
{
    if (!context)
        return std::string();
    const AVClass* avClass = *static_cast<AVClass**>(context);
    if (!avClass || !avClass->item_name)
        return std::string();
    const char* name = avClass->item_name(context);
    return name && *name ? "[" + std::string(name) + "] " : std::string();
}

void Callback(void* context, int level, const char* format, va_list arguments)
{
    // A level may carry a colour in its second byte (AV_LOG_C); FFmpeg's own
    // callback drops it before it compares (the quiet level is negative and
    // has none).
    if (level >= 0)
        level &= 0xff;
    if (level > av_log_get_level())
        return;
    thread_local TPendingLine pending;
    char buffer[1024];
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(buffer, sizeof buffer, format ? format : "", copy);
    va_end(copy);
    if (length < 0)
        return;
    std::string text;
    if (static_cast<size_t>(length) < sizeof buffer)
        text.assign(buffer, static_cast<size_t>(length));
    else
    {
        text.resize(static_cast<size_t>(length) + 1);
        va_copy(copy, arguments);
        std::vsnprintf(text.data(), text.size(), format, copy);
        va_end(copy);
        text.resize(static_cast<size_t>(length));
    }
    // An empty message at the quiet level: the repeats counted so far are
    // written (FFmpeg's own way of flushing them).
    if (level == AV_LOG_QUIET)
    {
        if (text.empty())
        {
            TRepeats& repeats = Repeats();
            std::lock_guard<std::mutex> lock(repeats.mutex);
            WriteRepeats(repeats);
            repeats.last.clear();
        }
        return;
    }
    if (!pending.started)
    {
        pending.started = true;
        pending.level = level;
        pending.prefix = ContextPrefix(context);
    }
    pending.text += text;
    // Every finished line of what has gathered goes out (a line with
    // nothing but blanks stays out); a line too long is cut.
    const auto emit = [](const std::string& line) {
        if (line.find_first_not_of(" \t") != std::string::npos)
            EmitLine(pending.level, pending.prefix + line);
    };
    size_t start = 0;
    for (;;)
    {
        const size_t end = pending.text.find_first_of("\r\n", start);
        if (end == std::string::npos)
            break;
        emit(pending.text.substr(start, end - start));
        start = end + 1;
        if (pending.text[end] == '\r' && start < pending.text.size() && pending.text[start] == '\n')
            ++start;
    }
    pending.text.erase(0, start);
    while (pending.text.size() > kMaxLine)
    {
        emit(pending.text.substr(0, kMaxLine));
        pending.text.erase(0, kMaxLine);
    }
    if (start > 0 && pending.text.empty())
        pending.started = false;
}

} // namespace

int LogLevelOfFFmpegLevel(int avLevel)
{
    if (avLevel <= AV_LOG_QUIET)
        return -1;
    if (avLevel <= AV_LOG_ERROR)
        return eLogError;
    if (avLevel <= AV_LOG_WARNING)
        return eLogWarning;
    if (avLevel <= AV_LOG_INFO)
        return eLogMessage;
    return eLogInfo;
}

void RouteFFmpegMessagesToLog()
{
    static std::once_flag installed;
    std::call_once(installed, [] { av_log_set_callback(Callback); });
}

} // namespace media
