// The action-part commands of scenes, characters and walking, one row per
// command and case. Every row runs on a fresh headless game: the hero
// (current, standing at (100,100)) and a chest at (500,300) on the shown
// first scene, the villain at (400,300) beside a door on the second scene,
// a way system around the first scene's floor. A row's parts run as an
// action followed by a part that marks that the pass went on; skip rows run
// them inside a cutscene that is skipped, fading rows while the scene fades
// to a new one with action tracing on.
#include "textTestSupport.h"

#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/traceFlags.h"
#include "qstables/actionCommand.h"

#include <gtest/gtest.h>

#include <cctype>
#include <climits>
#include <functional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace
{
using gamebuilder::Part;
using gamebuilder::TPart;

// What a row's test sees of its game.
struct TWorld
{
    // Binds just the two references; the hero, villain and records are filled in at the end of
    // SetUp and the action in the Row test, so nothing here may be read earlier than that.
    TWorld(headless::THeadlessGame& headless, gamebuilder::TGameBuilder& builder) : game(headless), build(builder) {}

    headless::THeadlessGame& game;
    gamebuilder::TGameBuilder& build;
    // Plain pointers that are not deleted through this struct; the villain, for one, is created in
    // SetUp and put into the control's list of characters.
    THCharacter* hero = nullptr;
    THCharacter* villain = nullptr;
    // The scene shown when the row starts. It stays fixed while Scene() follows scene changes, so
    // comparing the two tells whether the scene has changed.
    TQuorvellanObject first;
    TQuorvellanObject second;
    // On the first scene at (500,300), facing 90.
    TQuorvellanObject chest;
    // On the second scene at (300,200), facing 90.
    TQuorvellanObject door;
    // Set to 1 by the part after the row's parts.
    TQuorvellanObject reached;
    TQuorvellanObject font;
    TQuorvellanObject line;
    // Null while a row's before and parts functions run, so PartIndex() and PartStarted() may be
    // called from the check function but not from those two.
    TGAction* action = nullptr;

    // Asks the control anew on each call, so after a scene change it yields the new scene. Don't
    // keep the reference across a step that may change scenes.
    THScene& Scene() { return game.Control().GetScene(); }
    TQuorvellanObject Game() { return game.Game(); }
    // The value starts at 0 and the first part of Mark() writes 1, so this turns true once the
    // action has got past all of the row's own parts.
    bool WentOn() const { return reached.GetInt(Fld::ValueInt) == 1; }
    // Counts from 0 over the whole action, including the two parts that a skip row gets in front:
    // there the row's first part has index 2, not 0.
    int PartIndex() const { return action->GetInt(Fld::ActionActionPartIndex); }
    // True while a part that waits is under way, as with a walk that waits for the arrival, and
    // false again once the action has moved on.
    bool PartStarted() const { return action->GetBool(Fld::ActionActionPartStarted); }
    // The second scene runs with the hero standing at its door.
    void ExpectHeroAtTheDoorFacing(int direction)
    {
        // The shown scene and the character's own scene are separate state: showing a character's
        // scene, for example, leaves the current character where it is. Both are therefore
        // checked.
        EXPECT_TRUE(Scene() == second);
        EXPECT_TRUE(hero->GetLink(Fld::CharacterScene) == second);
        EXPECT_EQ(hero->GetPosition(), wxPoint(300, 200));
        EXPECT_EQ(hero->GetInt(Fld::CharacterDirection), direction);
    }
    // How many of the character's outfit animations are preloaded.
    static int Preloaded(const TGCharacter& character)
    {
        // Adds up three lists of the outfit the character wears now, so the result is a total over
        // walking, standing and talking animations. Other outfits of the character do not count.
        int count = 0;
        for (int field : {Fld::OutfitWalkAnimations, Fld::OutfitStandingAnimations, Fld::OutfitTalkAnimations})
        {
            TQList animations;
            character.GetCurrentOutfit().GetLinks(field, eTypeOrderUnsorted, animations);
            for (const TQuorvellanObject* animation : animations)
            {
                // The lookup may give null for an animation record; such a record counts as not
                // preloaded instead of being dereferenced.
                const TGAnimation* entry = TGAnimation::GetAnimation(*animation);
                count += entry && entry->IsPreloaded() ? 1 : 0;
            }
        }
        return count;
    }
    TQuorvellanObject Record(const TQuorvellanObject& parent, int table, int field, const char* name)
    {
        // Creates the record below the parent through the given field. The name matters because
        // several checks recognise a record made inside the parts function by its name alone.
        TQuorvellanObject record = game.Database().CreateObject(table, parent, field);
        record.SetName(TCharHolder(wxString(name)));
        return record;
    }
};

// Chooses how the Row test wraps the row's parts, what state it sets up around them and whether it
// ends with a frame or with a skip.
enum TMode
{
    eNormal,
    // Inside a cutscene that is skipped.
    eSkip,
    // While the scene fades to a new scene, action tracing on.
    eFading,
    // Action tracing on.
    eTraced
};

// Holds functions rather than finished parts because the table is built before any game exists.
// Each function gets the world of the test that runs the row, so it can link to that game's
// records.
struct TRow
{
    using TParts = std::function<std::vector<TPart>(TWorld&)>;
    using TStep = std::function<void(TWorld&)>;
    // Leaving out the last argument gives an empty function, which the Row test checks for before
    // calling it.
    TRow(const char* rowName, TMode rowMode, TParts rowParts, TStep rowCheck, TStep rowBefore = nullptr)
        : name(rowName), mode(rowMode), parts(std::move(rowParts)), check(std::move(rowCheck)),
          before(std::move(rowBefore))
    {
    }

    // Kept as a pointer, so it has to outlive the table; the rows pass string literals. It also
    // becomes the test's name through RowName().
    const char* name;
    TMode mode;
    // Called once per test, after the before function and before the action is built, so it may
    // create the records that its parts link to.
    std::function<std::vector<TPart>(TWorld&)> parts;
    // Called after the first frame or directly after the skip. It may run further frames itself,
    // as the waiting rows do to let a walk finish.
    std::function<void(TWorld&)> check;
    // The state before, when the row needs more than the common world.
    std::function<void(TWorld&)> before;
};

// googletest creates a new fixture object for each row, so a row may change scenes, records and
// characters freely without affecting the next one.
class ActionCommandsScene : public texttest::TextTest, public ::testing::WithParamInterface<TRow>
{
protected:
    // The base set-up has to come first because everything here builds on its game and scene. The
    // world is filled last, when all the records and characters it refers to exist.
    void SetUp() override
    {
        TextTest::SetUp();
        game.Control().RegisterEventHandler();
        WaySystem({});
        TQuorvellanObject chest = Create(eObjects, scene, Fld::SceneObjects, "chest");
        // Written with eSendEventNever, like the other values here, so that preparing the world
        // does not itself count as a change.
        chest.SetValue(Fld::ObjectPosition, wxPoint(500, 300), eSendEventNever);
        // Differs from the 180 that rows pass explicitly, so a check can tell a direction taken
        // from the object from one given in the part.
        chest.SetValue(Fld::ObjectDirection, 90, eSendEventNever);
        TQuorvellanObject second = Create(eScenes, game.Game(), Fld::GameSceneLinks, "second");
        second.SetValue(Fld::SceneBrightness, 100, eSendEventNever);
        TQuorvellanObject door = Create(eObjects, second, Fld::SceneObjects, "door");
        door.SetValue(Fld::ObjectPosition, wxPoint(300, 200), eSendEventNever);
        // With -1 as direction, CHANGE_SCENE turns the character away from this: 90 becomes 270.
        door.SetValue(Fld::ObjectDirection, 90, eSendEventNever);

        THCharacter* hero = Speaker(wxPoint(100, 100));
        // Parts that name no character act on the current one, so this link makes the hero the
        // subject of most walking rows.
        game.Game().SetLink(Fld::GameCurrentCharacter, *hero, false);
        TQuorvellanObject villainRecord = CharacterRecord("villain", wxPoint(400, 300));
        // The record gets its scene before the character is built from it; afterwards the
        // character is listed with the control, initialised and placed on the scene, in that
        // order.
        villainRecord.SetLink(Fld::CharacterScene, second, false);
        auto* villain = new THCharacter(villainRecord, second);
        game.Control().GetAllCharacters().push_back(villain);
        villain->Init();
        villain->AssignToScene(second, wxPoint(400, 300), 0);

        world.hero = hero;
        world.villain = villain;
        world.first = scene;
        world.second = second;
        world.chest = chest;
        world.door = door;
        // Has to start at 0, as WentOn() looks for the 1 that the marking part writes.
        world.reached = build.Value("reached", 0);
        world.font = font;
        world.line = Text("Wait for me");
    }
    void TearDown() override
    {
        // Repeats the reset from the Row test for a test that ends before reaching it. It comes
        // before the base tear-down because it still needs the game's scene.
        world.Scene().SetFadingToNewScene(false);
        TextTest::TearDown();
    }

    // Initialised from the base class's game and builder, which are constructed before this
    // member, so the references are valid from the start.
    TWorld world{game, build};
};

std::string Name(const TQuorvellanObject& record)
{
    return record.GetName().c_str().utf8_string();
}

// The part that marks that the pass went on, and a long pause that keeps
// the action running for the checks.
std::vector<TPart> Mark(const TWorld& w)
{
    // The mark has to stand before the pause. The other way round, the single frame of a normal
    // row would end in the pause and WentOn() would stay false.
    return {Part(SET_VALUE).Link(w.reached).AltInt(1), Part(PAUSE).Int(1000).AltInt(1)};
}

// The rows. Positions: hero (100,100) on the first scene, villain
// (400,300) on the second; chest (500,300), door (300,200).
const TRow kRows[] = {
    // --- scene changes ---
    {"ChangeSceneTakesTheCurrentCharacterToTheObject", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(CHANGE_SCENE).Link(w.door).AltInt(180)}; },
     [](TWorld& w) {
         // The door faces 90, so a hero facing 180 shows that the direction came from the part.
         w.ExpectHeroAtTheDoorFacing(180);
         EXPECT_TRUE(w.WentOn());
     }},
    {"ChangeSceneWithDirectionMinusOneFacesAwayFromTheObject", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(CHANGE_SCENE).Link(w.door).AltInt(-1)}; },
     [](TWorld& w) {
         EXPECT_TRUE(w.Scene() == w.second);
         // The door faces 90 and the opposite direction is 90 + 180 = 270. SET_CHARACTER_TO_OBJECT
         // treats -1 differently and takes the object's direction unchanged.
         EXPECT_EQ(w.hero->GetInt(Fld::CharacterDirection), 270);
     }},
    {"ChangeSceneSkippedPlacesTheCharacterAndShowsTheSceneAfterTheSkip", eSkip,
     [](TWorld& w) { return std::vector<TPart>{Part(CHANGE_SCENE).Link(w.door).AltInt(180)}; },
     [](TWorld& w) {
         // No frame runs between the skip and this check, so the scene change must be complete
         // when SkipCutscene() returns.
         w.ExpectHeroAtTheDoorFacing(180);
     }},
    {"ChangeSceneWhileFadingIsRefused", eFading,
     [](TWorld& w) { return std::vector<TPart>{Part(CHANGE_SCENE).Link(w.door)}; },
     [](TWorld& w) {
         // A refused change is dropped, not postponed: the scene stays, the action goes on with
         // the next part in the same frame and a warning is logged.
         EXPECT_TRUE(w.Scene() == w.first);
         EXPECT_TRUE(w.WentOn());
         // The text is compared only up to the data id, which depends on the records created
         // before the action.
         EXPECT_TRUE(w.game.log.Has(eLogWarning, "'Change scene' action part of action 'act' (data id: "));
     }},
    {"ChangeCharacterMakesItCurrentAndShowsItsScene", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(CHANGE_CHARACTER).Link(*w.villain)}; },
     [](TWorld& w) {
         // The change shows in three places that must agree: the control's character pointer, the
         // link in the game record and the shown scene.
         EXPECT_EQ(w.game.Control().GetCurrentCharacter(), w.villain);
         EXPECT_TRUE(w.Game().GetLink(Fld::GameCurrentCharacter) == *w.villain);
         EXPECT_TRUE(w.Scene() == w.second);
     }},
    {"ChangeCharacterDuringATextDoesNothing", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(CHANGE_CHARACTER).Link(*w.villain)}; },
     [](TWorld& w) {
         // In contrast to the refusal while fading, the row here expects just that nothing changes
         // and that the action goes on.
         EXPECT_EQ(w.game.Control().GetCurrentCharacter(), w.hero);
         EXPECT_TRUE(w.Scene() == w.first);
         EXPECT_TRUE(w.WentOn());
     },
     [](TWorld& w) {
         w.game.Control().StartText(w.line, w.hero, eAlignCentered, TQuorvellanObject(), wxPoint());
         // Makes sure that a text really is displayed; otherwise the row would not test its case.
         // A failure leaves only this function, which is why the Row test checks for it
         // afterwards.
         ASSERT_FALSE(w.game.Control().IsNoTextDisplayed());
     }},
    {"ChangeCharacterSkippedChangesAfterTheSkip", eSkip,
     [](TWorld& w) { return std::vector<TPart>{Part(CHANGE_CHARACTER).Link(*w.villain)}; },
     [](TWorld& w) {
         // The character and the scene are both checked without another frame, so the change has
         // to happen within the skip itself.
         EXPECT_EQ(w.game.Control().GetCurrentCharacter(), w.villain);
         EXPECT_TRUE(w.Scene() == w.second);
     }},
    {"ChangeCharacterWhileFadingIsRefused", eFading,
     [](TWorld& w) { return std::vector<TPart>{Part(CHANGE_CHARACTER).Link(*w.villain)}; },
     [](TWorld& w) {
         EXPECT_EQ(w.game.Control().GetCurrentCharacter(), w.hero);
         EXPECT_TRUE(w.game.log.Has(eLogWarning, "'Change character' action part of action 'act' (data id: "));
     }},
    {"ShowSceneOfAMenuLeavesTheActionRunning", eNormal,
     [](TWorld& w) {
         TQuorvellanObject menu = w.Record(w.Game(), eScenes, Fld::GameSceneLinks, "menu");
         // Set while the scene is not yet shown, since the part must already find a menu when it
         // runs.
         menu.SetValue(Fld::SceneIsMenu, true, eSendEventNever);
         return std::vector<TPart>{Part(SHOW_SCENE).Link(menu)};
     },
     [](TWorld& w) {
         EXPECT_TRUE(w.Scene().IsMenu());
         // Showing the menu neither stops the action nor holds it up: the mark after it is reached
         // in the same frame.
         EXPECT_FALSE(w.action->IsStopped());
         EXPECT_TRUE(w.WentOn());
     }},
    {"ShowSceneSkippedShowsItAfterTheSkip", eSkip,
     [](TWorld& w) { return std::vector<TPart>{Part(SHOW_SCENE).Link(w.second)}; },
     [](TWorld& w) { EXPECT_TRUE(w.Scene() == w.second); }},
    {"ShowSceneWhileFadingIsRefused", eFading,
     [](TWorld& w) { return std::vector<TPart>{Part(SHOW_SCENE).Link(w.second)}; },
     [](TWorld& w) {
         EXPECT_TRUE(w.Scene() == w.first);
         EXPECT_TRUE(w.game.log.Has(eLogWarning, "'Show scene' action part of action 'act' (data id: "));
     }},
    {"ShowCharacterShowsItsScene", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(SHOW_CHARACTER).Link(*w.villain)}; },
     [](TWorld& w) {
         EXPECT_TRUE(w.Scene() == w.second);
         // Only the view moves to the villain's scene; the hero stays current. CHANGE_CHARACTER
         // with the same link would change both.
         EXPECT_EQ(w.game.Control().GetCurrentCharacter(), w.hero);
     }},
    {"ShowCharacterSkippedShowsItsSceneAfterTheSkip", eSkip,
     [](TWorld& w) { return std::vector<TPart>{Part(SHOW_CHARACTER).Link(*w.villain)}; },
     [](TWorld& w) { EXPECT_TRUE(w.Scene() == w.second); }},
    {"ShowCharacterWhileFadingIsRefused", eFading,
     [](TWorld& w) { return std::vector<TPart>{Part(SHOW_CHARACTER).Link(*w.villain)}; },
     [](TWorld& w) {
         EXPECT_TRUE(w.Scene() == w.first);
         EXPECT_TRUE(w.game.log.Has(eLogWarning, "'Show character' action part of action 'act' (data id: "));
     }},

    // --- walking and placing ---
    {"WalkToObjectWithoutWaitGoesOnAtOnce", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(WALK_TO_OBJECT).AltLink(w.chest).Int(0)}; },
     [](TWorld& w) {
         // The destination is the chest's own position. One frame is far too short for the way
         // there, so the hero is still walking although the action has already gone on.
         EXPECT_EQ(w.hero->GetPoint(Fld::CharacterDestination), wxPoint(500, 300));
         EXPECT_TRUE(w.hero->IsWalking());
         EXPECT_TRUE(w.WentOn());
         // Without waiting, the part leaves no started state behind for the parts after it.
         EXPECT_FALSE(w.PartStarted());
     }},
    {"WalkToObjectWithWaitSetsTheDestinationOnceAndWaitsForTheArrival", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(WALK_TO_OBJECT).AltLink(w.chest).Int(1)}; },
     [](TWorld& w) {
         EXPECT_TRUE(w.hero->IsWalking());
         EXPECT_TRUE(w.PartStarted());
         // The action stays on the walking part, the first one in a normal row.
         EXPECT_EQ(w.PartIndex(), 0);
         // Sent elsewhere meanwhile: the part does not set its destination
         // again, it only waits.
         w.hero->SetValue(Fld::CharacterDestination, wxPoint(200, 100), eSendEventOnChange);
         // Three steps of 100 are too few to reach (200,100), so the part must still be waiting.
         w.game.Frames(3, 100);
         EXPECT_FALSE(w.WentOn());
         w.game.Frames(30, 100);
         // Had the part set its destination again in a later frame, the hero would be heading for
         // the chest at (500,300) instead of standing here.
         EXPECT_EQ(w.hero->GetPosition(), wxPoint(200, 100));
         EXPECT_TRUE(w.WentOn());
         EXPECT_FALSE(w.PartStarted());
     }},
    {"WalkToObjectLegacyIsWalkToObject", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(WALK_TO_OBJECT_LEGACY).AltLink(w.chest).Int(1)}; },
     [](TWorld& w) {
         // The old command must keep its meaning: the same destination and the same waiting as
         // WALK_TO_OBJECT with Int(1).
         EXPECT_EQ(w.hero->GetPoint(Fld::CharacterDestination), wxPoint(500, 300));
         EXPECT_FALSE(w.WentOn());
         // From (100,100) to (500,300) is a straight distance of about 447, which sixty steps of
         // 100 are enough for.
         w.game.Frames(60, 100);
         EXPECT_EQ(w.hero->GetPosition(), wxPoint(500, 300));
         EXPECT_TRUE(w.WentOn());
     }},
    {"WalkToObjectOfNoObjectIsRefusedWithAWarning", eNormal,
     [](TWorld&) { return std::vector<TPart>{Part(WALK_TO_OBJECT).Int(1)}; },
     [](TWorld& w) {
         // The part asks to wait, but without an object no walk starts. It must therefore go on at
         // once, as waiting for an arrival would make no sense.
         EXPECT_FALSE(w.hero->IsWalking());
         EXPECT_TRUE(w.WentOn());
         EXPECT_TRUE(w.game.log.Has(eLogWarning, "'Walk to object' action part of action 'act' (data id: "));
     }},
    {"WalkToPositionWithoutWaitGoesOnAtOnce", eNormal,
     [](TWorld&) { return std::vector<TPart>{Part(WALK_TO_POSITION).Int(300).AltInt(150).AltInt2(0)}; },
     [](TWorld& w) {
         // Int and AltInt hold the coordinates in this command, so the wait flag is in AltInt2,
         // whereas WALK_TO_OBJECT has it in Int.
         EXPECT_EQ(w.hero->GetPoint(Fld::CharacterDestination), wxPoint(300, 150));
         EXPECT_TRUE(w.WentOn());
     }},
    {"WalkToPositionLegacyWithWaitWaits", eNormal,
     [](TWorld& w) {
         // Names the character explicitly, while the other walking rows leave the link out and so
         // move the current character.
         return std::vector<TPart>{Part(WALK_TO_POSITION_LEGACY).Link(*w.hero).Int(300).AltInt(150).AltInt2(1)};
     },
     [](TWorld& w) {
         EXPECT_FALSE(w.WentOn());
         w.game.Frames(40, 100);
         EXPECT_EQ(w.hero->GetPosition(), wxPoint(300, 150));
         EXPECT_TRUE(w.WentOn());
     }},
    {"WalkToObjectAndWaitAlwaysWaits", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(WALK_TO_OBJECT_AND_WAIT).AltLink(w.chest)}; },
     [](TWorld& w) {
         EXPECT_TRUE(w.hero->IsWalking());
         // The part carries no wait flag at all, so the waiting comes from the command itself.
         EXPECT_FALSE(w.WentOn());
         w.game.Frames(60, 100);
         EXPECT_TRUE(w.WentOn());
     }},
    {"WalkSkippedPutsTheCharacterOnTheTarget", eSkip,
     [](TWorld& w) {
         // Two targets in a row show that the skip carries out both parts in order: the hero is
         // put on (500,300) first and then on (300,150), where it must end.
         return std::vector<TPart>{Part(WALK_TO_OBJECT).AltLink(w.chest).Int(1),
                                   Part(WALK_TO_POSITION).Int(300).AltInt(150).AltInt2(1)};
     },
     [](TWorld& w) {
         EXPECT_EQ(w.hero->GetPosition(), wxPoint(300, 150));
         // The position alone is not enough; a walk left running would carry the hero on after the
         // cutscene.
         EXPECT_FALSE(w.hero->IsWalking());
         EXPECT_FALSE(w.PartStarted());
     }},
    {"WaitForCharacterWaitsWhileItWalks", eNormal,
     [](TWorld&) {
         // The walk is given no wait flag and so goes on at once. That leaves the waiting to the
         // second part, which names no character and means the current one.
         return std::vector<TPart>{Part(WALK_TO_POSITION).Int(300).AltInt(100), Part(WAIT_FOR_CHARACTER)};
     },
     [](TWorld& w) {
         // Index 1 is the WAIT_FOR_CHARACTER part, so the walk part is already done while the hero
         // is still on its way.
         EXPECT_EQ(w.PartIndex(), 1);
         EXPECT_FALSE(w.WentOn());
         w.game.Frames(40, 100);
         EXPECT_TRUE(w.WentOn());
     }},
    {"WaitForCharacterSkippedDoesNotWait", eSkip,
     [](TWorld&) { return std::vector<TPart>{Part(WAIT_FOR_CHARACTER)}; },
     [](TWorld& w) {
         // Past the cutscene's end part; the walk was finished by the skip.
         EXPECT_EQ(w.PartIndex(), 4);
         // The walk was started in the before function, outside the cutscene, and yet the skip
         // brings the hero to its destination.
         EXPECT_EQ(w.hero->GetPosition(), wxPoint(300, 100));
     },
     [](TWorld& w) { w.hero->SetValue(Fld::CharacterDestination, wxPoint(300, 100), eSendEventOnChange); }},
    {"WaitForAStandingCharacterGoesOnAtOnce", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(WAIT_FOR_CHARACTER).Link(*w.villain)}; },
     [](TWorld& w) { EXPECT_TRUE(w.WentOn()); }},
    {"StopWalkingStopsTheWalk", eNormal,
     [](TWorld&) { return std::vector<TPart>{Part(WALK_TO_POSITION).Int(300).AltInt(100), Part(STOP_WALKING)}; },
     [](TWorld& w) {
         EXPECT_FALSE(w.hero->IsWalking());
         // Stopping also moves the destination to where the hero stands, so no leftover target can
         // start the walk again.
         EXPECT_EQ(w.hero->GetPoint(Fld::CharacterDestination), w.hero->GetPosition());
     }},
    {"SetCharacterToObjectTakesTheGivenDirection", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(SET_CHARACTER_TO_OBJECT).AltLink(w.chest).Int(180)}; },
     [](TWorld& w) {
         EXPECT_EQ(w.hero->GetPosition(), wxPoint(500, 300));
         // The given 180 wins over the chest's 90.
         EXPECT_EQ(w.hero->GetInt(Fld::CharacterDirection), 180);
     }},
    {"SetCharacterToObjectWithDirectionMinusOneTakesTheObjects", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(SET_CHARACTER_TO_OBJECT).AltLink(w.chest).Int(-1)}; },
     [](TWorld& w) {
         EXPECT_EQ(w.hero->GetPosition(), wxPoint(500, 300));
         // Here -1 means the object's own direction, 90. CHANGE_SCENE with -1 would turn the
         // character the opposite way, to 270.
         EXPECT_EQ(w.hero->GetInt(Fld::CharacterDirection), 90);
     }},
    {"SetCharacterToPositionMovesAnotherCharacterOntoTheRunningScene", eNormal,
     [](TWorld& w) {
         return std::vector<TPart>{Part(SET_CHARACTER_TO_POSITION).Link(*w.villain).Int(50).AltInt(60).AltInt2(270)};
     },
     [](TWorld& w) {
         // The villain started on the second scene and the part names no scene, so the running one
         // is taken.
         EXPECT_TRUE(w.villain->GetLink(Fld::CharacterScene) == w.first);
         EXPECT_EQ(w.villain->GetPosition(), wxPoint(50, 60));
         EXPECT_EQ(w.villain->GetInt(Fld::CharacterDirection), 270);
     }},
    {"SetDirectionTurnsAStandingCharacter", eNormal,
     [](TWorld&) { return std::vector<TPart>{Part(SET_DIRECTION).Int(270)}; },
     [](TWorld& w) { EXPECT_EQ(w.hero->GetInt(Fld::CharacterDirection), 270); }},
    {"SetDirectionOnAWalkerChangesNothing", eNormal,
     [](TWorld&) {
         // The walk must come first and must not wait, so that the hero is walking when the
         // direction part runs.
         return std::vector<TPart>{Part(WALK_TO_POSITION).Int(300).AltInt(100), Part(SET_DIRECTION).Int(90)};
     },
     [](TWorld& w) {
         EXPECT_TRUE(w.hero->IsWalking());
         // The walk from (100,100) to (300,100) goes straight to the right, which is stored as
         // 360, not 0. The 90 from the part must leave no trace.
         EXPECT_EQ(w.hero->GetInt(Fld::CharacterDirection), 360);
     }},
    {"FollowCharacterOneMakesTheCurrentCharacterFollow", eNormal,
     [](TWorld& w) {
         // An action without parts is enough, since the row checks only that the link to it is
         // stored.
         TQuorvellanObject greet = w.build.Action("greet", {});
         return std::vector<TPart>{Part(FOLLOW_CHARACTER).Link(*w.villain).AltLink(greet).Int(1).AltInt(40)};
     },
     [](TWorld& w) {
         // With Int(1) the linked character is the one being followed. Any other value swaps the
         // roles, as the next row shows with 0.
         EXPECT_TRUE(w.hero->GetLink(Fld::CharacterFollowCharacter) == *w.villain);
         EXPECT_EQ(w.hero->GetInt(Fld::CharacterFollowReachDistance), 40);
         EXPECT_EQ(Name(w.hero->GetLink(Fld::CharacterFollowAction)), "greet");
         // The followed character is known both as a link in the record and as a pointer in the
         // running character; both have to be set.
         EXPECT_EQ(w.hero->GetFollowedCharacter(), w.villain);
         EXPECT_TRUE(w.villain->GetLink(Fld::CharacterFollowCharacter).IsEmpty());
     }},
    {"FollowCharacterOtherwiseMakesTheCharacterFollowTheCurrentOne", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(FOLLOW_CHARACTER).Link(*w.villain).Int(0).AltInt(25)}; },
     [](TWorld& w) {
         // The same link as in the row before, but Int(0) makes the villain the follower and the
         // hero the one it follows.
         EXPECT_TRUE(w.villain->GetLink(Fld::CharacterFollowCharacter) == *w.hero);
         EXPECT_EQ(w.villain->GetInt(Fld::CharacterFollowReachDistance), 25);
         EXPECT_EQ(w.villain->GetFollowedCharacter(), w.hero);
         EXPECT_TRUE(w.hero->GetLink(Fld::CharacterFollowCharacter).IsEmpty());
     }},
    {"StopFollowingEndsTheFollowing", eNormal,
     [](TWorld& w) {
         // Following is set up first so that the second part has something to end; otherwise the
         // empty link would prove nothing.
         return std::vector<TPart>{Part(FOLLOW_CHARACTER).Link(*w.villain).Int(0),
                                   Part(STOP_FOLLOWING).Link(*w.villain)};
     },
     [](TWorld& w) {
         EXPECT_TRUE(w.villain->GetLink(Fld::CharacterFollowCharacter).IsEmpty());
         EXPECT_EQ(w.villain->GetFollowedCharacter(), nullptr);
     }},

    // --- character settings ---
    {"SetOutfitChangesTheCharactersOutfit", eNormal,
     [](TWorld& w) {
         // The outfit belongs to the villain and the part names no character. The change must
         // therefore reach the outfit's owner, not the current character.
         TQuorvellanObject outfit = w.Record(*w.villain, eOutfits, Fld::CharacterOutfits, "coat");
         return std::vector<TPart>{Part(SET_OUTFIT).Link(outfit).Int(1)};
     },
     [](TWorld& w) {
         EXPECT_EQ(Name(w.villain->GetLink(Fld::CharacterCurrentOutfit)), "coat");
         EXPECT_EQ(Name(w.villain->GetCurrentOutfit()), "coat");
     }},
    {"SetCommentSetSetsOnlyAGivenSet", eNormal,
     [](TWorld& w) {
         // The second part has no link. It must leave the set chosen by the first one alone
         // instead of clearing it.
         TQuorvellanObject jokes = w.Record(*w.hero, eCommentSets, Fld::CharacterCommentSets, "jokes");
         return std::vector<TPart>{Part(SET_COMMENT_SET).Link(jokes), Part(SET_COMMENT_SET)};
     },
     [](TWorld& w) { EXPECT_EQ(Name(w.hero->GetLink(Fld::CharacterCurrentCommentSet)), "jokes"); }},
    {"SetCharacterSpeedWritesTheCurrentOutfit", eNormal,
     [](TWorld&) { return std::vector<TPart>{Part(SET_CHARACTER_SPEED).Int(250)}; },
     [](TWorld& w) {
         // The speed is stored in the outfit, not in the character, so it belongs to the outfit
         // worn when the part runs.
         EXPECT_EQ(w.hero->GetLink(Fld::CharacterCurrentOutfit).GetInt(Fld::OutfitCharacterSpeed), 250);
     }},
    {"SetWalkingSoundReachesTheCharacter", eNormal,
     [](TWorld&) { return std::vector<TPart>{Part(SET_WALKING_SOUND).Path("steps.ogg")}; },
     [](TWorld& w) {
         EXPECT_EQ(w.hero->GetPath(Fld::CharacterWalkingSound).GetFullName(), "steps.ogg");
         // Read through the running character as well as from the record, because the new sound
         // has to arrive in both.
         EXPECT_EQ(w.hero->GetWalkingSound().GetFullName(), "steps.ogg");
     }},
    {"SetCharacterFontOfAnotherCharacter", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(SET_CHARACTER_FONT).Link(w.font).AltLink(*w.villain)}; },
     [](TWorld& w) { EXPECT_TRUE(w.villain->GetLink(Fld::CharacterFont) == w.font); }},
    {"SetCharacterActiveOneMakesInactive", eNormal,
     [](TWorld&) { return std::vector<TPart>{Part(SET_CHARACTER_ACTIVE).Int(1)}; },
     [](TWorld& w) {
         // The value is the reverse of what the command's name suggests: 1 makes the character
         // inactive and the next row's 2 makes it active.
         EXPECT_FALSE(w.hero->GetBool(Fld::CharacterActive));
     }},
    {"SetCharacterActiveOtherMakesActive", eNormal,
     [](TWorld&) { return std::vector<TPart>{Part(SET_CHARACTER_ACTIVE).Int(1), Part(SET_CHARACTER_ACTIVE).Int(2)}; },
     [](TWorld& w) { EXPECT_TRUE(w.hero->GetBool(Fld::CharacterActive)); }},
    {"SetAnimationIndex", eNormal, [](TWorld&) { return std::vector<TPart>{Part(SET_ANIMATION_INDEX).Int(3)}; },
     [](TWorld& w) { EXPECT_EQ(w.hero->GetInt(Fld::CharacterAnimIndex), 3); }},
    {"FadeCharacterWithoutValueFadesToTheInt", eNormal,
     [](TWorld&) { return std::vector<TPart>{Part(FADE_CHARACTER).Int(0).AltInt(500)}; },
     [](TWorld& w) {
         // Int is the visibility to reach and AltInt the time for it.
         EXPECT_EQ(w.hero->GetInt(Fld::CharacterTimeToDestVisibility), 500);
         EXPECT_EQ(w.hero->GetInt(Fld::CharacterDestVisibility), 0);
         // The fade advances as the character is drawn.
         w.game.clock.Advance(250);
         // After 250 of 500 half the fade from full visibility to 0 is done, which gives an alpha
         // of 0.5. Advancing the clock without drawing would not move it.
         w.hero->Draw();
         EXPECT_FLOAT_EQ(w.hero->GetAlpha(), 0.5f);
         w.game.clock.Advance(250);
         w.hero->Draw();
         // Compared exactly, since at the end of its time the fade must land on the target itself
         // and not just near it.
         EXPECT_EQ(w.hero->GetAlpha(), 0.0f);
         EXPECT_EQ(w.hero->GetInt(Fld::CharacterVisibility), 0);
     }},
    {"FadeCharacterToAValue", eNormal,
     [](TWorld& w) {
         // The value record holds 40 and Int holds 0; when a value is linked, it wins over Int.
         return std::vector<TPart>{
             Part(FADE_CHARACTER).Link(*w.villain).Int(0).AltLink(w.build.Value("half", 40)).AltInt(0)};
     },
     [](TWorld& w) { EXPECT_EQ(w.villain->GetInt(Fld::CharacterDestVisibility), 40); }},
    {"PreloadUnloadCharacterOnTheCurrentSceneIsTracedAndDoesNothing", eTraced,
     [](TWorld& w) { return std::vector<TPart>{Part(PRELOAD_UNLOAD_CHARACTER).Link(*w.hero).Int(1)}; },
     [](TWorld& w) {
         // The complete text is compared here, with both ids taken from the running game. It is
         // logged as a message, not a warning, and only while actions are traced.
         EXPECT_TRUE(w.game.log.Has(
             eLogMessage, wxString::Format("'Preload/Unload character' action part of action 'act' (data id: %d) was "
                                           "not executed because character 'hero' (id: %d) is on current scene.",
                                           w.action->GetDataObject().GetId().GetObjectId(),
                                           w.hero->GetId().GetObjectId())));
         // Its shown animation was not unloaded.
         EXPECT_FALSE(w.hero->GetCharacterAnimation().IsEmpty());
         EXPECT_TRUE(w.WentOn());
     }},
    {"PreloadUnloadCharacterOnTheCurrentSceneUntracedIsSilent", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(PRELOAD_UNLOAD_CHARACTER).Link(*w.hero).Int(0)}; },
     [](TWorld& w) {
         // The same refusal with tracing off: the part still does nothing and goes on, but leaves
         // no message behind.
         EXPECT_EQ(w.game.log.Count(eLogMessage, "'Preload/Unload character'"), 0);
         EXPECT_TRUE(w.WentOn());
     }},
    {"PreloadCharacterElsewherePreloadsItsOutfit", eTraced,
     [](TWorld& w) { return std::vector<TPart>{Part(PRELOAD_UNLOAD_CHARACTER).Link(*w.villain).Int(0)}; },
     [](TWorld& w) {
         // The total over the walking, standing and talking animations of the villain's outfit.
         EXPECT_EQ(TWorld::Preloaded(*w.villain), 12);
         // Tracing is on here too, so the missing message shows that it belongs to the refused
         // case and not to each use of the command.
         EXPECT_EQ(w.game.log.Count(eLogMessage, "'Preload/Unload character'"), 0);
         EXPECT_TRUE(w.WentOn());
     }},
    {"UnloadCharacterElsewhereUnloadsItsOutfit", eNormal,
     [](TWorld& w) {
         // Preloading first makes the expected 0 meaningful, as nothing is preloaded at the start
         // anyway.
         return std::vector<TPart>{Part(PRELOAD_UNLOAD_CHARACTER).Link(*w.villain).Int(0),
                                   Part(PRELOAD_UNLOAD_CHARACTER).Link(*w.villain).Int(1)};
     },
     [](TWorld& w) { EXPECT_EQ(TWorld::Preloaded(*w.villain), 0); }},
    {"PreloadCharacterSkippedPreloadsNothing", eSkip,
     [](TWorld& w) { return std::vector<TPart>{Part(PRELOAD_UNLOAD_CHARACTER).Link(*w.villain).Int(0)}; },
     [](TWorld& w) { EXPECT_EQ(TWorld::Preloaded(*w.villain), 0); }},

    // --- scene display and scrolling ---
    {"ScrollToObjectCentresTheObjectInTheVisibleArea", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(SCROLL_TO_OBJECT).Link(w.chest)}; },
     [](TWorld& w) {
         // The visible area is 641 by 481, and half of that in whole numbers is 320 by 240. The
         // chest at (500,300) is centred with the corner at (500 - 320, 300 - 240) = (180,60).
         EXPECT_EQ(w.Game().GetPoint(Fld::GameScrollToPoint), wxPoint(180, 60));
         EXPECT_TRUE(w.Game().GetBool(Fld::GameScrollTo));
     },
     [](TWorld& w) { w.Scene().SetVisibleSize(641, 481); }},
    {"ScrollToObjectOfNoObjectIsRefusedWithAWarning", eNormal,
     [](TWorld&) { return std::vector<TPart>{Part(SCROLL_TO_OBJECT)}; },
     [](TWorld& w) {
         // The flag is what asks for a scroll, so a refused part must leave it unset.
         EXPECT_FALSE(w.Game().GetBool(Fld::GameScrollTo));
         EXPECT_TRUE(w.game.log.Has(eLogWarning, "'Scroll to object' action part of action 'act' (data id: "));
     }},
    {"ScrollToPositionAlsoToTheSamePointAgain", eNormal,
     [](TWorld&) { return std::vector<TPart>{Part(SCROLL_TO_POSITION).Int(70).AltInt(20)}; },
     [](TWorld& w) {
         EXPECT_EQ(w.Game().GetPoint(Fld::GameScrollToPoint), wxPoint(70, 20));
         // The before function has already stored (70,20), so the point does not change. The
         // scroll must be requested all the same, for the view may have moved away since.
         EXPECT_TRUE(w.Game().GetBool(Fld::GameScrollTo));
     },
     [](TWorld& w) { w.Game().SetValue(Fld::GameScrollToPoint, wxPoint(70, 20), eSendEventNever); }},
    {"ScrollWithCharacterZeroCentres", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(SCROLL_WITH_CHARACTER).Link(*w.villain).Int(0)}; },
     [](TWorld& w) {
         EXPECT_TRUE(w.Game().GetBool(Fld::GameScrollCenterCharacter));
         EXPECT_TRUE(w.Game().GetLink(Fld::GameScrollCharacter) == *w.villain);
         // The control must resolve the link in the game record to the running character.
         EXPECT_EQ(w.game.Control().GetScrollCharacter(), w.villain);
     }},
    {"ScrollWithCharacterOtherDoesNotCentre", eNormal,
     [](TWorld&) { return std::vector<TPart>{Part(SCROLL_WITH_CHARACTER).Int(1)}; },
     [](TWorld& w) {
         // Set to true beforehand, so false can only come from the part. Without a link the
         // current character is taken.
         EXPECT_FALSE(w.Game().GetBool(Fld::GameScrollCenterCharacter));
         EXPECT_TRUE(w.Game().GetLink(Fld::GameScrollCharacter) == *w.hero);
     },
     [](TWorld& w) { w.Game().SetValue(Fld::GameScrollCenterCharacter, true, eSendEventNever); }},
    {"ScrollAreaXFrom100To399Is300Wide", eNormal,
     [](TWorld&) { return std::vector<TPart>{Part(SET_SCROLL_AREA_X).Int(100).AltInt(399)}; },
     [](TWorld& w) { EXPECT_EQ(w.first.GetRect(Fld::SceneScrollableArea), wxRect(100, 6, 300, 8)); },
     [](TWorld& w) { w.first.SetValue(Fld::SceneScrollableArea, wxRect(5, 6, 7, 8), eSendEventNever); }},
    {"ScrollAreaXFrom399To100IsTheSameRange", eNormal,
     [](TWorld&) { return std::vector<TPart>{Part(SET_SCROLL_AREA_X).Int(399).AltInt(100)}; },
     [](TWorld& w) { EXPECT_EQ(w.first.GetRect(Fld::SceneScrollableArea), wxRect(100, 6, 300, 8)); },
     [](TWorld& w) { w.first.SetValue(Fld::SceneScrollableArea, wxRect(5, 6, 7, 8), eSendEventNever); }},
    {"ScrollAreaYOfAnotherSceneFrom399To100", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(SET_SCROLL_AREA_Y).Link(w.second).Int(399).AltInt(100)}; },
     [](TWorld& w) { EXPECT_EQ(w.second.GetRect(Fld::SceneScrollableArea), wxRect(5, 100, 7, 300)); },
     [](TWorld& w) { w.second.SetValue(Fld::SceneScrollableArea, wxRect(5, 6, 7, 8), eSendEventNever); }},
    {"ScrollAreaOfTheWholeIntRangeSaturates", eNormal,
     [](TWorld& w) { return std::vector<TPart>{Part(SET_SCROLL_AREA_Y).Link(w.second).Int(INT_MAX).AltInt(INT_MIN)}; },
     [](TWorld& w) { EXPECT_EQ(w.second.GetRect(Fld::SceneScrollableArea), wxRect(5, INT_MIN, 7, INT_MAX)); },
     [](TWorld& w) { w.second.SetValue(Fld::SceneScrollableArea, wxRect(5, 6, 7, 8), eSendEventNever); }},
    {"KeepSpritesKeepsTheObjectsOneChangeLongerThanAsked", eNormal,
     [](TWorld&) { return std::vector<TPart>{Part(KEEP_SPRITES).Int(1).AltInt(2)}; },
     [](TWorld& w) {
         // The chest is the one object on the first scene. The assertion also protects the access
         // to element 0 below.
         ASSERT_EQ(w.Scene().GetSceneObjects().size(), 1u);
         // Asked for 2, the object gets 2 + 1 = 3.
         EXPECT_EQ(w.Scene().GetSceneObjects()[0]->GetLifetime(), 3);
         EXPECT_EQ(w.Scene().GetStoredObjects().size(), 1u);
         // Int(1) is for objects only, so the hero's lifetime is untouched.
         EXPECT_EQ(w.hero->GetLifetime(), 0);
     }},
    {"KeepSpritesOfTheLargestCountSaturates", eNormal,
     [](TWorld&) { return std::vector<TPart>{Part(KEEP_SPRITES).Int(2).AltInt(INT_MAX)}; },
     [](TWorld& w) {
         // Adding one to INT_MAX would overflow, so the count stays at the maximum. With Int(2) it
         // is the character that is kept, and no object is stored.
         EXPECT_EQ(w.hero->GetLifetime(), INT_MAX);
         EXPECT_TRUE(w.Scene().GetStoredObjects().empty());
     }},
    {"SetWaySystemBecomesItsScenesCurrentOne", eNormal,
     [](TWorld& w) {
         // The way system lies on the second scene while the first one is shown. The part names no
         // scene, so it has to be found from the way system.
         TQuorvellanObject ways = w.Record(w.second, eWaySystems, Fld::SceneWaySystems, "upstairs");
         return std::vector<TPart>{Part(SET_WAY_SYSTEM).Link(ways)};
     },
     [](TWorld& w) { EXPECT_EQ(Name(w.second.GetLink(Fld::SceneCurrentWaySystem)), "upstairs"); }},
    {"SetFadeEffect", eNormal, [](TWorld&) { return std::vector<TPart>{Part(SET_FADE_EFFECT).Int(2).AltInt(800)}; },
     [](TWorld& w) {
         EXPECT_EQ(w.Game().GetInt(Fld::GameFadeEffect), 2);
         EXPECT_EQ(w.Game().GetInt(Fld::GameFadeDelay), 800);
     }},
    {"FadeObjectToTheIntOrAValue", eNormal,
     [](TWorld& w) {
         // The first part takes its target from Int and its time from AltInt; in the second the
         // linked value of 70 wins over the 30 in Int.
         return std::vector<TPart>{Part(FADE_OBJECT).Link(w.chest).Int(30).AltInt(400),
                                   Part(FADE_OBJECT).Link(w.door).Int(30).AltLink(w.build.Value("v", 70))};
     },
     [](TWorld& w) {
         EXPECT_EQ(w.chest.GetInt(Fld::ObjectTimeToDestVisibility), 400);
         EXPECT_EQ(w.chest.GetInt(Fld::ObjectDestVisibility), 30);
         EXPECT_EQ(w.door.GetInt(Fld::ObjectDestVisibility), 70);
     }},
    {"SetLightmapAndBrightnessOfTheRunningSceneOrAnother", eNormal,
     [](TWorld& w) {
         // Parts without a link act on the running scene; the last one names the second scene and
         // must not touch the first one's 55.
         return std::vector<TPart>{Part(SET_LIGHTMAP).Path("dusk.png"), Part(SET_BRIGHTNESS).Int(55),
                                   Part(SET_BRIGHTNESS).Link(w.second).Int(20)};
     },
     [](TWorld& w) {
         EXPECT_EQ(w.first.GetPath(Fld::SceneLightMap).GetFullName(), "dusk.png");
         EXPECT_EQ(w.first.GetInt(Fld::SceneBrightness), 55);
         // The record holds percent and the running scene a fraction: 55 becomes 0.55.
         EXPECT_FLOAT_EQ(w.Scene().GetBrightness(), 0.55f);
         EXPECT_EQ(w.second.GetInt(Fld::SceneBrightness), 20);
     }},
    {"ShowSnoopAnimationsZeroShowsOtherHides", eNormal,
     [](TWorld&) {
         // Shows and then hides within one pass, so the final state has to be that of the second
         // part.
         return std::vector<TPart>{Part(SHOW_SNOOP_ANIMATIONS).Int(0).AltInt(0),
                                   Part(SHOW_SNOOP_ANIMATIONS).Int(1).AltInt(200)};
     },
     [](TWorld& w) { EXPECT_EQ(w.Scene().GetSnoopState(), 3); }},
    {"ShowSnoopAnimationsSkippedShowsNothing", eSkip,
     [](TWorld&) { return std::vector<TPart>{Part(SHOW_SNOOP_ANIMATIONS).Int(0).AltInt(100)}; },
     [](TWorld& w) { EXPECT_EQ(w.Scene().GetSnoopState(), 0); }},
};

