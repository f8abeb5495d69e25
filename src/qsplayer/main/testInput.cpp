/*
 * Turns a text script of frame-numbered commands into SDL events and into requests for saves,
 * loads and pictures. Load reads the bytes and checks their size and encoding, then hands the text
 * to Parse, which splits it into rows and lets ParseCommand fill one TLine per command. The lines
 * end up in m_lines sorted by frame, and stay empty after a failure. For a given frame, EventsOf
 * gives the mouse, key and text events, and OutputsOf gives the lines the caller must carry out
 * itself. Both only read m_lines, so a frame can be asked for repeatedly and in any order.
 */
#include "qsplayer/main/testInput.h"

#include "baselib/charholder.h"

#include <SDL_keyboard.h>
#include <wx/tokenzr.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

namespace
{
// A file name of a snapshot or dump: letters, digits, '.', '_' and '-', not
// starting with '.', so that it stays inside its folder.
bool IsPlainName(const wxString& name)
{
    // Refusing a leading dot also rules out "." and "..", and the character list below has no
    // slash, so a name cannot climb out of its folder.
    if (name.empty() || name[0] == '.')
        return false;
    for (const wxUniChar c : name)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '_' || c == '-';
        if (!plain)
            return false;
    }
    return true;
}

// Takes a whole number from 0 to 100000; anything else gives false and leaves `value` as it was.
// The upper bound also makes the narrowing from long to int lossless.
bool ToCoordinate(const wxString& word, int& value)
{
    long number = 0;
    if (!word.ToLong(&number) || number < 0 || number > 100000)
        return false;
    value = static_cast<int>(number);
    return true;
}

// The key code a printable key types, or 0.
char TypedCharacter(SDL_Keycode key)
{
    // SDL key codes of printable ASCII keys equal their characters, so "a" gives 'a' and Space
    // gives ' '. Escape (27), Delete (127) and the function and arrow keys, whose codes are far
    // above 127, give 0.
    return key >= 32 && key < 127 ? static_cast<char>(key) : 0;
}

// Builds one motion or button event in window pixels; `right` has no effect on a motion. Both
// kinds carry kMouseId, without which IsDeviceMouseEvent would count them as real mouse input.
SDL_Event MouseEvent(Uint32 type, const wxPoint& window, bool right)
{
    SDL_Event event{};
    event.type = type;
    if (type == SDL_MOUSEMOTION)
    {
        event.motion.which = TTestInput::kMouseId;
        event.motion.x = window.x;
        event.motion.y = window.y;
    }
    else
    {
        event.button.which = TTestInput::kMouseId;
        event.button.button = right ? SDL_BUTTON_RIGHT : SDL_BUTTON_LEFT;
        event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = 1;
        event.button.x = window.x;
        event.button.y = window.y;
    }
    return event;
}

SDL_Event KeyEvent(Uint32 type, SDL_Keycode key, Uint16 modifiers)
{
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.sym = key;
    // The scancode comes from SDL's current keyboard layout, so code that looks at physical keys
    // sees one that matches the key code.
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    event.key.keysym.mod = modifiers;
    return event;
}

// Text longer than the event's buffer is cut at a byte position here, so callers pass pieces that
// already fit, as AddTextEvents does.
SDL_Event TextEvent(const std::string& utf8)
{
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, utf8.c_str(), sizeof(event.text.text) - 1);
    return event;
}

// The text events that type `utf8`: as many as it takes, each as long as an
// event holds, none ending inside a character (a keyboard's input method
// hands long text on in the same way).
void AddTextEvents(const std::string& utf8, std::vector<SDL_Event>& events)
{
    constexpr size_t kMost = sizeof(SDL_TextInputEvent::text) - 1;
    for (size_t at = 0; at < utf8.size();)
    {
        // At least one byte, should the text not start with a character.
        const size_t end = at + std::max<size_t>(1, Utf8CutLength(utf8.data() + at, utf8.size() - at, kMost));
        events.push_back(TextEvent(utf8.substr(at, end - at)));
        at = end;
    }
}

