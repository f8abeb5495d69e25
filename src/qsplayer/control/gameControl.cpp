/*
 * Takes a game from a path on disk to a built, running game, finds its run-time objects by record,
 * and tears it down again. PreLoad turns the given path into the database path and key that
 * LoadAndInitGame then reads with. Init builds the characters first and the interfaces after them,
 * since the active interfaces and the active command are taken from the current character. The
 * character pointers held here are mirrored by links in the game record, so both must be changed
 * together.
 */
#include "qsplayer/control/gameControl.h"

#include "baselib/charholder.h"
#include "baselib/composedfileManager.h"
#include "baselib/diagnostic.h"
#include "baselib/file.h"
#include "baselib/keys.h"
#include "baselib/log.h"
#include "datastruct/table.h"
#include "datastruct/tableids.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "modellib/modelContainer.h"
#include "mmedialib/soundInterface.h"
#include "qscommon/fontManager.h"
#include "qscommon/scripting/qorLua.h"
#include "qsplayer/control/cursorControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/main/platformPaths.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/characterEvth.h"
#include "qsplayer/objects/interfaceEvth.h"
#include "qsplayer/objects/savegameManaged.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"
#include "qstables/text.h"

#include <unistd.h>

#include <algorithm>

TTimer TGameControl::s_stopTime;

void FillLoadingScreen(SLoadingScreen& screen, const TQuorvellanObject& loading)
{
    if (loading.IsEmpty())
    {
        // Assigning a fresh record keeps nothing of an earlier loading screen.
        screen = SLoadingScreen();
        return;
    }
    screen.statusBar = loading.GetSprite(Fld::LoadingStatusSprite);
    // Read from the sprite assigned on the line before, so the two must keep this order.
    screen.barOffset = screen.statusBar.GetPosition();
    screen.background = loading.GetSprite(Fld::LoadingSprite);
    screen.grow = !loading.GetBool(Fld::LoadingStatusCover);
    screen.music = loading.GetPath(Fld::LoadingMusic);
}

TGameControl::TGameControl()
{
    m_lastMousePos = wxPoint(0, 0);
    SetDatabase(new TQuorvellanGame());
    m_pInterfacesUnderMouse = new std::list<TQuorvellanObject>();
    g_pGameControl = this;
    m_clearingAnimations = false;
    m_cacheSpriteCount = 0;
}

TGameControl::~TGameControl()
{
    // Set before anything is cleared, so IsClearingAnimations already answers true to code that
    // runs while the animations go.
    m_clearingAnimations = true;
    // Animations, actions and texts go first, while the characters and interfaces they may refer
    // to still exist.
    TGAnimation::ClearAnimations();
    modellib::ModelContainer::Destroy();
    TGAction::ClearActions();
    ClearTexts();
    for (TGCharacter* character : m_characters)
        delete character;
    m_characters.clear();
    // These point to characters deleted just above and own nothing themselves.
    m_pCurrentCharacter = nullptr;
    m_pItemsCharacter = nullptr;
    m_gameActions.clear();
    TComposedFileManager::CleanUp();
    delete m_pInterfacesUnderMouse;
    m_pInterfacesUnderMouse = nullptr;
    // The active list is only emptied; the interfaces are deleted through m_allInterfaces, which
    // keeps each from being deleted twice.
    m_activeInterfaces.clear();
    for (TGInterface* interface : m_allInterfaces)
        delete interface;
    m_allInterfaces.clear();
    TGScene::ClearActionAreas();
    // Another control may have published itself since; its pointer is then left alone.
    if (g_pGameControl == this)
        g_pGameControl = nullptr;
}

// --- drawing ---

void TGameControl::DisplayConsole()
{
    m_console.Draw();
}

// --- loading ---

