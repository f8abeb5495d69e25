#include "qstables/outfit.h"

#include "datastruct/datagrp.h"
#include "datastruct/quorvellan.h"
#include "qstables/fieldNumbers.h"
#include "qstables/schemaFields.h"

#include <vector>

TTypeGroup TTOutfit::typeGroup(Fld::Outfit, eOutfits, eSaveGameBoth, 23, -1, 100, -1);

void TTOutfit::InitType(int fileVersion, int currentVersion)
{
    typeGroup.ClearTypes(fileVersion, currentVersion);
    AddDeclaredFields(typeGroup);
    typeGroup.SetCreate(&TTOutfit::OnCreate);
    typeGroup.SetInit(&TTOutfit::OnInit);
}

namespace
{
// The directions of a new outfit's walk and standing animations and the
// names they get.
const struct
{
    int direction;
    const char* name;
} kDirections[] = {{270, "front"}, {90, "back"}, {180, "left"}, {0, "right"}};

// The number of entries of a walk cycle.
constexpr int kWalkCycleEntries = 100;
} // namespace

void TTOutfit::OnCreate(TQuorvellanObject& object)
{
    const TSendEventEnum mode = eSendEventOnChange;
    object.SetValue(Fld::OutfitCharacterSpeed, 350, mode);
    TQuorvellan* database = object.GetQuorvellan();
    if (database != nullptr)
    {
        for (int list : {Fld::OutfitWalkAnimations, Fld::OutfitStandingAnimations})
        {
            for (const auto& direction : kDirections)
            {
                TQuorvellanObject animation = database->CreateObject(eAnimations, object, list);
                animation.SetValue(Fld::AnimationDirection, direction.direction, mode);
                animation.SetName(TCharHolder(direction.name));
            }
        }
    }
    // The 3D model's settings and the random animations' delays. (Written
    // to a record nobody watches yet, so their order shows nowhere.)
    const struct
    {
        int field;
        int value;
    } ints[] = {{Fld::OutfitCameraHeight, 0},
                {Fld::OutfitCameraAngle, 0},
                {Fld::OutfitLightColor, 9345433},
                {Fld::OutfitModelScaleFactor, 100},
                {Fld::OutfitModelShadowVisibility, 80},
                {Fld::OutfitModelShadow, 2},
                {Fld::OutfitModelToonNuances, 3},
                {Fld::OutfitModelOutlineColor, 0},
                {Fld::OutfitModelOutlineWidth, 5},
                {Fld::OutfitAmbientLightColor, 6717311},
                {Fld::OutfitModelAmbientOcclusion, 50},
                {Fld::OutfitRandomMinTime, 10000},
                {Fld::OutfitRandomMaxTime, 30000}};
    for (const auto& value : ints)
        object.SetValue(value.field, value.value, mode);
    for (int field : {Fld::OutfitLightPosX, Fld::OutfitLightPosY, Fld::OutfitLightPosZ})
        object.SetValue(field, 1.0f, mode);
    object.SetValue(Fld::OutfitModelUseToonShading, false, mode);
    object.SetValue(Fld::OutfitModelShowOutline, true, mode);
    // An even walk: every point of the cycle at the nominal speed, the
    // first and last marked.
    object.SetValue(Fld::OutfitWalkCycleCurve, std::vector<float>(kWalkCycleEntries, 0.5f), mode);
    std::vector<int> points(kWalkCycleEntries, 0);
    points.front() = 1;
    points.back() = 1;
    object.SetValue(Fld::OutfitWalkCyclePoints, points, mode);
}

void TTOutfit::OnInit(TQuorvellanObject& /*object*/) {}
