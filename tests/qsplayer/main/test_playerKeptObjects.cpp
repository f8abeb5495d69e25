// Kept objects end to end: the real player on a variant of the demo written
// at test time, in which the lantern has a second animation (a glow) and the
// "k" key shows it, keeps the scene's objects for the next scene change and
// goes down to the cellar, the usual way into a menu scene. A bookmark saved
// before that is loaded in the cellar: the kept lantern goes with the load
// while its glow still runs, and the game stands where it was saved.
#include "demoVariant.h"
#include "playerRun.h"

#include "datastruct/datagrp.h"
#include "datastruct/tableids.h"
#include "qstables/actionCommand.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace playertest;

// A part of `action` with its command, numbers and link, at place `order`.
TQuorvellanObject AddPart(TQuorvellanGame& db, const TQuorvellanObject& action, int order, int command, int number,
                          int altNumber, const TQuorvellanObject& link)
{
    TQuorvellanObject part = db.CreateObject(eActionParts, action, Fld::ActionActionParts);
    part.SetOrder(order);
    part.SetValue(Fld::ActionPartCommand, command, eSendEventNever);
    part.SetValue(Fld::ActionPartInt, number, eSendEventNever);
    part.SetValue(Fld::ActionPartAltInt, altNumber, eSendEventNever);
    part.SetLink(Fld::ActionPartLink, link, false);
    return part;
}

// The demo's project text with the lantern's glow and the "k" key's action,
// without the opening cut-scene; empty when the demo cannot be changed so.
std::string ProjectWithTheGlow(const TempDir& dir)
{
    return EditedDemoProject(dir, [](TQuorvellanGame& db) {
        TQuorvellanObject lantern = Named(db, eObjects, "Lantern");
        const TQuorvellanObject flicker = Named(db, eAnimations, "Lantern flicker");
        const TQuorvellanObject stairs = Named(db, eObjects, "Cellar stairs");
        if (lantern.IsEmpty() || flicker.IsEmpty() || stairs.IsEmpty())
            return false;
        // Not the lantern's ObjectAnimation: one of its other animations.
        TQuorvellanObject glow = db.CreateObject(eAnimations, lantern, Fld::ObjectAnimations);
        glow.SetName(TCharHolder("Lantern glow"));
        std::vector<TSprite> frames;
        flicker.GetSprites(Fld::AnimationSprites, frames);
        glow.SetValue(Fld::AnimationSprites, frames, eSendEventNever);
        glow.SetValue(Fld::AnimationNumberOfLoops, 0, eSendEventNever);
        glow.SetValue(Fld::AnimationPause, 300, eSendEventNever);

        TQuorvellanObject key = db.CreateObject(eActions, db.GetGame(), Fld::GameActions);
        key.SetName(TCharHolder("Key k: glow, keep the objects, down to the cellar"));
        key.SetValue(Fld::ActionExecutionType, static_cast<int>('k'), eSendEventNever);
        AddPart(db, key, 0, SHOW_HIDE_ANIMATION, 0, 0, glow);
        // Objects (kind 1) kept for one scene change more than the next.
        AddPart(db, key, 1, KEEP_SPRITES, 1, 1, TQuorvellanObject());
        AddPart(db, key, 2, CHANGE_SCENE, 1, 270, stairs);
        return true;
    });
}

TEST(PlayerKeptObjects, ALoadAfterKeepingAnObjectThatShowsAnAnimationRestoresTheSavedGame)
{
    TempDir dir("qvplayerkept");
    const std::string project = ProjectWithTheGlow(dir);
    ASSERT_FALSE(project.empty());
    ASSERT_TRUE(PackVariant(dir, project));
    // The fixed frame clock: the same frames play the same game however
    // fast the machine draws them.
    const TRunResult run = RunScripted(dir, dir.Path("packed/game.qor"), 230,
                                       "20 save 1\n"
                                       "30 key k\n"
                                       "200 dump cellar\n"
                                       "210 load 1\n"
                                       "220 dump loaded\n"
                                       "230 dump later\n",
                                       {}, {"QV_TEST_FRAME_MS=20"});
    ASSERT_EQ(run.exit, 0) << run.err;
    ExpectPrintedOnce(run.out, "save 1: ok\n");
    ExpectPrintedOnce(run.out, "load 1: ok\n");
    // Down in the cellar with the lantern kept, then back in the lantern room
    // where the bookmark was saved, the lamplighter on the doormat.
    EXPECT_EQ(DumpedField(ReadText(Shot(dir, "cellar.txt")), "Game 1", "GameCurrentScene"), "(4,1)");
    for (const char* dump : {"loaded", "later"})
    {
        SCOPED_TRACE(dump);
        EXPECT_EQ(DumpedField(ReadText(Shot(dir, std::string(dump) + ".txt")), "Game 1", "GameCurrentScene"),
                  "(4,0)");
        const TDumpedHero hero = ReadDumpedHero(Shot(dir, std::string(dump) + ".txt"));
        EXPECT_EQ(hero.x, 320);
        EXPECT_EQ(hero.y, 338);
    }
}

} // namespace