bool TGameControl::PreLoad(wxString& gamePath, wxString& key, bool useLocalDir)
{
    m_gameFileFailure.clear();
    m_gamePath = wxFileName(gamePath);
    // An empty path is left out here, so it isn't turned into the resources folder itself; it is
    // refused just below.
    if (!gamePath.empty() && !m_gamePath.IsAbsolute())
    {
        const wxString resources = m_resourcesFolder.empty() ? TPlatformFolders::FromEnvironment().resources
                                                             : m_resourcesFolder;
        m_gamePath = wxFileName(AbsolutePath(gamePath, resources));
        QLOG_MESSAGE("m_gamePath: %s", m_gamePath.GetFullPath());
    }
    if (gamePath.empty())
        return false;
    key.clear();
    const wxString extension = m_gamePath.GetExt().Lower();
    // The extension is compared in lower case, so GAME.QPF counts too. The full path is handed
    // back because the working directory changes further down, and a relative path would then lead
    // elsewhere.
    if (extension == "qpf" || extension == "qpb")
        gamePath = m_gamePath.GetFullPath();
    // A game file that cannot be opened is named with the system's reason
    // (or what it is, when it is no regular file): the readers below would
    // only say that it could not be read.
    TOpenFailure failure;
    // Opened only to learn whether and why it fails; the descriptor is closed on each way out, and
    // the readers open the file themselves.
    const int probe = OpenRegularFile(m_gamePath.GetFullPath().utf8_string(), &failure);
    if (probe < 0 || !m_gamePath.IsOk() || m_gamePath.GetFullName().empty())
    {
        if (probe >= 0)
            close(probe);
        m_gameFileFailure = probe < 0 ? TextFromUtf8(failure.why) : wxString("it names no file");
        QLOG_ERROR("The game file %s cannot be opened: %s.",
                   QuotedValue(m_gamePath.GetFullPath(), kQuotedPathCharacters), m_gameFileFailure);
        return false;
    }
    close(probe);
    if (extension == "qor" || extension == "exe")
    {
        key = PlayerKeySettings().GetMainContainerKey();
        if (!TComposedFileManager::InitMainContainer(m_gamePath, key))
            return false;
        const long entries = TComposedFileManager::GetMainContainer().GetNumberOfEntries();
        wxFileName project(m_gamePath);
        // Names the container's last entry, counted from zero. With 12 entries, game.qor becomes
        // game.qor#q#-01#00011#; an empty container gives 00000 rather than a negative number. The
        // extension keeps its original case here.
        project.SetExt(wxString::Format("%s#q#-01#%05ld#", m_gamePath.GetExt(), entries > 0 ? entries - 1 : 0L));
        gamePath = project.GetFullPath();
    }

    if (!m_gamePath.FileExists())
        return false;
    // From here on relative file names resolve against the game's folder. It comes after the
    // checks above, so a missing file or an unreadable container leaves the working directory as
    // it was.
    wxSetWorkingDirectory(m_gamePath.GetPath());

    TQuorvellanGame* database = GetQuorvellan();
    // The first of two passes over the same database: it supplies the game and loading-screen
    // records early, and LoadAndInitGame continues from it with eLoadingTypeFromPreload.
    if (!database->Load(wxFileName(gamePath), key, eSaveGameDataOnly, eLoadingTypePreload, nullptr, nullptr,
                        nullptr))
        return false;

    SLoadingScreen screen;
    TQuorvellanObject game = database->GetGame();
    if (!game.IsEmpty())
    {
        // The local-folder choice is made before the savegame path is set. The path comes from the
        // company and game names, or from the game file when the game has no name.
        TMSavegame::SetUseLocalDir(useLocalDir);
        if (!game.GetStr(Fld::GameGameName).empty())
            TMSavegame::SetSaveGamePath(game.GetStr(Fld::GameCompanyName), game.GetStr(Fld::GameGameName));
        else
            TMSavegame::SetSaveGamePath(m_gamePath);
        // The first Loadings record decides. Without one, the handle stays empty and
        // FillLoadingScreen yields an empty screen.
        TTable* loadings = nullptr;
        TQuorvellanObject first;
        if (database->GetTable(eLoadings, &loadings) && loadings->GetCount() > 0)
            first = TQuorvellanObject(loadings->GetObjectAt(0));
        FillLoadingScreen(screen, first);
    }
    SetLoadingScreen(screen);

    // Needs the game record of the first pass for its counts and paths. It takes the
    // main-container key from the settings and not `key`, which is empty for a loose project file.
    TComposedFileManager::Init(
        m_gamePath, PlayerKeySettings().GetMainContainerKey(), game.GetInt(Fld::GameGameComposedFiles),
        game.GetPath(Fld::GameGameComposedFile), game.GetInt(Fld::GameSceneComposedFiles),
        game.GetPath(Fld::GameSceneComposedFile), game.GetInt(Fld::GameCharacterComposedFiles),
        game.GetPath(Fld::GameCharacterComposedFile), game.GetInt(Fld::GameInterfaceComposedFiles),
        game.GetPath(Fld::GameInterfaceComposedFile), game.GetInt(Fld::GameMovieComposedFiles),
        game.GetPath(Fld::GameMovieComposedFile));
    return true;
}

