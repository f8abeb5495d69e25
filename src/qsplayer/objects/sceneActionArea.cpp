/*
 * Decides where a scene reacts to walking characters and keeps the table of those places.
 * InitActionAreas reads the scene records into the map SceneActionAreas, GetActionAreas hands out
 * the list of one scene, and IsInside and CanTrigger answer for a single area from its polygons
 * and its linked area actions. The map owns lists and areas, so pointers from GetActionAreas die
 * with ClearActionAreas.
 */
#include "qsplayer/objects/sceneActionArea.h"

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "datastruct/datagrp.h"
#include "datastruct/table.h"
#include "datastruct/tableids.h"
#include "qscommon/geometryFunctions.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/sceneGame.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

TSceneActionArea::TSceneActionArea(const TQuorvellanObject& area) : TQuorvellanObject(area)
{
    std::vector<wxPoint> points;
    GetPoints(Fld::ActionAreaPolygon, points);
    if (!CreatePolygonsFromPointList(points, m_polygons))
        QLOG_WARNING("Illegal polygon border for action area '%s' (id: %d)", GetNameWithParents(3),
                     GetId().GetObjectId());
    m_boundingRect = GetBoundingBox(m_polygons);

    TQList actions;
    GetLinks(Fld::ActionAreaActions, eTypeOrderUnsorted, actions);
    for (TQuorvellanObject* action : actions)
    {
        // One action with the flag is enough to lift the scene test in CanTrigger, so the loop
        // stops at the first.
        if (action->GetBool(Fld::AreaActionExecuteAlways))
        {
            m_executeAlways = true;
            break;
        }
    }
}

bool TSceneActionArea::IsInside(const wxPoint& point) const
{
    // The cheap rectangle test comes first, so the polygon test runs only for points within the
    // box.
    return RectContains(m_boundingRect, point) && IsPointInsidePolygon(point, m_polygons);
}

bool TSceneActionArea::CanTrigger(const TQuorvellanObject& character) const
{
    if (!m_executeAlways)
    {
        const TQuorvellanObject running =
            g_pGameControl ? g_pGameControl->GetQuorvellan()->GetGame().GetLink(Fld::GameCurrentScene)
                           : TQuorvellanObject();
        if (character.GetLink(Fld::CharacterScene) != running)
            return false;
    }
    TQList actions;
    GetLinks(Fld::ActionAreaActions, eTypeOrderUnsorted, actions);
    for (TQuorvellanObject* action : actions)
    {
        const TQuorvellanObject who = action->GetLink(Fld::AreaActionCharacter);
        if (who.IsEmpty() || who.IsAnyObject() || who == character)
            return true;
    }
    return false;
}

// --- the map of every scene's areas ---

void TGScene::InitActionAreas()
{
    if (!g_pGameControl)
        return;
    TTable* scenes = nullptr;
    if (!g_pGameControl->GetQuorvellan()->GetTable(eScenes, &scenes))
        return;
    for (int i = 0; i < scenes->GetCount(); ++i)
    {
        const TQuorvellanObject scene(scenes->GetObjectAt(static_cast<size_t>(i)));
        TQList areas;
        scene.GetLinks(Fld::SceneActionAreas, eTypeOrderUnsorted, areas);
        for (TQuorvellanObject* area : areas)
        {
            // operator[] inserts a null pointer for a new scene and `list` refers to that entry,
            // so the new list lands in the map directly. A scene without areas gets no entry.
            // Calling again without ClearActionAreas would append the same areas a second time.
            TSceneActionAreaList*& list = SceneActionAreas[scene.GetId().GetObjectId()];
            if (!list)
                list = new TSceneActionAreaList();
            list->push_back(new TSceneActionArea(*area));
        }
    }
}

void TGScene::ClearActionAreas()
{
    for (auto& entry : SceneActionAreas)
    {
        for (TSceneActionArea* area : *entry.second)
            delete area;
        delete entry.second;
    }
    SceneActionAreas.clear();
}

TSceneActionAreaList* TGScene::GetActionAreas(const TQuorvellanObject& scene)
{
    const auto found = SceneActionAreas.find(scene.GetId().GetObjectId());
    return found == SceneActionAreas.end() ? nullptr : found->second;
}
