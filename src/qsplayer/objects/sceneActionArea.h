// Scene action areas: polygons on a scene floor whose actions run when a
// character walks into or out of them. The areas of every scene are built
// once when the game starts into one map from scene number to the scene's
// areas (TGScene::SceneActionAreas); characters look up the list of their
// scene and ask each area whether it reacts to them.
#pragma once

#include "baselib/polygonlist.h"
#include "datastruct/object.h"

#include <wx/gdicmn.h>

#include <unordered_map>
#include <vector>

class TSceneActionArea : public TQuorvellanObject
{
public:
    // Builds the area of an ActionAreas record: its polygons (a warning is
    // logged when the point list is not a legal border), their bounding
    // box and whether one of its area actions runs on every scene.
    explicit TSceneActionArea(const TQuorvellanObject& area);
    ~TSceneActionArea() override = default;
    TSceneActionArea(const TSceneActionArea&) = delete;
    TSceneActionArea& operator=(const TSceneActionArea&) = delete;

    // Inside the bounding rectangle and inside the polygons.
    bool IsInside(const wxPoint& point) const;
    // Whether the area reacts to the character record: the character must
    // stand on the running scene unless an area action runs always, and
    // one area action must name no character, any object or this one.
    bool CanTrigger(const TQuorvellanObject& character) const;

    const wxRect& GetBoundingRect() const { return m_boundingRect; }
    bool ExecutesAlways() const { return m_executeAlways; }

private:
    TPolygonList m_polygons;
    wxRect m_boundingRect;
    bool m_executeAlways = false;
};

// The areas of one scene, in the order of the scene's links; the list owns
// its areas.
using TSceneActionAreaList = std::vector<TSceneActionArea*>;
// Scene object number -> the scene's areas; the map owns its lists.
using TGSceneActionAreasIntHash = std::unordered_map<int, TSceneActionAreaList*>;
