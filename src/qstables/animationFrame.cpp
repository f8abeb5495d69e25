/*
 * Describes the records for single animation frames and their sound settings. InitType refills the
 * type group and registers the callbacks; a new frame gets volume 100 and balance 0, and OnInit
 * changes nothing.
 */
#include "qstables/animationFrame.h"

#include "datastruct/datagrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTAnimationFrame::typeGroup(Fld::AnimationFrame, eAnimationFrames,
                                       eSaveGameDataOnly, 54, -1, -1, -1);

void TTAnimationFrame::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTAnimationFrame::OnCreate);
    typeGroup.SetInit(&TTAnimationFrame::OnInit);
}

void TTAnimationFrame::OnCreate(TQuorvellanObject& object)
{
    // Written with eSendEventOnChange, so handlers can hear of these defaults.
    object.SetValue(Fld::AnimationFrameSoundVolume, 100, eSendEventOnChange);
    object.SetValue(Fld::AnimationFrameSoundBalance, 0, eSendEventOnChange);
}

void TTAnimationFrame::OnInit(TQuorvellanObject& /*object*/) {}
