#include "qstables/particleContainer.h"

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

void TTParticleContainer::OnCreate(TQuorvellanObject& /*object*/) {}

void TTParticleContainer::OnInit(TQuorvellanObject& /*object*/) {}
