// Objects, sprites, way systems, action areas and area actions: new-record
// defaults, the resets after loading, display names, drawing order and
// sprite moves.
#include "recordTestSupport.h"

#include "qstables/action.h"
#include "qstables/object.h"
#include "qstables/sprite.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using ObjectTablesTest = GameRecordTest;
} // namespace

TEST_F(ObjectTablesTest, ANewObjectOwnsANameTextAndASpriteAndScrollsWithTheScene)
{
    // The scene takes part in the counts at the end: it has a name text of its own, so two texts
    // exist before the object is removed, and one sprite.
    TQuorvellanObject scene = Create(eScenes, game->GetGame(), Fld::GameSceneLinks);
    const TQuorvellanObject object = Create(eObjects, scene, Fld::SceneObjects);
    EXPECT_EQ(object.GetInt(Fld::ObjectScrollFactorX), 100);
    EXPECT_EQ(object.GetInt(Fld::ObjectScrollFactorY), 100);
    // Ownership is checked from both ends: the link in the object leads to a record of the
    // expected table, and that record names the object as its parent and the same field as its
    // place.
    const struct
    {
        int field;
        int table;
    } children[] = {{Fld::ObjectName, eTexts}, {Fld::ObjectSprite, eSprites}};
    for (const auto& child : children)
    {
        const TQuorvellanObject record = object.GetLink(child.field);
        ASSERT_FALSE(record.IsEmpty()) << child.field;
        EXPECT_EQ(record.GetId().GetTableId(), child.table);
        EXPECT_EQ(record.GetParent(), object);
        EXPECT_EQ(record.GetParentField(), child.field);
    }
    // This copies the handle, not the record: removing through it takes away the object created
    // above, together with the text and the sprite it owns.
    TQuorvellanObject removed(object);
    ASSERT_TRUE(game->RemoveObject(removed));
    // The scene's name text stays.
    EXPECT_EQ(game->GetListSize(eTexts), 1);
    EXPECT_EQ(game->GetListSize(eSprites), 0);
}

TEST_F(ObjectTablesTest, LoadingTheDataFileShowsEveryObjectFully)
{
    TQuorvellanObject scene = Create(eScenes, game->GetGame(), Fld::GameSceneLinks);
    TQuorvellanObject object = Create(eObjects, scene, Fld::SceneObjects);
    // Both values differ from 100, so a 100 read back can only come from the reset on loading and
    // not from the saved data.
    object.SetValue(Fld::ObjectVisibility, 30, eSendEventNever);
    object.SetValue(Fld::ObjectDestVisibility, 0, eSendEventNever);
    const TQuorvellanObject read = Reloaded(object);
    EXPECT_EQ(read.GetInt(Fld::ObjectVisibility), 100);
    EXPECT_EQ(read.GetInt(Fld::ObjectDestVisibility), 100);
    EXPECT_EQ(read.GetInt(Fld::ObjectScrollFactorX), 100);
}

TEST_F(ObjectTablesTest, TheDisplayNameIsTheNameTextOrElseTheRecordName)
{
    const TQuorvellanObject english = MakeCurrentLanguage("English");
    TQuorvellanObject german = Create(eLanguages, game->GetGame(), Fld::GameLanguages);
    TQuorvellanObject object = Create(eObjects);
    object.SetName(TCharHolder("door_01"));
    // The typed handle is made once and used to the end, so each later call has to look up the
    // texts and the language afresh.
    const TTObject typed(object);
    // No version in the current language yet.
    EXPECT_EQ(typed.GetLanguageName(), "door_01");
    // Only the German version exists now while English is current, so the record name still
    // stands: another language's text is no substitute. The escape for the umlaut ends before the
    // r because r is no hex digit.
    SetText(object.GetLink(Fld::ObjectName), german, wxString::FromUTF8("T\xC3\xBCr"));
    EXPECT_EQ(typed.GetLanguageName(), "door_01");
    // The blanks around the text show that it is returned untrimmed.
    SetText(object.GetLink(Fld::ObjectName), english, " old door ");
    EXPECT_EQ(typed.GetLanguageName(), " old door ");
    TTText::SetLanguage(german);
    EXPECT_EQ(typed.GetLanguageName(), wxString::FromUTF8("T\xC3\xBCr"));

    // Without a name text the record name stands; an empty handle has none.
    ASSERT_TRUE(object.ClearLink(Fld::ObjectName, false));
    EXPECT_EQ(typed.GetLanguageName(), "door_01");
    EXPECT_EQ(TTObject().GetLanguageName(), "");
}

