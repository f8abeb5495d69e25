/*
 * Carries out the value behaviour of a sprite: copying, resetting, comparing, scaling and writing
 * it as a Lua table. The copy constructor and the assignment both go through Set, so a new field
 * has to be added there, and to Clear, to follow the others. The image rectangle takes no part in
 * copying, resetting or comparing. The three comparisons answer different questions: whether two
 * values match, whether the picture has to be read again, and whether a transparency setting
 * agrees.
 */
#include "baselib/sprite.h"

#include <cstdint>

namespace
{
// Takes a plain int, so a mode read from a file with a value outside the enumeration ends in the
// default case. The results are string literals and need no freeing.
const char* TransparencyConstant(int mode)
{
    switch (mode)
    {
    case eTransparencyNone:
        return "eTransparencyNone";
    case eTransparencyColorKey:
        return "eTransparencyColorKey";
    case eTransparencyAlpha:
        return "eTransparencyAlpha";
    default:
        return "eTransparencyUndefined";
    }
}

// The body of a single-quoted Lua 5.1 string literal holding `text`: quotes
// and backslashes are escaped, control characters become three-digit decimal
// escapes (Lua 5.1 knows no hex escapes; three digits keep a following digit
// from joining the escape). Other characters, non-ASCII included, stay as
// they are: they reach Lua as their UTF-8 bytes.
wxString LuaQuotedBody(const wxString& text)
{
    wxString out;
    out.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
    {
        const wxUniChar c = *it;
        const uint32_t code = c.GetValue();
        if (c == '\\' || c == '\'' || c == '"')
        {
            out += '\\';
            out += c;
        }
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (code < 0x20 || code == 0x7F)
            out += wxString::Format("\\%03u", static_cast<unsigned>(code));
        else
            out += c;
    }
    return out;
}
} // namespace

TSprite::TSprite(const wxFileName& path) : m_path(path)
{
}

TSprite::TSprite(const TSprite& other)
{
    // No derived part exists yet at this point, so only this class's own Set can run.
    TSprite::Set(other);
}

TSprite& TSprite::operator=(const TSprite& other)
{
    // Set is virtual: assigning through a TSprite reference runs the override of the target's
    // class.
    if (this != &other)
        Set(other);
    return *this;
}

void TSprite::Set(const TSprite& other)
{
    m_position = other.m_position;
    m_size = other.m_size;
    m_path = other.m_path;
    m_transparentColor = other.m_transparentColor;
    m_transparency = other.m_transparency;
    m_mirrored = other.m_mirrored;
    m_pause = other.m_pause;
    m_alpha = other.m_alpha;
    m_name = other.m_name;
}

void TSprite::Clear()
{
    m_position = wxPoint(0, 0);
    m_size = 100;
    m_path.Clear();
    m_transparency = eTransparencyUndefined;
    m_transparentColor = 0;
    m_mirrored = false;
    m_pause = -1;
    m_alpha = false;
    m_name.Clear();
}

// With a size of 50 an extent of 25 gives (1250 + 50) / 100 = 13, so 12.5 is rounded up.
int TSprite::Scaled(int extent) const
{
    // (size * extent + 50) / 100 in 32-bit arithmetic; computed wide so that an
    // absurd extent wraps instead of overflowing.
    const int64_t scaled = (static_cast<int64_t>(m_size) * extent + 50) / 100;
    return static_cast<int>(static_cast<int32_t>(static_cast<uint32_t>(scaled)));
}

void TSprite::SetPosition(const wxPoint& position, short size)
{
    m_position = position;
    if (size > 0)
        m_size = size;
}

void TSprite::SetTransparency(eTransparencyMode mode, int colour)
{
    m_transparency = mode;
    // In the other modes the earlier colour stays stored; operator== and CmpReloadNeeded then
    // ignore it.
    if (mode == eTransparencyColorKey)
        m_transparentColor = colour;
}

void TSprite::SetTransparentColor(const int& colour)
{
    m_transparentColor = colour;
    m_transparency = eTransparencyColorKey;
}

bool TSprite::operator==(const TSprite& other) const
{
    if (m_transparency != other.m_transparency)
        return false;
    if (m_transparency == eTransparencyColorKey && m_transparentColor != other.m_transparentColor)
        return false;
    return m_pause == other.m_pause && m_path == other.m_path &&
           m_position.x == other.m_position.x && m_position.y == other.m_position.y &&
           m_mirrored == other.m_mirrored && m_name == other.m_name;
}

bool TSprite::CmpReloadNeeded(const TSprite& other) const
{
    if (GetPath().GetFullPath() != other.GetPath().GetFullPath())
        return true;
    if (m_transparency != other.m_transparency)
        return true;
    // The modes are equal here, so testing this side's mode covers both sprites.
    return m_transparency == eTransparencyColorKey &&
           m_transparentColor != other.m_transparentColor;
}

// Not symmetric: an alpha sprite accepts an undefined `other`, but an undefined sprite does not
// accept an alpha one.
bool TSprite::IsTransparencyEqual(const TSprite& other) const
{
    if (other.m_transparency == eTransparencyUndefined)
        return true;
    if (other.m_transparency == eTransparencyColorKey)
        return m_transparentColor == other.m_transparentColor;
    return m_transparency == other.m_transparency;
}

wxString TSprite::ToLuaString() const
{
    // The mode is written as a bare identifier, so the Lua code that evaluates the text needs
    // globals of these names. The colour is written in every mode.
    return wxString::Format("{path='%s',position={x=%d,y=%d},transparency=%s,transpcolor=%d,pause=%d}",
                            LuaQuotedBody(m_path.GetFullPath(wxPATH_UNIX)), m_position.x,
                            m_position.y, TransparencyConstant(m_transparency),
                            m_transparentColor, m_pause);
}