void PrintTo(const TRow& row, std::ostream* out)
{
    *out << row.name;
}

// Turns a row's name into one that googletest accepts as part of a test name. Two names that
// differ only in replaced characters would collide.
std::string RowName(const ::testing::TestParamInfo<TRow>& info)
{
    std::string name;
    // Characters other than letters and digits become underscores, so "a-b" would give "a_b". The
    // cast is needed because isalnum is undefined for negative char values.
    for (const char* c = info.param.name; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

// Runs one row: before, then parts, then the action with one frame or a skip, then check. The
// order matters, since the parts may rely on the state from before and the check on the running
// action.
TEST_P(ActionCommandsScene, Row)
{
    const TRow& row = GetParam();
    TWorld& w = world;
    if (row.before)
        row.before(w);
    // A failed ASSERT inside the before function only returns from that function, so without this
    // the row would run on in the wrong state.
    if (::testing::Test::HasFatalFailure())
        return;
    std::vector<TPart> parts = row.parts(w);
    switch (row.mode)
    {
    case eNormal:
    case eTraced:
    case eFading:
        // Appended after the row's parts, so the mark is reached only if none of them waits or
        // stops the pass.
        for (const TPart& part : Mark(w))
            parts.push_back(part);
        // Has to be set before the frame, because the parts run and log their messages in it.
        if (row.mode != eNormal)
            g_traceFlags = eTraceActions;
        if (row.mode == eFading)
            w.Scene().SetFadingToNewScene(true);
        // Drops what the set-up logged, so the checks for messages, and above all those for a
        // count of 0, see only what the action itself causes.
        w.game.log.Clear();
        w.action = TGAction::AddRunningAction(build.Action("act", parts));
        // One frame suffices for parts that do not wait: they run one after the other in the same
        // pass, up to the pause at the end.
        w.game.Frame();
        // Ends the fading before the check, which may run further frames; in the other modes the
        // flag is already false.
        w.Scene().SetFadingToNewScene(false);
        break;
    case eSkip:
    {
        // The cutscene waits in its pause when it is skipped.
        parts.insert(parts.begin(), {Part(CUTSCENE).Int(0), Part(PAUSE).Int(10).AltInt(1)});
        // Closes the cutscene behind the row's parts. With one such part the indices are 0 for the
        // start, 1 for the pause, 2 for the row, 3 for the end and 4 for the mark.
        parts.push_back(Part(CUTSCENE).Int(1));
        for (const TPart& part : Mark(w))
            parts.push_back(part);
        w.action = TGAction::AddRunningAction(build.Action("act", parts));
        w.game.Frame();
        // Proves that the action is still in the pause at index 1, so none of the row's parts has
        // run normally before the skip.
        ASSERT_EQ(w.PartIndex(), 1);
        w.game.log.Clear();
        // Carries out the rest of the cutscene within this call; the check follows without another
        // frame.
        TGAction::SkipCutscene();
        // The skip stops behind the cutscene's end part, so the mark must not have run yet. Skip
        // rows therefore cannot use WentOn() as proof in their check.
        EXPECT_FALSE(w.WentOn());
        break;
    }
    }
    row.check(w);
}

// Copies the rows, so the table has to be initialised first; being defined above in the same file
// ensures that.
INSTANTIATE_TEST_SUITE_P(Commands, ActionCommandsScene, ::testing::ValuesIn(kRows), RowName);

} // namespace
