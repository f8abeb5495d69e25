/*
 * Describes animation records, gives new ones their play settings, and offers two helpers on
 * existing ones. SetMirrored changes all frames of one animation, while IsModelAnimation looks
 * only at the parent record to tell where the frames come from.
 */
#include "qstables/animation.h"

#include "datastruct/datagrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTAnimation::typeGroup(Fld::Animation, eAnimations, eSaveGameDataOnly, -1, -1, -1, -1);

void TTAnimation::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTAnimation::OnCreate);
    typeGroup.SetInit(&TTAnimation::OnInit);
}

void TTAnimation::OnCreate(TQuorvellanObject& object)
{
    object.SetValue(Fld::AnimationPosition, wxPoint(0, 0), eSendEventNever);
    object.SetValue(Fld::AnimationPause, 20, eSendEventNever);
    object.SetValue(Fld::AnimationNumberOfLoops, 1, eSendEventNever);
    object.SetValue(Fld::AnimationReplay, static_cast<int>(eReplayNormal), eSendEventNever);
}

void TTAnimation::OnInit(TQuorvellanObject& /*object*/) {}

void TTAnimation::SetMirrored(bool mirrored)
{
    // The flags are changed in a local list, which is written back in one call, so there is one
    // write however many frames there are.
    std::vector<TSprite> frames;
    GetSprites(Fld::AnimationSprites, frames);
    for (TSprite& frame : frames)
        frame.SetMirrored(mirrored);
    SetValue(Fld::AnimationSprites, frames, eSendEventOnChange);
}

bool TTAnimation::IsModelAnimation(const TQuorvellanObject& animation)
{
    const TQuorvellanObject parent = animation.GetParent();
    // The parent must be an outfit before its model path is read, because that field belongs to
    // outfits.
    if (parent.IsEmpty() || parent.GetId().GetTableId() != eOutfits)
        return false;
    return !parent.GetPath(Fld::OutfitModel).GetName().empty();
}
