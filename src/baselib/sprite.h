// TSprite: the sprite value of the data model.
//
// Describes one picture as a sprite field stores it: the picture file, its
// name, placement, scale, mirroring, how long it stays (animation frames) and
// how its transparency is decided. The picture classes derive from it; the
// picture layer fills in the image size and the alpha flag when it reads the
// picture file. Its text form is a Lua table constructor (ToLuaString).
#pragma once

#include "baselib/charholder.h"

#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

// A 32-bit int underneath: modes read from files may hold any value, which
// then reads as undefined.
enum eTransparencyMode : int
{
    eTransparencyUndefined = -1,
    eTransparencyNone = 0,
    eTransparencyColorKey = 1,
    eTransparencyAlpha = 2
};

class TSprite
{
public:
    TSprite() = default;
    // A sprite of the picture file `path` (its full path, native format).
    explicit TSprite(const wxFileName& path);
    // Copies what Set copies; the copy's image rectangle stays (0, 0, 0, 0).
    TSprite(const TSprite& other);
    // As Set: the image rectangle of the target stays.
    TSprite& operator=(const TSprite& other);
    virtual ~TSprite() = default;

    // Copies position, size, path, transparent colour, transparency mode,
    // mirrored flag, pause, alpha flag and name; not the image rectangle.
    virtual void Set(const TSprite& other);
    // Back to the defaults; the image rectangle stays.
    void Clear();

    wxString GetName() const { return m_name.c_str(); }
    void SetName(const TCharHolder& name) { m_name = name; }
    TCharHolder& GetNameNonConst() { return m_name; }

    wxFileName GetPath() const { return m_path; }
    void SetPath(const TCharHolder& path) { m_path = path; }
    TCharHolder& GetPathNonConst() { return m_path; }
    bool IsEmpty() const { return !m_path.IsOk(); }

    void SetImageSize(int width, int height) { m_imageRect = wxRect(0, 0, width, height); }
    int GetWidth() const { return m_imageRect.width; }
    int GetHeight() const { return m_imageRect.height; }
    // The image size scaled by the size percentage, halves rounded up.
    int GetSizedWidth() const { return Scaled(m_imageRect.width); }
    int GetSizedHeight() const { return Scaled(m_imageRect.height); }

    const wxPoint& GetPosition() const { return m_position; }
    // Sets the position; the size only when `size` > 0 (pass -1 or 0 to keep it).
    void SetPosition(const wxPoint& position, short size);
    short GetSize() const { return m_size; }

    int GetPause() const { return m_pause; }
    void SetPause(int pause) { m_pause = pause; }
    bool IsMirrored() const { return m_mirrored; }
    void SetMirrored(bool mirrored) { m_mirrored = mirrored; }
    bool HasAlpha() const { return m_alpha; }

    eTransparencyMode GetTransparency() const { return m_transparency; }
    int GetTransparentColor() const { return m_transparentColor; }
    // Sets the mode; the colour is stored only for the colour-key mode.
    void SetTransparency(eTransparencyMode mode, int colour);
    // Sets the colour and the colour-key mode.
    void SetTransparentColor(const int& colour);

    // Mode, the colour when in colour-key mode, pause, path, position,
    // mirrored flag and name; size, image rectangle and alpha are ignored.
    bool operator==(const TSprite& other) const;
    bool operator!=(const TSprite& other) const { return !(*this == other); }
    // True when the picture must be loaded again for `other`.
    bool CmpReloadNeeded(const TSprite& other) const;
    // True when `other`'s transparency is undefined or matches this one's.
    bool IsTransparencyEqual(const TSprite& other) const;

    // The text of a Lua table constructor:
    // {path='...',position={x=..,y=..},transparency=..,transpcolor=..,pause=..}
    // The path is written with slashes as an escaped Lua string literal.
    wxString ToLuaString() const;

protected:
    int Scaled(int extent) const;

    TCharHolder m_name;
    wxRect m_imageRect{0, 0, 0, 0};
    wxPoint m_position{0, 0};
    int m_transparentColor = 0;
    eTransparencyMode m_transparency = eTransparencyUndefined;
    TCharHolder m_path;
    bool m_alpha = false;
    bool m_mirrored = false;
    short m_size = 100;
    int m_pause = -1;
};
