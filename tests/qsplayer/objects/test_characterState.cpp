// Character hit test, the reaction to writes of its fields, comments, items
// and the saved state.
#include "characterTestSupport.h"

#include "graphicslib/picture.h"
#include "qstables/character.h"

#include <climits>
#include <functional>
#include <utility>

namespace
{

using chartest::CharacterTest;
using wayfixture::TPointSpec;

// Checks a character from the outside: whether a point hits it, what a write to one of its fields
// sets off, how comments and items are kept, and what a save and load bring back. Helpers build
// the records, mostly without events, and the character is loaded from them; later writes with
// events reach the running character, whose getters and record are then compared. Fades and walks
// move on with the test clock. Groups and Items turn the results into strings, so that order and
// grouping are compared in one step.
class CharacterState : public CharacterTest
{
protected:
    // A character whose standing frame is `file` (alpha transparency),
    // shown and drawn once, so that its rectangle is known.
    THCharacter* Drawn(const wxFileName& file, int size)
    {
        TQuorvellanObject record = CharacterRecord("statue", wxPoint(100, 100));
        TQuorvellanObject outfit = record.GetLink(Fld::CharacterCurrentOutfit);
        TQList standing;
        outfit.GetLinks(Fld::OutfitStandingAnimations, eTypeOrderUnsorted, standing);
        // Gives each standing animation the same picture, so the hit tests don't depend on the
        // direction the character faces.
        for (TQuorvellanObject* animation : standing)
        {
            TSprite sprite(file);
            sprite.SetTransparency(eTransparencyAlpha, 0);
            animation->SetValue(Fld::AnimationSprites, std::vector<TSprite>{sprite}, eSendEventNever);
        }
        record.SetValue(Fld::CharacterSize, size, eSendEventNever);
        // Sprites and size are already in the record here, as they were written without events and
        // a loaded character would not hear of them.
        THCharacter* statue = Load(record);
        statue->StartStandingAnim();
        TGAnimation::ContinueAnimations();
        // The rectangle used by the hit test comes from drawing, so it must follow the start of
        // the animation and the pass that picks its frame.
        statue->Draw();
        return statue;
    }
    // Builds one entry record per pair, each with a text of the given name. A pair with an empty
    // object gets no command link and so stands for a comment without command.
    TQuorvellanObject CommentSet(const TQuorvellanObject& character,
                                 const std::vector<std::pair<TQuorvellanObject, const char*>>& entries)
    {
        TQuorvellanObject set = Create(eCommentSets, character, Fld::CharacterCommentSets, "comments");
        for (const auto& entry : entries)
        {
            TQuorvellanObject record = Create(eCommentSetEntries, set, Fld::CommentSetEntries, entry.second);
            TQuorvellanObject text = Create(eTexts, record, Fld::CommentSetEntryText, entry.second);
            record.SetLink(Fld::CommentSetEntryText, text, false);
            if (!entry.first.IsEmpty())
                record.SetLink(Fld::CommentSetEntryCommand, entry.first, false);
        }
        return set;
    }
    // A command button of an interface.
    TQuorvellanObject Button(const char* name)
    {
        // The panel is made with the first button and shared by the later ones of the same test.
        if (m_panel.IsEmpty())
            m_panel = Create(eInterfaces, game.Game(), Fld::GameInterfaces, "panel");
        TQuorvellanObject button = Create(eButtons, m_panel, Fld::InterfaceButtons, name);
        button.SetValue(Fld::ButtonType, 3, eSendEventNever);
        return button;
    }
    // Empty until Button is first called.
    TQuorvellanObject m_panel;
    // Writes each group as one string: the command's name, or "-" for no command, then the names
    // of its texts. Texts a and c under look become "look a c".
    static std::vector<std::string> Groups(const TGCharacter& character)
    {
        std::vector<std::string> groups;
        for (const SCommentSetEntries& entry : character.GetCommentEntries())
        {
            std::string group = entry.command.IsEmpty() ? "-" : entry.command.GetName().c_str().utf8_string();
            for (const TQuorvellanObject& text : entry.texts)
                group += " " + text.GetName().c_str().utf8_string();
            groups.push_back(group);
        }
        return groups;
    }
    // Reads the links unsorted, so the names come in the order in which the items are stored.
    static std::vector<std::string> Items(const TQuorvellanObject& character)
    {
        TQList items;
        character.GetLinks(Fld::CharacterItems, eTypeOrderUnsorted, items);
        std::vector<std::string> names;
        for (const TQuorvellanObject* item : items)
            names.push_back(item->GetName().c_str().utf8_string());
        return names;
    }
};

// A hit needs the point inside the rectangle, an opaque pixel in the frame's mask, an active
// character, and one that is not excluded by the detect info.
TEST_F(CharacterState, TheHitTestReadsTheFramesMaskWithinThePicture)
{
    THCharacter* statue = Drawn(halfFile, 100);
    const wxRect rect = statue->GetCurrentSpriteRect();
    // The picture is 16 by 16 at full size, so offsets 0 to 15 are inside and 16 is the first one
    // outside.
    ASSERT_EQ(rect.GetSize(), wxSize(16, 16));
    const wxPoint origin = rect.GetTopLeft();
    EXPECT_FALSE(statue->IsInside(origin + wxPoint(2, 8)));  // transparent half
    EXPECT_TRUE(statue->IsInside(origin + wxPoint(12, 8)));  // opaque half
    EXPECT_FALSE(statue->IsInside(origin + wxPoint(16, 8))); // outside the rectangle
    TGDetectInfo detect;
    EXPECT_TRUE(statue->IsInside(origin + wxPoint(12, 8), detect));
    // The same point that was hit just before, so the exclusion alone makes the difference.
    detect.excludedCharacter = *statue;
    EXPECT_FALSE(statue->IsInside(origin + wxPoint(12, 8), detect));
    statue->SetValue(Fld::CharacterActive, false, eSendEventOnChange);
    EXPECT_FALSE(statue->IsInside(origin + wxPoint(12, 8)));

    // Half the size: the point maps back to twice its offset.
    THCharacter* small = Drawn(halfFile, 50);
    const wxRect half = small->GetCurrentSpriteRect();
    ASSERT_EQ(half.GetSize(), wxSize(8, 8));
    // At size 50 offset (3, 4) reads pixel (6, 8) in the transparent half, and (5, 4) reads (10,
    // 8) in the opaque half.
    EXPECT_FALSE(small->IsInside(half.GetTopLeft() + wxPoint(3, 4)));
    EXPECT_TRUE(small->IsInside(half.GetTopLeft() + wxPoint(5, 4)));

    // A frame without mask is hit anywhere in its rectangle.
    THCharacter* plain = Drawn(files[0], 100);
    EXPECT_TRUE(plain->IsInside(plain->GetCurrentSpriteRect().GetTopLeft() + wxPoint(1, 1)));
}

TEST_F(CharacterState, OddSizesNeverReadOutsideThePicture)
{
    // Size 33: the last row of the rectangle maps below the picture's last
    // line; size 0 has no rectangle to hit.
    THCharacter* third = Drawn(halfFile, 33);
    const wxRect rect = third->GetCurrentSpriteRect();
    // The results are ignored on purpose: the point is that the calls read within the picture.
    // GetRight is the last column inside the rectangle, so the loop covers the full row.
    for (int x = rect.x; x < rect.GetRight() + 1; ++x)
        third->IsInside(wxPoint(x, rect.GetBottom()));
    THCharacter* none = Drawn(halfFile, 0);
    EXPECT_FALSE(none->IsInside(none->GetCurrentSpriteRect().GetTopLeft()));
    EXPECT_FALSE(none->IsInside(wxPoint(100, 100)));
}

TEST_F(CharacterState, WritesToItsFieldsChangeTheRunningCharacter)
{
    // Two way points give the scaling something to measure: size 50 at the top and 100 at height
    // 400.
    WaySystem({TPointSpec{wxPoint(10, 0), 50, {}}, TPointSpec{wxPoint(10, 400), 100, {}}});
    using Check = std::function<void(THCharacter&)>;
    // Each case has a write and a separate check, run on a hero at (100, 100). Walking state 2
    // means standing still and 3 means walking.
    const struct
    {
        const char* name;
        std::function<void(THCharacter&)> write;
        Check check;
    } cases[] = {
        {"state 3 does nothing", [](THCharacter& c) { c.SetValue(Fld::CharacterState, 3, eSendEventAlways); },
         [](THCharacter& c) { EXPECT_EQ(c.GetWalkingState(), 2); }},
        {"state 2 stops a walk",
         [](THCharacter& c) {
             // Starts a walk first, since a character that already stands could not show that
             // state 2 stops it.
             c.SetValue(Fld::CharacterDestination, wxPoint(400, 100), eSendEventOnChange);
             c.SetValue(Fld::CharacterState, 2, eSendEventAlways);
         },
         [](THCharacter& c) { EXPECT_EQ(c.GetWalkingState(), 2); }},
        {"a destination starts a walk",
         [](THCharacter& c) { c.SetValue(Fld::CharacterDestination, wxPoint(400, 100), eSendEventOnChange); },
         [](THCharacter& c) {
             EXPECT_EQ(c.GetWalkingState(), 3);
             EXPECT_EQ(c.GetInt(Fld::CharacterAnimState), eCharacterAnimWalk);
         }},
        {"a position stops the walk there and rescales",
         [](THCharacter& c) {
             c.SetValue(Fld::CharacterDestination, wxPoint(400, 100), eSendEventOnChange);
             // Without an event, so the new size can only come from the position write that
             // follows.
             c.SetValue(Fld::CharacterScale, true, eSendEventNever);
             c.SetValue(Fld::CharacterPosition, wxPoint(50, 0), eSendEventOnChange);
         },
         [](THCharacter& c) {
             EXPECT_EQ(c.GetWalkingState(), 2);
             EXPECT_EQ(c.GetPosition(), wxPoint(50, 0));
             // The exact position is kept beside the rounded one and has to move with it;
             // otherwise the next step of a walk would start from the old place.
             EXPECT_EQ(c.GetExactPosition().x, 50.0);
             EXPECT_EQ(c.GetExactPosition().y, 0.0);
             EXPECT_EQ(c.GetInt(Fld::CharacterSize), 50);
         }},
        {"scale and factor rescale",
         [](THCharacter& c) {
             c.SetValue(Fld::CharacterScale, true, eSendEventOnChange);
             c.SetValue(Fld::CharacterScaleFactor, 50, eSendEventOnChange);
         },
         [](THCharacter& c) {
             // Height 100 lies between the two way points, so the size must be strictly between 50
             // and 100. The factor is then applied in whole numbers: 62 with factor 50 would give
             // 31.
             const int line = c.GetWaySystem().GetCalculatedSize(c.GetPosition());
             EXPECT_GT(line, 50);
             EXPECT_LT(line, 100);
             EXPECT_EQ(c.GetInt(Fld::CharacterSize), line * 50 / 100);
         }},
        {"visibility jumps", [](THCharacter& c) { c.SetValue(Fld::CharacterVisibility, 40, eSendEventOnChange); },
         [](THCharacter& c) { EXPECT_FLOAT_EQ(c.GetAlpha(), 0.4f); }},
        {"a destination visibility fades",
         [](THCharacter& c) {
             // The duration has to be in the record before the destination visibility is written,
             // because that second write starts the fade.
             c.SetValue(Fld::CharacterTimeToDestVisibility, 1000, eSendEventNever);
             c.SetValue(Fld::CharacterDestVisibility, 0, eSendEventOnChange);
         },
         [this](THCharacter& c) {
             // Writing the destination changes nothing yet. After 250 of 1000 ms the next Draw has
             // moved a quarter of the way from 1 to 0, and it stores the result in the record as
             // 75 percent.
             EXPECT_FLOAT_EQ(c.GetAlpha(), 1.0f);
             game.clock.Advance(250);
             c.Draw();
             EXPECT_FLOAT_EQ(c.GetAlpha(), 0.75f);
             EXPECT_EQ(c.GetInt(Fld::CharacterVisibility), 75);
         }},
        {"active off", [](THCharacter& c) { c.SetValue(Fld::CharacterActive, false, eSendEventOnChange); },
         [](THCharacter& c) { EXPECT_FALSE(c.IsActive()); }},
        {"a direction turns the standing animation",
         [](THCharacter& c) {
             // The turn needs a running standing animation that it can replace.
             c.StartStandingAnim();
             c.SetValue(Fld::CharacterDirection, 270, eSendEventOnChange);
         },
         [](THCharacter& c) { EXPECT_EQ(c.GetCharacterAnimation().GetInt(Fld::AnimationDirection), 270); }},
        {"the follow reach",
         [](THCharacter& c) { c.SetValue(Fld::CharacterFollowReachDistance, 77, eSendEventOnChange); },
         [](THCharacter& c) { EXPECT_EQ(c.GetFollowReach(), 77); }},
        {"the walking sound",
         [](THCharacter& c) { c.SetValue(Fld::CharacterWalkingSound, wxFileName("step.wav"), eSendEventOnChange); },
         [](THCharacter& c) { EXPECT_EQ(c.GetWalkingSound().GetFullName(), "step.wav"); }},
        {"the active command becomes the game's",
         [this](THCharacter& c) { c.SetLink(Fld::CharacterActiveCommand, Button("a command"), true); },
         [this](THCharacter&) { EXPECT_EQ(game.Game().GetLink(Fld::GameActiveCommand).GetName().c_str().utf8_string(), "a command"); }},
        {"following nobody stops",
         [](THCharacter& c) {
             // The hero follows nobody but is walking, so clearing the link has a walk to stop.
             c.SetValue(Fld::CharacterDestination, wxPoint(400, 100), eSendEventOnChange);
             c.ClearLink(Fld::CharacterFollowCharacter, true);
         },
         [](THCharacter& c) {
             EXPECT_EQ(c.GetWalkingState(), 2);
             EXPECT_EQ(c.GetFollowedCharacter(), nullptr);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        THCharacter* hero = Hero(wxPoint(100, 100));
        // Comes before the write, as the cases that scale read the character's way system.
        hero->InitWaySystem(400);
        c.write(*hero);
        c.check(*hero);
    }
}

TEST_F(CharacterState, ACharacterOffTheCurrentSceneKeepsItsCoordinatesOnAnEmptyScene)
{
    THCharacter* other = Load(CharacterRecord("other", wxPoint(77, 88)));
    TQuorvellanObject empty = Create(eScenes, game.Game(), Fld::GameSceneLinks, "empty");
    // Sent with an event, so the running character takes part in the move. The new scene offers it
    // no place to go to, and (77, 88) must survive.
    other->SetLink(Fld::CharacterScene, empty, true);
    EXPECT_EQ(other->GetLink(Fld::CharacterScene), empty);
    EXPECT_EQ(other->GetPosition(), wxPoint(77, 88));
}

// The group without command comes first and exists even when it has no texts. The commands follow
// in the order of their first entry, not by name or creation: "use" stands before "look" in the
// third case. Later texts join the group their command already has.
TEST_F(CharacterState, CommentsGroupByCommandInStoredOrder)
{
    TQuorvellanObject look = Button("look");
    TQuorvellanObject use = Button("use");
    const struct
    {
        const char* name;
        std::vector<std::pair<TQuorvellanObject, const char*>> entries;
        std::vector<std::string> groups;
    } cases[] = {
        {"no commands", {{{}, "a"}, {{}, "b"}}, {"- a b"}},
        {"one command twice", {{look, "a"}, {{}, "b"}, {look, "c"}}, {"- b", "look a c"}},
        {"only commands", {{use, "a"}, {look, "b"}}, {"-", "use a", "look b"}},
        {"no entries", {}, {"-"}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        THCharacter* hero = Hero();
        hero->SetLink(Fld::CharacterCurrentCommentSet, CommentSet(*hero, c.entries), true);
        EXPECT_EQ(Groups(*hero), c.groups);
        // Both calls run in each case, so they also meet a command without a group and a group
        // without texts. Nothing is compared; they have to return.
        hero->ShowComment(look);
        hero->ShowComment(TQuorvellanObject());
    }
}

TEST_F(CharacterState, ItemsAreHandedOverWithoutDuplicates)
{
    THCharacter* giver = Hero();
    THCharacter* taker = Load(CharacterRecord("taker", wxPoint(200, 100)));
    std::vector<TQuorvellanObject> items;
    for (const char* name : {"key", "coin", "map"})
        items.push_back(Create(eObjects, scene, Fld::SceneObjects, name));
    // The list holds pointers into the items vector, which therefore must not grow while the list
    // is in use.
    TTCharacter(*giver).AddItems([&] {
        TQList list;
        for (auto& item : items)
            list.push_back(item);
        return list;
    }());
    // The taker already has the coin, so the handover meets one duplicate.
    TTCharacter(*taker).AddItem(items[1], false);

    TQuorvellanObject target(*taker);
    giver->GiveAllItemsTo(target);
    // The coin keeps its first place and appears once; key and map are added behind it. The giver
    // ends up with nothing, the duplicate included.
    EXPECT_EQ(Items(*taker), (std::vector<std::string>{"coin", "key", "map"}));
    EXPECT_TRUE(Items(*giver).empty());

    TQuorvellanObject nobody;
    // An empty receiver is refused and the item stays with the taker, as the successful handover
    // of the same key shows.
    EXPECT_FALSE(taker->GiveItemTo(nobody, items[0]));
    TQuorvellanObject back(*giver);
    EXPECT_TRUE(taker->GiveItemTo(back, items[0]));
    EXPECT_EQ(Items(*giver), std::vector<std::string>{"key"});
    EXPECT_EQ(Items(*taker), (std::vector<std::string>{"coin", "map"}));

    // Dropped on a character: not from nobody, not on itself, not on one
    // without interfaces.
    TGEventInfo info;
    info.item = TTObject(items[2]);
    // The event names no character yet, so there is nobody the item could come from.
    EXPECT_FALSE(taker->ReceiveItem(info));
    info.character = taker;
    EXPECT_FALSE(taker->ReceiveItem(info));
    info.character = giver;
    EXPECT_FALSE(taker->ReceiveItem(info));
    EXPECT_FALSE(giver->ReceiveItem(info));
    // One linked interface is what the giver lacked; with it the drop from the taker succeeds and
    // the map changes hands.
    TQuorvellanObject panel = Create(eInterfaces, game.Game(), Fld::GameInterfaces, "panel");
    giver->SetLink(Fld::CharacterInterfaces, panel, false);
    info.character = taker;
    EXPECT_TRUE(giver->ReceiveItem(info));
    EXPECT_EQ(Items(*giver), (std::vector<std::string>{"key", "map"}));
}

// Brings a walking, following and fading character to a known point, saves it, replaces it by a
// new one on the same record and lets that one load. The loaded character has to go on where the
// first one stopped.
TEST_F(CharacterState, SaveAndLoadRestoreTheRunningCharacter)
{
    WaySystem({});
    THCharacter* leader = Load(CharacterRecord("leader", wxPoint(500, 300)));
    TQuorvellanObject record = CharacterRecord("saved", wxPoint(100, 100));
    THCharacter* hero = Load(record);
    TQuorvellanObject chest = Create(eObjects, scene, Fld::SceneObjects, "chest");
    chest.SetValue(Fld::ObjectPosition, wxPoint(400, 100), eSendEventNever);
    hero->SetValue(Fld::CharacterFollowReachDistance, 30, eSendEventOnChange);
    hero->SetLink(Fld::CharacterFollowCharacter, *leader, true);
    hero->SetLink(Fld::CharacterDestinationObject, chest, true);
    // One step of 500 ms moves the hero 50 pixels towards the chest, from x 100 to x 150.
    Walk(*hero, game.clock, 1, 500);
    // Written without events, so the first character does not fade. The loaded one must find the
    // fade in the record and start it.
    hero->SetValue(Fld::CharacterDestVisibility, 50, eSendEventNever);
    hero->SetValue(Fld::CharacterTimeToDestVisibility, 1000, eSendEventNever);
    hero->Save();
    // Copied before the character is deleted, as it is written back into the record afterwards.
    const wxPoint position = hero->GetPosition();
    ASSERT_EQ(position, wxPoint(150, 100));

    // A new character on the same record, as after a savegame load.
    auto& all = game.Control().GetAllCharacters();
    // The list entry goes before the object, so the game never holds a pointer to a deleted
    // character.
    all.erase(std::find(all.begin(), all.end(), hero));
    delete hero;
    THCharacter* loaded = new THCharacter(record, scene);
    all.push_back(loaded);
    // The saved fields as the savegame's database brings them back.
    record.SetValue(Fld::CharacterPosition, position, eSendEventNever);
    record.SetValue(Fld::CharacterState, 3, eSendEventNever);
    loaded->Load();
    EXPECT_EQ(loaded->GetPosition(), position);
    EXPECT_EQ(loaded->GetFollowedCharacter(), leader);
    EXPECT_EQ(loaded->GetFollowReach(), 30);
    EXPECT_EQ(loaded->GetWalkingState(), 3);
    // The destination object is turned into its point: the walk goes on to (400, 100), and the
    // link to the chest is emptied.
    EXPECT_EQ(record.GetPoint(Fld::CharacterDestination), wxPoint(400, 100));
    EXPECT_TRUE(record.GetLink(Fld::CharacterDestinationObject).IsEmpty());
    EXPECT_FLOAT_EQ(loaded->GetAlpha(), 1.0f);
    // The fade begins with the load: half of its 1000 ms takes the opacity halfway from 100 to 50
    // percent, which is 75.
    game.clock.Advance(500);
    loaded->Draw();
    EXPECT_FLOAT_EQ(loaded->GetAlpha(), 0.75f);

    // Values no running character has load safely.
    for (int state : {7, 0, -1})
    {
        SCOPED_TRACE(state);
        TQuorvellanObject odd = CharacterRecord("odd", wxPoint(10, 10));
        odd.SetValue(Fld::CharacterState, state, eSendEventNever);
        odd.SetValue(Fld::CharacterDirection, 2147483647, eSendEventNever);
        THCharacter* character = new THCharacter(odd, scene);
        all.push_back(character);
        // Written again so that Load meets the odd value, whatever the constructor left in the
        // field.
        odd.SetValue(Fld::CharacterState, state, eSendEventNever);
        character->Load();
        EXPECT_EQ(character->GetWalkingState(), 2);
        EXPECT_EQ(odd.GetInt(Fld::CharacterState), 2);
        character->StartFittingAnimation();
        // The direction of 2147483647 ends at the animation for 0.
        EXPECT_EQ(character->GetCharacterAnimation().GetInt(Fld::AnimationDirection), 0);
    }

    // An opacity outside 0..100 percent loads as the nearest end, also at
    // the start of a fade.
    for (const auto& [visibility, alpha] : {std::pair{INT_MAX, 1.0f}, {INT_MIN, 0.0f}})
    {
        SCOPED_TRACE(visibility);
        TQuorvellanObject faded = CharacterRecord("faded", wxPoint(10, 10));
        faded.SetValue(Fld::CharacterVisibility, visibility, eSendEventNever);
        faded.SetValue(Fld::CharacterDestVisibility, 50, eSendEventNever);
        faded.SetValue(Fld::CharacterTimeToDestVisibility, 1000, eSendEventNever);
        THCharacter* character = new THCharacter(faded, scene);
        all.push_back(character);
        character->Load();
        character->Draw();
        EXPECT_FLOAT_EQ(character->GetAlpha(), alpha);
        // The first Draw stores the limited opacity: 100 for the largest int and 0 for the
        // smallest.
        EXPECT_EQ(faded.GetInt(Fld::CharacterVisibility), static_cast<int>(alpha * 100.0f));
        // The full duration has passed, so both fades end at 50 percent, whichever end they
        // started from.
        game.clock.Advance(1000);
        character->Draw();
        EXPECT_FLOAT_EQ(character->GetAlpha(), 0.5f);
    }
}

} // namespace
