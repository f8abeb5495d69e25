#include "qstables/particles.h"

#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

TTypeGroup TTParticles::typeGroup(Fld::Particle, eParticles, eSaveGameDataOnly, 41, -1, -1, -1);

void TTParticles::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTParticles::OnCreate);
    typeGroup.SetInit(&TTParticles::OnInit);
}

void TTParticles::OnCreate(TQuorvellanObject& /*object*/) {}

void TTParticles::OnInit(TQuorvellanObject& /*object*/) {}
