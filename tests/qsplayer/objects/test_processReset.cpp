// Every test starts from the process-wide state of a fresh process: the
// shared test main runs the reset of each library the program links before
// each test (support/processReset.h). The player's test program links them
// all; what a game changes while a test drives it (the speech language that
// a game record's field sets, the shell's globals, the renderer pointer, the
// schema's names, the handlers a script registers) is gone before the next
// test.
#include "support/processReset.h"

#include "baselib/xmlCommon.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "qscommon/objAccess.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/textGame.h"
#include "qsplayer/objects/traceFlags.h"
#include "qstables/actionPart.h"
#include "qstables/quorvellanGame.h"
#include "qstables/text.h"
#include "support/graphics/recordingRenderer.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
void ExpectFresh()
{
    EXPECT_EQ(TTText::languageId, -1);
    EXPECT_EQ(TTText::speechLanguageId, -1);
    EXPECT_EQ(g_traceFlags, 0);
    EXPECT_EQ(graphics, nullptr);
    EXPECT_EQ(renderSize, wxSize(640, 480));
    EXPECT_EQ(GameMinDownTime, 0);
    EXPECT_EQ(g_pGameControl, nullptr);
    EXPECT_EQ(TXMLNames::GetNr("GameHoldTime"), -1) << "the game schema's names are registered";
    EXPECT_FALSE(TXMLNames::IsScrambled());
    EXPECT_EQ(GetObjectAccessDatabase(), nullptr);
    EXPECT_EQ(TGraphicsInterface::redrawHook, nullptr);
    EXPECT_TRUE(TTActionPart::Strings.empty());
    EXPECT_TRUE(TGAnimation::EventHandlerAnimStarted.empty());
    EXPECT_TRUE(TGText::EventHandlerTextStopped.empty());
    EXPECT_TRUE(TGText::HookFunctionSetTextPosition.empty());
}
} // namespace

TEST(ProcessReset, ATestStartsFromAFreshProcesssStateWhateverTheOneBeforeLeft)
{
    ExpectFresh();
    // What a running game leaves behind.
    TRecordingRenderer renderer(640, 480);
    // A game database sets the game schema up, and its names stay; the
    // script commands reach it through the object access.
    auto game = std::make_unique<TQuorvellanGame>();
    ASSERT_GE(TXMLNames::GetNr("GameHoldTime"), 0);
    InitObjectAccess(game.get());
    // What a game's script registers.
    TGAnimation::RegisterEventHandlerAnimStarted("onStart");
    TGText::RegisterEventHandlerTextStopped("onStop");
    TGText::RegisterHookFunctionSetTextPosition("place");
    TTActionPart::SetString(static_cast<eCommand>(0), "nothing");
    TGraphicsInterface::redrawHook = [] {};
    TXMLNames::SetScrambled(true);
    TTText::languageId = 2;
    TTText::speechLanguageId = 3;
    g_traceFlags = 7;
    graphics = &renderer;
    renderSize = wxSize(1024, 768);
    GameMinDownTime = 250;
    // The database goes; the object access still points at it.
    game.reset();
    testsupport::ResetProcessState();
    ExpectFresh();
}