bool TGameControl::LoadAndInitGame(wxString& dataPath, const wxString& key, wxString language)
{
    TQuorvellanGame* database = GetQuorvellan();
    TQuorvellanObject game = database->GetGame();
    // Filters and textures are set up before the loading screen appears; without a renderer the
    // game still loads.
    if (graphics)
    {
        graphics->SetFilters(static_cast<TInterpolationEnum>(game.GetInt(Fld::GameMinificationFilter)),
                             static_cast<TInterpolationEnum>(game.GetInt(Fld::GameMagnificationFilter)));
        graphics->PreallocateTextures(game.GetInt(Fld::GamePreallocatedTextures));
    }

    // The window, this control and the loading control must share one resolution, and all have to
    // be sized before the loading screen is shown.
    const wxPoint resolution = GameWindowResolution(game);
    SetWindowSize(resolution.x, resolution.y);
    InitControl(resolution.x, resolution.y);
    if (m_pLoadingControl)
        m_pLoadingControl->InitControl(resolution.x, resolution.y);
    ShowLoadingScreen();

    // Memory taken by the load is booked under this name among the fixed-memory entries. The
    // region must be ended on both the failing and the successful path, or later memory would be
    // booked here too.
    TDiagnostic::BeginFixedRegion("Struktur");
    if (!database->LoadDataGame(wxFileName(dataPath), key, eLoadingTypeFromPreload, false, this, nullptr))
    {
        TDiagnostic::EndFixedRegion();
        QLOG_ERROR("Error loading game data from file %s",
                   QuotedValue(m_gamePath.GetFullPath(), kQuotedPathCharacters));
        return false;
    }
    TDiagnostic::EndFixedRegion();
    // Fetched again, so that the settings below come from the fully loaded record and not from the
    // first pass.
    game = database->GetGame();
    if (graphics)
        graphics->SetCacheSize(game.GetInt(Fld::GamePictureCacheSize));

    // The language: the one named (the standard language when none is
    // named), else the first of the game.
    if (language.empty())
        language = game.GetLink(Fld::GameStandardLanguage).GetName().c_str();
    TQList languages;
    database->GetList(eLanguages, languages, false);
    const TQuorvellanObject* chosen = nullptr;
    for (const TQuorvellanObject* candidate : languages)
    {
        // The comparison is exact, including upper and lower case.
        if (candidate->GetName() == language)
        {
            chosen = candidate;
            break;
        }
    }
    // A name that matches nothing falls back to the first language. A game without languages
    // leaves the text language unset here.
    if (!chosen && !languages.empty())
        chosen = languages.front();
    if (chosen)
        TTText::SetLanguage(*chosen);

    LoadCursors();
    // The record holds thousandths: 1500 gives a speed of 1.5.
    SetScrollSpeed(game.GetInt(Fld::GameScrollSpeed) / 1000.0f);

    if (!Init())
    {
        QLOG_ERROR("Failed to initialize game.");
        return false;
    }
    SetMainControl(&m_scene);
    EndLoadingScreen();
    return true;
}

