/*
 * Registers the record type of bitmap fonts: InitType refills the shared type group and hooks in
 * the callbacks, of which OnCreate gives a new font its defaults and OnInit leaves a loaded one as
 * read.
 */
#include "qstables/font.h"

#include "datastruct/datagrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTFont::typeGroup(Fld::Font, eFonts, eSaveGameDataOnly, -1, -1, -1, -1);

void TTFont::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTFont::OnCreate);
    typeGroup.SetInit(&TTFont::OnInit);
}

void TTFont::OnCreate(TQuorvellanObject& object)
{
    // A letter's position here is its index in FontLetters: 'a' is 0, 'A' 26, '0' 52.
    object.SetValue(Fld::FontAlphabet, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789",
                    eSendEventOnChange);
    object.SetValue(Fld::FontLetterSpacing, -4, eSendEventOnChange);
    object.SetValue(Fld::VerticalLetterSpacing, 3, eSendEventOnChange);
    object.SetValue(Fld::FontSpaceWidth, 10, eSendEventOnChange);
    object.SetValue(Fld::FontAutoLineBreak, false, eSendEventOnChange);
    object.SetValue(Fld::FontLineWidth, 100, eSendEventOnChange);
}

void TTFont::OnInit(TQuorvellanObject& /*object*/) {}