TEST_F(ObjectTablesTest, ObjectsSortByTheirCenterLine)
{
    std::vector<TQuorvellanObject> objects;
    // The values cover a negative center and a duplicate: the first and the last object share 3.
    for (int center : {3, -5, 40, 3})
    {
        TTObject object(Create(eObjects));
        object.SetValue(Fld::ObjectCenter, center, eSendEventNever);
        // The order is taken from the center at the moment of this call, so the center must be set
        // first.
        object.SetNewObjectOrder();
        EXPECT_EQ(object.GetOrder(), center);
        objects.push_back(object);
    }
    // References into the vector are taken only after the loop, since a growing vector may move
    // its elements.
    const TQuorvellanObject& at3 = objects[0];
    const TQuorvellanObject& atMinus5 = objects[1];
    EXPECT_TRUE(TTObject::cmpY(&atMinus5, &at3));
    EXPECT_FALSE(TTObject::cmpY(&at3, &atMinus5));
    // Equal order values are equivalent both ways.
    EXPECT_FALSE(TTObject::cmpY(&objects[0], &objects[3]));
    EXPECT_FALSE(TTObject::cmpY(&objects[3], &objects[0]));

    // The sort works on pointers, as cmpY expects, so the handles stay where they are and only the
    // pointers change places.
    std::vector<const TQuorvellanObject*> sorted;
    for (const TQuorvellanObject& object : objects)
        sorted.push_back(&object);
    std::stable_sort(sorted.begin(), sorted.end(), TTObject::cmpY);
    std::vector<int> orders;
    for (const TQuorvellanObject* object : sorted)
        orders.push_back(object->GetOrder());
    // This list proves the order of the values only; it cannot tell which of the two objects at 3
    // came first.
    EXPECT_EQ(orders, (std::vector<int>{-5, 3, 3, 40}));
}

TEST_F(ObjectTablesTest, MovingASpriteKeepsItsSizeAndNotifiesOnlyARealMove)
{
    TQuorvellanObject record = Create(eSprites);
    TSprite picture(wxFileName("pictures/lamp.png"));
    picture.SetPosition(wxPoint(5, 6), 50);
    record.SetValue(Fld::SpriteSprite, picture, eSendEventNever);

    TTSprite sprite(record);
    // The counter starts after the picture is stored, so the setup cannot add to its count.
    TChangeCounter counter(record);
    sprite.SetPosition(wxPoint(120, -40));
    EXPECT_EQ(record.GetSprite(Fld::SpriteSprite).GetPosition(), wxPoint(120, -40));
    EXPECT_EQ(record.GetSprite(Fld::SpriteSprite).GetSize(), 50);
    EXPECT_EQ(record.GetSprite(Fld::SpriteSprite).GetPath(), wxFileName("pictures/lamp.png"));
    EXPECT_EQ(counter.Count(Fld::SpriteSprite), 1);
    // The same position again is no move: the count stays at 1 from the first call.
    sprite.SetPosition(wxPoint(120, -40));
    EXPECT_EQ(counter.Count(Fld::SpriteSprite), 1);
    // An empty handle moves nothing.
    TTSprite().SetPosition(wxPoint(1, 1));
}

TEST_F(ObjectTablesTest, ANewAreaActionRunsANewActionOnEnteringForEveryCharacter)
{
    TQuorvellanObject scene = Create(eScenes, game->GetGame(), Fld::GameSceneLinks);
    TQuorvellanObject area = Create(eActionAreas, scene, Fld::SceneActionAreas);
    TQuorvellanObject entry = Create(eAreaActions, area, Fld::ActionAreaActions);

    const TQuorvellanObject action = entry.GetLink(Fld::AreaActionAction);
    ASSERT_FALSE(action.IsEmpty());
    // The action hangs below the area action, not below the area itself.
    EXPECT_EQ(action.GetParent(), entry);
    EXPECT_EQ(TTAction(action).GetTypeAction(), eExecutionTypeCharacterEntersArea);
    // The character link is set to stand for any object, which differs from an empty link.
    EXPECT_TRUE(entry.GetLink(Fld::AreaActionCharacter).IsAnyObject());
    EXPECT_FALSE(entry.GetBool(Fld::AreaActionExecuteAlways));

    // Points, way systems and areas are plain records.
    TQuorvellanObject ways = Create(eWaySystems, scene, Fld::SceneWaySystems);
    TQuorvellanObject point = Create(ePoints, ways, Fld::WaySystemPoints);
    EXPECT_EQ(ways.GetLinksListSize(Fld::WaySystemPoints), 1);
    EXPECT_EQ(point.GetParent(), ways);
    EXPECT_EQ(area.GetLinksListSize(Fld::ActionAreaActions), 1);
}