// One line without its frame number; false with `reason` when it is bad.
bool ParseCommand(const wxString& command, const wxString& rest, TTestInput::TLine& line, wxString& reason)
{
    // Runs of blanks count as one separator, so "120   200" still gives two words. Only the mouse
    // commands use these words; the others take `rest` itself.
    wxArrayString args = wxStringTokenize(rest, " \t", wxTOKEN_STRTOK);
    if (command == "move" || command == "down" || command == "up" || command == "click")
    {
        line.kind = command == "move" ? TTestInput::eMove
                    : command == "down" ? TTestInput::eDown
                    : command == "up"   ? TTestInput::eUp
                                        : TTestInput::eClick;
        const size_t most = line.kind == TTestInput::eMove ? 2 : 3;
        // The word count is tested first, so args[0] and args[1] are read only when they exist.
        if (args.size() < 2 || args.size() > most || !ToCoordinate(args[0], line.point.x) ||
            !ToCoordinate(args[1], line.point.y))
        {
            reason = wxString::Format("'%s' takes x y%s (whole numbers from 0)", command,
                                      line.kind == TTestInput::eMove ? "" : " [right]");
            return false;
        }
        if (args.size() == 3)
        {
            if (args[2] != "right")
            {
                reason = wxString::Format("%s is not 'right'", QuotedValue(args[2]));
                return false;
            }
            line.right = true;
        }
        return true;
    }
    if (command == "key")
    {
        line.kind = TTestInput::eKey;
        wxString name = rest.Strip(wxString::both);
        // Trailing "+ctrl" and "+alt" name held modifiers; a name such as
        // "Keypad +" keeps its own plus.
        for (bool more = true; more;)
        {
            // Another pass follows whenever a suffix was removed, so the modifiers may come in
            // either order: "Tab+ctrl+alt" loses "+alt" in the first pass and "+ctrl" in the
            // second, leaving "Tab" with both modifiers set.
            more = false;
            for (const auto& [suffix, modifier] : {std::make_pair("+ctrl", KMOD_LCTRL), std::make_pair("+alt", KMOD_LALT)})
            {
                // Case does not matter for the suffix. The length test keeps a bare "+ctrl" whole,
                // so it is refused below as a key name instead of becoming an empty one.
                if (name.Lower().EndsWith(suffix) && name.length() > std::strlen(suffix))
                {
                    name.RemoveLast(std::strlen(suffix));
                    line.modifiers |= modifier;
                    more = true;
                }
            }
        }
        line.key = name.empty() ? SDLK_UNKNOWN : SDL_GetKeyFromName(name.utf8_string().c_str());
        if (line.key == SDLK_UNKNOWN)
        {
            reason = wxString::Format("%s is no SDL key name", QuotedValue(name));
            return false;
        }
        return true;
    }
    if (command == "text")
    {
        line.kind = TTestInput::eText;
        // Not stripped, unlike the other commands: in "8 text  hello" the second space belongs to
        // the typed text. Blanks at the end of the row are already gone, and tabs have become
        // spaces, because Parse cleans the row first.
        line.text = rest;
        if (line.text.empty())
        {
            reason = "'text' takes the text to type";
            return false;
        }
        return true;
    }
    if (command == "snapshot" || command == "dump" || command == "fade")
    {
        line.kind = command == "snapshot" ? TTestInput::eSnapshot
                    : command == "dump"   ? TTestInput::eDump
                                          : TTestInput::eFade;
        line.text = rest.Strip(wxString::both);
        if (!IsPlainName(line.text))
        {
            reason = wxString::Format("'%s' takes a plain file name (letters, digits, '.', '_', '-')", command);
            return false;
        }
        return true;
    }
    if (command == "save" || command == "load")
    {
        line.kind = command == "save" ? TTestInput::eSave : TTestInput::eLoad;
        const wxString slot = rest.Strip(wxString::both);
        // The number is held as a long; the upper limit keeps it within what an int can hold.
        if (!slot.ToLong(&line.number) || line.number < -1 || line.number > INT_MAX)
        {
            reason = wxString::Format("'%s' takes a slot number (-1 or a bookmark from 0)", command);
            return false;
        }
        return true;
    }
    // Parse judges a line by `reason` and not by the result, so each failing path has to set one.
    reason = wxString::Format("unknown command %s", QuotedValue(command));
    return false;
}
} // namespace

