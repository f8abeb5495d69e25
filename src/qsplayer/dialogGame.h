// The dialog box of the running game. For now it holds no dialog.
#pragma once

class TGDialog
{
public:
    TGDialog() = default;
    virtual ~TGDialog() = default;
};
