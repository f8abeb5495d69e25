/*
 * Describes the records that hold the state of a running animation and gives new ones their
 * starting values. InitType refills the shared type group and then registers both callbacks.
 * OnCreate writes an idle state with no event sent, and OnInit leaves the record as it is.
 */
#include "qstables/activeAnimation.h"

#include "datastruct/datagrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TSAnimation::typeGroup(Fld::ActiveAnimation, eActiveAnimations,
                                  eSaveGameOnly, -1, -1, -1, -1);

void TSAnimation::InitType(int fileVersion, int currentVersion)
{
    // Clearing comes first, so a second call for another file version starts from an empty group.
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TSAnimation::OnCreate);
    typeGroup.SetInit(&TSAnimation::OnInit);
}

void TSAnimation::OnCreate(TQuorvellanObject& object)
{
    object.SetValue(Fld::PlayOppositeDirection, false, eSendEventNever);
    object.SetValue(Fld::AnimationCurrentSpriteIndex, -1, eSendEventNever);
    object.SetValue(Fld::AnimationPreloaded, false, eSendEventNever);
    object.SetValue(Fld::AnimationActive, false, eSendEventNever);
    object.SetValue(Fld::FrameCount, 0, eSendEventNever);
    object.SetValue(Fld::AnimationSize, -1, eSendEventNever);
    object.SetValue(Fld::AnimationWaitingTime, 0, eSendEventNever);
    object.SetValue(Fld::AnimationStartedByUser, false, eSendEventNever);
}

void TSAnimation::OnInit(TQuorvellanObject& /*object*/) {}
