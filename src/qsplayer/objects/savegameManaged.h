// Savegame and bookmark slots.
//
// A slot is one file in the game's savegame folder: "savegame<NN>.dat" or
// "bookmark<NN>.dat" (the number with a leading "0" below 10). The file is a
// container of the savegame type (letter g, the single container of its
// kind, with header) whose index is enciphered with the savegame password
// of TKeySettings. Entry 0 holds the game state as the database's savegame
// writer produced it (the binary memory form "QBIN0"; the XML form is read
// too); entry 1, for savegames only, the snapshot picture of the scene as
// WebP of the slot's size, encoded in memory. Bookmarks have no picture:
// the game's actions save and load them by number.
//
// Readers open the file as the process-wide savegame container
// (TComposedFileManager::SetSavegameFile) and read the entries through
// pseudo paths that end in "#g#-01#00000#" and "#g#-01#00001#".
//
// The savegame menu of a menu scene (TGScene) holds one TMSavegame per file
// found, laid over its TMSavegameArea rectangles; an active slot shows the
// saved picture and the saved name (GameSaveGameName). Slots react to
// clicks only through the scene's menu.
//
// Main thread only.
#pragma once

#include "graphicslib/picture.h"
#include "qsplayer/objects/managedObject.h"

#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <ctime>
#include <vector>

class TMemoryBuffer;
class TQuorvellanObject;

class TMSavegame : public TManagedObject
{
public:
    // Largest number a listed savegame file may carry.
    static constexpr long kMaxListedNumber = 2147483646L;

    // A slot: a bookmark or a savegame, its number, and the size of its
    // snapshot picture (a savegame without a positive size cannot be
    // written). The slot starts inactive; nothing is read.
    TMSavegame(bool bookmark, long number, int width, int height);
    ~TMSavegame() override;

    // --- the savegame folder ---

    // Chooses the user's local data folder (the same folder on this
    // platform) over the user data folder.
    static void SetUseLocalDir(bool useLocalDir) { s_useLocalDir = useLocalDir; }
    static bool GetUseLocalDir() { return s_useLocalDir; }
    // The folder of a named game: <user data>/[company/]game/Savegames, the
    // names made safe path components.
    static void SetSaveGamePath(const wxString& company, const wxString& game);
    // The folder of a game without a name: "Savegames" beside its file.
    static void SetSaveGamePath(const wxFileName& gameFile);
    // The savegame folder (absolute, without a trailing "/"); empty until
    // set.
    static const wxString& GetSaveGameDirectory() { return s_directory; }
    // Forgets the folder and the local folder switch, as a fresh process
    // has them (tests).
    static void ResetForTests()
    {
        s_directory.clear();
        s_useLocalDir = false;
    }

    // The numbers of the savegame files, ascending: every regular file whose
    // name is "savegame", one or more ASCII digits (at most
    // kMaxListedNumber), "." and anything. True when there is at least one.
    static bool GetExistingSaveGames(std::vector<long>& numbers);
    // At least one savegame file is listed.
    static bool SavegameExists();
    // The name a savegame shows: the scene's name in the current language,
    // then " day.month.year, hour:minutes" and "h" (minutes with two
    // digits, nothing else padded), e.g. "Harbour 5.3.2014, 9:07h".
    static wxString MakeSaveGameName(const TQuorvellanObject& scene);
    // The same from a name and a local time; without a time, the name.
    static wxString MakeSaveGameName(const wxString& sceneName, const std::tm* localTime);

    // --- the slot ---

    long GetSavegameNr() const { return m_number; }
    bool IsBookmark() const { return m_bookmark; }
    int GetSlotWidth() const { return m_width; }
    int GetSlotHeight() const { return m_height; }
    // The file: the savegame folder, "/savegame" or "/bookmark", "0" below
    // 10, the number and ".dat".
    wxFileName GetFileName() const;
    // The slot's file exists.
    bool Exists() const;
    // Asks the store bridge to remove the cloud copy, then removes the file;
    // true when the file was removed.
    bool Delete();
    // Writes the slot's file from the game state `state` (the savegame
    // writer's bytes): for a savegame with the renderer's current snapshot,
    // resized to the slot size. The folder is made when missing. False, with
    // a warning ("SaveGame: Saving snapshot failed" before anything is
    // written, "SaveGame: Write to disk failed: " and what failed: the
    // folder or the file, named, with the system's reason), when the file
    // was not written; the previous file is then untouched, and `failure`
    // (when given) says what failed in words that follow "The game was not
    // saved: ". A savegame slot reads its new name and picture afterwards.
    bool SaveGame(TMemoryBuffer& state, wxString* failure = nullptr);

    // The picture goes to the rectangle's top-left corner; the name is
    // printed on the rectangle's lowest row, centred.
    void SetScreenshotRect(const wxRect& rect);
    // Switching a savegame on reads its name (when the running scene has a
    // savegame font) and its picture; switching off releases the picture.
    // A bookmark stays inactive.
    void SetActive(bool active) override;
    // The picture (loaded when needed; a file readable with neither the
    // password nor an empty one shows none and is not tried again).
    void Draw() override;
    // The name in the running scene's savegame font.
    void DrawText();
    // Slots answer clicks only through the savegame menu.
    void ExecuteEvent(TGEventInfo&) override {}
    void GetActionList(TQList&) const override {}

    const wxString& GetDisplayName() const { return m_displayName; }
    const wxPoint& GetNamePosition() const { return m_namePosition; }
    const TPictureIO& GetPicture() const { return m_picture; }
    bool HasPictureFailed() const { return m_pictureFailed; }

    // The pseudo paths of the state and the picture entries of slot
    // `number` inside the savegame container.
    static wxFileName StatePath(long number);
    static wxFileName PicturePath(long number);

private:
    // Opens the slot's file as the savegame container with `password`.
    bool OpenContainer(const wxString& password) const;
    // Reads the saved name from the file (the container already open).
    void ReadDisplayName();
    // The snapshot, resized and encoded as WebP into `out`; false when
    // there is none or it cannot be made.
    bool EncodeSnapshot(TMemoryBuffer& out) const;

    TPictureIO m_picture;
    bool m_pictureFailed = false;
    wxString m_displayName;
    wxPoint m_namePosition{0, 0};
    int m_nameOffsetX = 0;
    long m_number;
    int m_width;
    int m_height;
    bool m_bookmark;

    static inline bool s_useLocalDir = false;
    static inline wxString s_directory;
};

// The clickable rectangle of one savegame position of a menu scene.
class TMSavegameArea : public TManagedObject
{
public:
    explicit TMSavegameArea(const wxRect& rect);
    // Active and inside the rectangle (no outline test).
    bool IsInside(const wxPoint& point) const override;
    void ExecuteEvent(TGEventInfo&) override {}
    void GetActionList(TQList&) const override {}
};