bool TGameControl::Init()
{
    // The first scene is current; it is shown after the loading screen.
    TQuorvellanObject game = GetQuorvellan()->GetGame();
    const TQuorvellanObject first = game.GetLink(Fld::GameFirstScene);
    // Only the record part of the scene is assigned; nothing is shown until InitAfterLoadingScreen
    // calls ShowScene.
    static_cast<TQuorvellanObject&>(m_scene) = first;
    game.SetLink(Fld::GameCurrentScene, first, true);
    // The scroll fields are reset with eSendEventNever, so no change events go out while the game
    // is only half built.
    game.SetValue(Fld::GameScrollCenterCharacter, true, eSendEventNever);
    game.SetValue(Fld::GameScrollTo, false, eSendEventNever);
    game.SetValue(Fld::GameScrollPosition, wxPoint(0, 0), eSendEventNever);
    game.SetValue(Fld::GameScrollDirectionHorizontal, 0, eSendEventNever);
    game.SetValue(Fld::GameScrollDirectionVertical, 0, eSendEventNever);

    SetMainControl(&m_scene);
    m_pCurrentCharacter = nullptr;
    // The pair (-1, -1) stands for no known mouse position. It must be set before InitCharacters,
    // which would otherwise replay a mouse move before the interfaces exist.
    m_lastMousePos = wxPoint(-1, -1);
    TGScene::InitActionAreas();
    TTimer stopwatch;

    if (!InitCharacters())
        return false;
    // The order matters: the interfaces must exist before the characters take theirs, the current
    // character's then become the active ones, and the active command is looked up last among
    // them.
    InitInterfaces();
    SetCharacterInterfaces();
    SetInterfaces();
    SetCharacterActiveCommand();
    QLOG_MESSAGE("Interfaces loaded. Needed time: %ld ms", static_cast<long>(stopwatch.GetTime()));
    stopwatch.SetTime();

    InitFonts();
    InitGameActions();
    InitScripts();
    QLOG_MESSAGE("Scripts loaded. Needed time: %ld ms", static_cast<long>(stopwatch.GetTime()));
    stopwatch.SetTime();
    return m_console.Init();
}

bool TGameControl::InitCharacters()
{
    TQuorvellanGame* database = GetQuorvellan();
    TQList records;
    database->GetList(eCharacters, records, false);
    if (records.empty())
    {
        QLOG_ERROR("There must be at least one character for a valid game.");
        return false;
    }
    for (const TQuorvellanObject* record : records)
    {
        const TQuorvellanObject start = record->GetLink(Fld::CharacterStartObject);
        // A character has no scene field of its own here: it stands on the scene that contains its
        // start object.
        const TQuorvellanObject scene = start.GetParent();
        auto* character = new THCharacter(*record, scene);
        character->Init();
        const int direction = start.GetInt(Fld::ObjectDirection);
        // A stored direction of -1 is replaced by 270; other values, 0 included, are passed on
        // unchanged.
        character->AssignToScene(scene, start.GetPoint(Fld::ObjectPosition), direction == -1 ? 270 : direction);
        m_characters.push_back(character);
    }

    TQuorvellanObject game = database->GetGame();
    const TQuorvellanObject first = game.GetLink(Fld::GameFirstCharacter);
    // The strict lookup is used because it gives null for an empty or unloaded record, which the
    // check below relies on. It finds something only after the loop has filled the list.
    m_pCurrentCharacter = GetCharacterPointerEx(first);
    m_pScrollCharacter = m_pCurrentCharacter;
    if (!m_pCurrentCharacter)
    {
        QLOG_ERROR("An active character must be defined for a valid game.");
        return false;
    }
    game.SetLink(Fld::GameCurrentCharacter, first, false);
    game.SetLink(Fld::GameScrollCharacter, first, false);
    // A first character without a command clears the game's link, so no earlier command stays
    // active.
    const TQuorvellanObject command = m_pCurrentCharacter->GetLink(Fld::CharacterActiveCommand);
    if (command.IsEmpty())
        game.ClearLink(Fld::GameActiveCommand, false);
    else
        game.SetLink(Fld::GameActiveCommand, command, false);
    m_pItemsCharacter = m_pCurrentCharacter;
    // Skipped while no mouse position is known, as during Init.
    if (m_lastMousePos != wxPoint(-1, -1))
        HandleMouseMove(m_lastMousePos);
    return true;
}

