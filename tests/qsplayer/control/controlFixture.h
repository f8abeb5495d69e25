// The master control's test fixture: a subclass whose pure operations
// record themselves, a main control, interfaces and a cursor that record
// their draws in the same list, the recording sound interface and the
// recording renderer installed as `graphics`, and a game database for the
// game-record fields the master control reads.
#pragma once

#include "baselib/clock.h"
#include "baselib/file_test_support.h"
#include "mmedialib/fakeSoundInterface.h"
#include "pictureWriters.h"
#include "qsplayer/control/cursorControl.h"
#include "qsplayer/control/masterControl.h"
#include "qsplayer/objects/interfaceGame.h"
#include "support/graphics/recordingRenderer.h"

#include "graphicslib/graphicsGlobals.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"
#include "datastruct/datagrp.h"
#include "datastruct/tableids.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace controltest
{
using Log = std::vector<std::string>;

inline std::string Str(const wxPoint& p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

// A paint area that records its draws as `name`.
template <class Base>
class TRecording : public Base
{
public:
    TRecording(Log& log, std::string name) : m_log(log), m_name(std::move(name)) {}
    void Draw() override { m_log.push_back(m_name); }

private:
    Log& m_log;
    std::string m_name;
};

class TTestMasterControl : public TMasterControl
{
public:
    explicit TTestMasterControl(Log& log) : m_log(log)
    {
        sound = new TFakeSoundInterface();
        ReplaceSoundManager(sound);
        cursor = new TRecording<TCursorControl>(log, "cursor");
        ReplaceCursorControl(cursor);
        SetScriptCalls(
            [this](const wxString& handler, TMessageEnum message, const wxPoint& point) {
                m_log.push_back("lua:" + handler.utf8_string() + ":" + std::to_string(message) + Str(point));
            },
            [this](const wxString& hook, const wxPoint& point) {
                m_log.push_back("hook:" + hook.utf8_string() + Str(point));
                return hookText;
            });
    }

    void Update() override { m_log.push_back("update"); }
    bool DisplayDialog() override
    {
        m_log.push_back("dialog");
        return dialogShown;
    }
    bool DisplayTexts() override
    {
        m_log.push_back("texts");
        return textShown;
    }
    void DisplayConsole() override { m_log.push_back("console"); }
    void HandleMouseDown(const wxPoint& p, TMouseButton b) override
    {
        m_log.push_back("down:" + std::to_string(b) + Str(p));
    }
    void HandleMouseMove(const wxPoint& p) override { m_log.push_back("move" + Str(p)); }
    void HandleMouseUp(const wxPoint& p, TMouseButton b) override
    {
        m_log.push_back("up:" + std::to_string(b) + Str(p));
    }
    void HandleMouseHolding(const wxPoint& p) override { m_log.push_back("holding" + Str(p)); }
    void HandleKeyHit(wxString, int, unsigned short) override {}

    using TMasterControl::ReplaceFontManager;

    TFakeSoundInterface* sound = nullptr;
    TRecording<TCursorControl>* cursor = nullptr;
    bool dialogShown = false;
    bool textShown = false;
    wxString hookText;

private:
    Log& m_log;
};

// The recording renderer as `graphics`, a fresh game database and the test
// clock (made before anything that starts a timer).
class ControlTest : public ::testing::Test
{
protected:
    // A PNG of `width` x `height` in the test's folder.
    wxFileName WritePng(const std::string& name, int width, int height)
    {
        EXPECT_TRUE(picturedata::WriteBytes(dir.Path(name), picturedata::EncodePngRgba(
                                                                 width, height, picturedata::TestPattern(width, height))));
        return dir.Name(name);
    }
    // A scene record made the game's current scene.
    TQuorvellanObject SetCurrentScene(bool isMenu)
    {
        TQuorvellanObject scene = database->CreateObject(eScenes, Game(), Fld::GameSceneLinks);
        scene.SetValue(Fld::SceneIsMenu, isMenu, eSendEventNever);
        Game().SetLink(Fld::GameCurrentScene, scene, false);
        return scene;
    }
    std::vector<TRenderCall::TKind> Kinds() const
    {
        std::vector<TRenderCall::TKind> kinds;
        for (const TRenderCall& call : renderer->Calls())
            kinds.push_back(call.kind);
        return kinds;
    }

    void SetUp() override
    {
        TQuorvellanGame::ResetForTests();
        database = std::make_unique<TQuorvellanGame>();
        renderer = std::make_unique<TRecordingRenderer>(640, 480);
        graphics = renderer.get();
    }
    void TearDown() override
    {
        graphics = nullptr;
        renderer.reset();
        database.reset();
        TQuorvellanGame::ResetForTests();
    }

    TQuorvellanObject Game() { return database->GetGame(); }

    TTestClock clock;
    filetest::TempDir dir{"qvcontrol"};
    std::unique_ptr<TQuorvellanGame> database;
    std::unique_ptr<TRecordingRenderer> renderer;
    Log log;
};
} // namespace controltest
