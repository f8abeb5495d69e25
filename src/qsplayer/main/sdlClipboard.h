// The system clipboard through SDL, for the game database's editing
// functions. SDL's clipboard needs its video subsystem: until it runs, the
// clipboard cannot be opened. A program that edits records installs one
// with SetSystemClipboard once SDL's video is up; the player itself never
// copies or pastes records and installs none.
#pragma once

#include "qstables/systemClipboard.h"

class TSDLClipboard : public TSystemClipboard
{
public:
    bool Open() override;
    // SDL needs no closing.
    void Close() override {}
    void Clear() override;
    bool HasText() override;
    bool GetText(wxString& text) override;
    bool SetText(const wxString& text) override;
};