void TGameControl::SetCharacterInterfaces()
{
    for (TGCharacter* character : m_characters)
        character->SetInterfaces();
}

void TGameControl::InitFonts()
{
    TFontManager* fonts = GetFontManager();
    if (!fonts)
        return;
    TQList records;
    GetQuorvellan()->GetList(eFonts, records, true);
    fonts->Initialize(records);
}

void TGameControl::InitScripts()
{
    TQList scripts;
    GetQuorvellan()->GetGame().GetLinks(Fld::GameScriptLinks, eTypeOrderSorted, scripts);
    for (const TQuorvellanObject* script : scripts)
    {
        // Execution scripts run when an action asks; definition scripts now.
        if (script->GetInt(Fld::ScriptType) != 1)
            continue;
        // Works on a copy, so the record keeps its text. The breaks must become real lines,
        // because a Lua comment runs to the end of its line: in "-- a<br/>x = 1" the assignment
        // would otherwise be part of the comment.
        wxString text = script->GetStr(Fld::ScriptScript);
        text.Replace("<br/>", "\n");
        LuaDoString(text);
    }
}

void TGameControl::InitAfterLoadingScreen()
{
    if (TSoundInterface* sound = GetSoundManager())
        sound->CleanUp();
    // A separate handle is passed because ShowScene works on m_scene itself, whose record could
    // change under its own argument.
    const TQuorvellanObject first(m_scene);
    if (!first.IsEmpty())
        m_scene.ShowScene(first, false);
}

void TGameControl::ExecuteStartingAction()
{
    // The start action's first parts run before the first frame.
    const TQuorvellanObject start = GetQuorvellan()->GetGame().GetLink(Fld::GameStartAction);
    if (start.IsEmpty())
        return;
    TGAction::AddRunningAction(start);
    TGAction::ContinueRunningActions();
}

void TGameControl::ResetState()
{
    TGObjectManager& objects = GetObjectManager();
    objects.ResetCurrentObject();
    objects.ResetEventInfo();
    // The saved object goes with its field, so that nothing reads it later.
    objects.ForgetSavedObject();
    GetQuorvellan()->GetGame().ClearLink(Fld::GameSavedObject, false);
    objects.RemoveItem(true);
    // The list object lives as long as the control; only its entries go.
    m_pInterfacesUnderMouse->clear();
}

TManagedObject* TGameControl::GetObject(const TQuorvellanObject& object) const
{
    if (TManagedObject* found = m_scene.GetObject(object))
        return found;
    // An empty record is never compared with the characters, though the scene and the interfaces
    // are still asked.
    if (!object.IsEmpty())
    {
        for (TGCharacter* character : m_characters)
        {
            if (*character == object)
                return character;
        }
    }
    for (const TGInterface* interface : m_activeInterfaces)
    {
        if (TManagedObject* found = interface->GetObject(object))
            return found;
    }
    return nullptr;
}

// Null remains possible while there is no current character. Where silently getting a different
// character would be wrong, GetCharacterPointerEx is the one to use.
TGCharacter* TGameControl::GetCharacter(const TQuorvellanObject& character) const
{
    TGCharacter* loaded = GetCharacterPointerEx(character);
    return loaded ? loaded : m_pCurrentCharacter;
}

TGCharacter* TGameControl::GetCharacterPointerEx(const TQuorvellanObject& character) const
{
    if (character.IsEmpty())
        return nullptr;
    for (TGCharacter* loaded : m_characters)
    {
        if (*loaded == character)
            return loaded;
    }
    return nullptr;
}

// Searches the active interfaces only, so one that is loaded but not active gives null.
TGInterface* TGameControl::GetInterface(const TQuorvellanObject& interface) const
{
    for (TGInterface* active : m_activeInterfaces)
    {
        // The cast makes this a comparison of records, not of interface objects.
        if (static_cast<const TQuorvellanObject&>(*active) == interface)
            return active;
    }
    return nullptr;
}
