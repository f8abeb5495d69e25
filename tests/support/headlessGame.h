// A headless game for the tests of game logic: the shell's game control
// (THGameControl) without window, GL context or sound device.
//
// While it lives: the test clock drives every timer (the game control's stop
// stopwatch is restarted on it), the recording null renderer is `graphics`,
// the game control's sound manager is the recording fake, the Lua state runs
// over the game database, and a log capture collects every record. The game
// database is fresh (schema reset); the trace flags are off. Frame() runs
// one game update, as the frame loop does between input and drawing.
//
// One headless game at a time (it publishes g_pGameControl); it deletes the
// game control first, then closes Lua and deletes the database, as the
// shell does at exit.
#pragma once

#include "baselib/clock.h"
#include "baselib/log.h"
#include "graphicslib/graphicsGlobals.h"
#include "mmedialib/fakeSoundInterface.h"
#include "qscommon/scripting/qorLua.h"
#include "qsplayer/control/gameControlEvth.h"
#include "qsplayer/main/mainSDL.h"
#include "datastruct/xmlwriter.h"
#include "qsplayer/objects/traceFlags.h"
#include "qstables/quorvellanGame.h"
#include "qstables/text.h"
#include "support/graphics/recordingRenderer.h"

#include <lua.hpp>

#include <fstream>
#include <memory>
#include <string>
#include <string>

namespace headless
{

class THeadlessGame
{
public:
    explicit THeadlessGame(bool withLua = true) : m_renderer(std::make_unique<TRecordingRenderer>(640, 480))
    {
        TQuorvellanGame::ResetForTests();
        TTText::languageId = -1;
        g_traceFlags = 0;
        graphics = m_renderer.get();
        m_control = new THGameControl();
        sound = new TFakeSoundInterface();
        m_control->SetSoundManager(sound);
        TGameControl::s_stopTime.SetTime();
        if (withLua)
            InitLua(m_control->GetQuorvellan(), wxString());
    }
    ~THeadlessGame()
    {
        TQuorvellanGame* database = m_control->GetQuorvellan();
        delete m_control;
        CloseLua();
        delete database;
        graphics = nullptr;
        g_traceFlags = 0;
        TTText::languageId = -1;
        TQuorvellanGame::ResetForTests();
    }
    THeadlessGame(const THeadlessGame&) = delete;
    THeadlessGame& operator=(const THeadlessGame&) = delete;

    THGameControl& Control() { return *m_control; }
    // Makes a loaded character the current one, as the change of character
    // does, without its other effects.
    void SetCurrentCharacter(TGCharacter* character) { TCurrentCharacterAccess::Set(*m_control, character); }
    TQuorvellanGame& Database() { return *m_control->GetQuorvellan(); }
    TQuorvellanObject Game() { return Database().GetGame(); }
    // Writes the game state as a savegame does (the running lists are
    // prepared by the caller) into the file at `path`.
    bool WriteState(const std::string& path)
    {
        TXMLStringWriter writer;
        if (!Database().SaveSaveGame(writer))
            return false;
        const TMemoryBuffer& buffer = writer.GetBuffer();
        return static_cast<bool>(std::ofstream(path, std::ios::binary).write(buffer.GetData(), buffer.GetLen()));
    }
    TRecordingRenderer& Renderer() { return *m_renderer; }

    // One game update.
    void Frame() { m_control->Update(); }
    // `count` frames, the clock advancing `msBefore` before each.
    void Frames(int count, int64_t msBefore = 0)
    {
        for (int i = 0; i < count; ++i)
        {
            clock.Advance(msBefore);
            Frame();
        }
    }

    // Lua: runs a chunk (failures are logged), reads a global as text
    // ("nil" for nil, numbers in Lua's form).
    void RunLua(const std::string& chunk) { LuaDoString(chunk.c_str()); }
    std::string LuaGlobal(const char* name)
    {
        if (!L)
            return "no Lua";
        lua_getglobal(L, name);
        std::string text = lua_isnil(L, -1) ? "nil" : lua_isboolean(L, -1) ? (lua_toboolean(L, -1) ? "true" : "false")
                           : lua_isstring(L, -1)                           ? lua_tostring(L, -1)
                                                                           : luaL_typename(L, -1);
        lua_pop(L, 1);
        return text;
    }

    // Made first and gone last: every timer reads it.
    TTestClock clock;
    TLogCapture log;
    // Owned by the game control.
    TFakeSoundInterface* sound = nullptr;

private:
    struct TCurrentCharacterAccess : THGameControl
    {
        static void Set(TGameControl& control, TGCharacter* character)
        {
            control.*(&TCurrentCharacterAccess::m_pCurrentCharacter) = character;
        }
    };

    std::unique_ptr<TRecordingRenderer> m_renderer;
    THGameControl* m_control = nullptr;
};

} // namespace headless
