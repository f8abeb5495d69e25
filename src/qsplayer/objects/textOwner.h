// TTextOwner: everything a displayed text can belong to (managed objects).
//
// A text keeps a plain pointer to its owner and tells it when it ends or is
// cleared, so the owner forgets its pointer to the text; an owner that goes
// away first detaches itself from the text (TGText::DetachOwner).
#pragma once

class TGText;

class TTextOwner
{
public:
    // The text ended or was cleared: the owner forgets its pointer to it.
    virtual void TextFinished(TGText* text) = 0;

protected:
    // Owners are never deleted through this interface.
    ~TTextOwner() = default;
};