// Lines are gathered in a local list and moved into m_lines only once the whole text has parsed,
// so a failure leaves the script empty. Text without commands succeeds with no lines.
bool TTestInput::Parse(const wxString& text, wxString& error)
{
    m_lines.clear();
    std::vector<TLine> lines;
    // Empty rows are kept so that i + 1 is the true line number in the error message.
    const wxArrayString rows = wxStringTokenize(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        wxString row = rows[i];
        row.Replace("\t", " ");
        // This also removes the carriage return of a file with CRLF line ends.
        row.Trim(true).Trim(false);
        if (row.empty() || row[0] == '#')
            continue;
        // "<frame> <command> <rest>"; the rest keeps its inner spaces.
        const wxString frameWord = row.BeforeFirst(' ');
        // Extra blanks between frame and command are dropped here. "8 text hello" splits into "8",
        // "text" and "hello"; a row of just "8" leaves the command empty and is reported as such.
        wxString after = row.AfterFirst(' ').Trim(false);
        const wxString command = after.BeforeFirst(' ');
        const wxString rest = after.AfterFirst(' ');
        TLine line;
        wxString reason;
        if (!frameWord.ToLong(&line.frame) || line.frame < 1)
            reason = wxString::Format("%s is no frame number (1 or more)", QuotedValue(frameWord));
        else if (command.empty())
            reason = "no command";
        else
            ParseCommand(command, rest, line, reason);
        if (!reason.empty())
        {
            error = wxString::Format("line %d: %s: %s", static_cast<int>(i + 1), reason, QuotedValue(row));
            return false;
        }
        lines.push_back(line);
    }
    // Rows may stand in any frame order in the file. The sort must be stable, because lines of one
    // frame act in the order they were written.
    std::stable_sort(lines.begin(), lines.end(), [](const TLine& a, const TLine& b) { return a.frame < b.frame; });
    m_lines = std::move(lines);
    return true;
}

