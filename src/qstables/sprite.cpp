/*
 * Sets up the type group of the Sprites table and lets a sprite record be moved. Creating or
 * loading a record does nothing extra, as both callbacks are empty.
 */
#include "qstables/sprite.h"

#include "datastruct/datagrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTSprite::typeGroup(Fld::Sprite, eSprites, eSaveGameDataOnly, -1, -1, -1, -1);

void TTSprite::InitType(int fileVersion, int currentVersion)
{
    // Clears the fields of an earlier set-up, so that the group holds those of the given versions
    // alone.
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTSprite::OnCreate);
    typeGroup.SetInit(&TTSprite::OnInit);
}

void TTSprite::OnCreate(TQuorvellanObject& /*object*/) {}

void TTSprite::OnInit(TQuorvellanObject& /*object*/) {}

void TTSprite::SetPosition(const wxPoint& position)
{
    // The position is part of the sprite value, so the value is read, changed in a local variable
    // and written back; without the final SetValue the record would keep its old position.
    TSprite sprite = GetSprite(Fld::SpriteSprite);
    sprite.SetPosition(position, -1);
    SetValue(Fld::SpriteSprite, sprite, eSendEventOnChange);
}
