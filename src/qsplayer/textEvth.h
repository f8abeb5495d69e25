// A text shown in the running game (the current text, background texts and
// texts of an owner object). For now only the type the game control owns
// its texts by.
#pragma once

class THText
{
public:
    THText() = default;
    virtual ~THText() = default;
    THText(const THText&) = delete;
    THText& operator=(const THText&) = delete;
};
