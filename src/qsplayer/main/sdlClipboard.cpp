#include "qsplayer/main/sdlClipboard.h"

#include "baselib/charholder.h"
#include "baselib/log.h"

#include <SDL.h>

bool TSDLClipboard::Open()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

void TSDLClipboard::Clear()
{
    SDL_SetClipboardText("");
}

bool TSDLClipboard::HasText()
{
    return SDL_HasClipboardText() == SDL_TRUE;
}

bool TSDLClipboard::GetText(wxString& text)
{
    // SDL answers an empty string (never null, but be sure) when it has no
    // text; the string is SDL's to free either way.
    char* utf8 = SDL_GetClipboardText();
    if (!utf8)
        return false;
    text = TextFromUtf8(utf8);
    SDL_free(utf8);
    return !text.empty();
}

bool TSDLClipboard::SetText(const wxString& text)
{
    if (SDL_SetClipboardText(text.utf8_string().c_str()) == 0)
        return true;
    QLOG_WARNING("The clipboard did not take the text: %s", TextFromUtf8(SDL_GetError()));
    return false;
}