bool TTestInput::Load(const wxString& path, wxString& error)
{
    m_lines.clear();
    // Read to its end, whatever it is: a pipe (a shell's process
    // substitution) has no length to ask for beforehand, and its reads may
    // be interrupted by a signal (a quit the platform layer keeps for later).
    std::string bytes;
    // Becomes true at the end of the file or once the size limit is passed; it stays false when
    // opening or reading fails.
    bool read = false;
    int fd = -1;
    int failure = 0;
    do
        fd = ::open(path.utf8_string().c_str(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        failure = errno;
    if (fd >= 0)
    {
        char block[65536];
        for (;;)
        {
            const ssize_t got = ::read(fd, block, sizeof block);
            if (got < 0 && errno == EINTR)
                continue;
            // The error code is kept at once, since the close below may overwrite errno.
            if (got < 0)
                failure = errno;
            read = got == 0;
            // The size is tested before the block is added, so an endless pipe stops after at most
            // one block beyond the limit, while a file of exactly kMaxFileBytes is still accepted.
            if (got <= 0 || bytes.size() > kMaxFileBytes)
                break;
            bytes.append(block, static_cast<size_t>(got));
        }
        // Too much data counts as read, so that the size message below is given and not a read
        // error.
        read = read || bytes.size() > kMaxFileBytes;
        ::close(fd);
    }
    if (!read)
    {
        error = wxString::Format("the file '%s' cannot be read (%s)", path,
                                 TextFromUtf8(std::strerror(failure != 0 ? failure : EIO)));
        return false;
    }
    if (bytes.size() > kMaxFileBytes)
    {
        error = wxString::Format("the file '%s' holds more than %d MiB", path,
                                 static_cast<int>(kMaxFileBytes >> 20));
        return false;
    }
    const wxString text = TextFromUtf8(bytes.data(), bytes.size());
    // An empty result from bytes that were not empty means the conversion failed; an empty file
    // passes and gives an empty script.
    if (text.empty() && !bytes.empty())
    {
        error = wxString::Format("the file '%s' is not UTF-8 text", path);
        return false;
    }
    return Parse(text, error);
}

wxPoint TTestInput::ToWindow(const wxPoint& point, const wxRect& area, const wxSize& render)
{
    // Without a render size there is nothing to scale by, and the division below would be by zero;
    // the point is only shifted by the area's corner.
    if (render.x <= 0 || render.y <= 0)
        return wxPoint(area.x + point.x, area.y + point.y);
    // The smallest pixel that the frame loop's mapping (render * pixel /
    // area, truncated) takes to the point or beyond.
    const auto pixel = [](long long game, long long span, long long size) {
        // Rounds up, because the way back truncates. With a game width of 640 shown 1000 pixels
        // wide, x = 101 gives (101000 + 639) / 640 = 158, and 640 * 158 / 1000 is 101 again;
        // rounding down would give 157, which maps back to 100. The long long operands keep the
        // product from overflowing.
        return static_cast<int>((game * span + size - 1) / size);
    };
    return wxPoint(area.x + pixel(point.x, area.width, render.x), area.y + pixel(point.y, area.height, render.y));
}

bool TTestInput::IsDeviceMouseEvent(const SDL_Event& event)
{
    switch (event.type)
    {
    case SDL_MOUSEMOTION:
        return event.motion.which != kMouseId;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        return event.button.which != kMouseId;
    case SDL_MOUSEWHEEL:
        return event.wheel.which != kMouseId;
    // Keyboard, text and window events are not mouse events, so they give false whatever their
    // source.
    default:
        return false;
    }
}

std::vector<SDL_Event> TTestInput::EventsOf(long frame, const wxRect& area, const wxSize& render) const
{
    std::vector<SDL_Event> events;
    for (const TLine& line : m_lines)
    {
        if (line.frame != frame)
            continue;
        const wxPoint window = ToWindow(line.point, area, render);
        switch (line.kind)
        {
        case eMove:
        case eDown:
        case eUp:
        case eClick:
            // A button event is preceded by a motion to the same pixel, so the pointer is already
            // there when the button changes. "click" thus gives motion, down, up.
            events.push_back(MouseEvent(SDL_MOUSEMOTION, window, false));
            if (line.kind == eDown || line.kind == eClick)
                events.push_back(MouseEvent(SDL_MOUSEBUTTONDOWN, window, line.right));
            if (line.kind == eUp || line.kind == eClick)
                events.push_back(MouseEvent(SDL_MOUSEBUTTONUP, window, line.right));
            break;
        case eKey:
            // The typed character goes between press and release: "key a" gives down, text "a",
            // up, while "key Escape" gives only down and up.
            events.push_back(KeyEvent(SDL_KEYDOWN, line.key, line.modifiers));
            // With Ctrl or Alt held a keyboard types nothing.
            if (const char typed = TypedCharacter(line.key); typed && line.modifiers == KMOD_NONE)
                events.push_back(TextEvent(std::string(1, typed)));
            events.push_back(KeyEvent(SDL_KEYUP, line.key, line.modifiers));
            break;
        case eText:
            AddTextEvents(line.text.utf8_string(), events);
            break;
        // These kinds are no input and are handed out by OutputsOf; a new kind of output has to be
        // listed in both methods.
        case eSnapshot:
        case eDump:
        case eSave:
        case eLoad:
        case eFade:
            break;
        }
    }
    return events;
}

std::vector<TTestInput::TLine> TTestInput::OutputsOf(long frame) const
{
    std::vector<TLine> outputs;
    for (const TLine& line : m_lines)
    {
        if (line.frame == frame && (line.kind == eSnapshot || line.kind == eDump || line.kind == eSave ||
                                    line.kind == eLoad || line.kind == eFade))
            outputs.push_back(line);
    }
    return outputs;
}
