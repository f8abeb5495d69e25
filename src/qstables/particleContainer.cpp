/*
 * Sets up the ParticleContainers table and gives a new container its lead time and camera
 * defaults. OnInit is empty, so it applies none of these defaults to loaded records.
 */
#include "qstables/particleContainer.h"

#include "datastruct/datagrp.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTParticleContainer::typeGroup(Fld::ParticleContainer, eParticleContainers,
                                          eSaveGameDataOnly, 41, -1, -1, -1);

void TTParticleContainer::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTParticleContainer::OnCreate);
    typeGroup.SetInit(&TTParticleContainer::OnInit);
}

void TTParticleContainer::OnCreate(TQuorvellanObject& object)
{
    object.SetValue(Fld::ParticleContainerLeadTime, 0, eSendEventOnChange);
    object.SetValue(Fld::ParticleContainerCameraZPosition, -3.0f, eSendEventOnChange);
    // The float literals matter: 2 / 3 in integers would give 0 instead of about 0.667.
    object.SetValue(Fld::ParticleContainerCameraZoom, 2.0f / 3.0f, eSendEventOnChange);
}

void TTParticleContainer::OnInit(TQuorvellanObject& /*object*/) {}
