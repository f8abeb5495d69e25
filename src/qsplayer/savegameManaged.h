// Savegame and bookmark slots: files "savegame<NN>.dat" / "bookmark<NN>.dat"
// in the game's savegame folder. For now a slot knows its number and kind,
// and the savegame folder is only remembered.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>

class TMSavegame
{
public:
    // A slot: a bookmark or a savegame, its number, and the size of its
    // snapshot picture (-1: none).
    TMSavegame(bool bookmark, long number, int width, int height)
        : m_bookmark(bookmark), m_number(number), m_width(width), m_height(height)
    {
    }
    virtual ~TMSavegame() = default;

    bool IsBookmark() const { return m_bookmark; }
    long GetNumber() const { return m_number; }

    // Savegames beside the game (true) or in the user's data folder.
    static void SetUseLocalDir(bool useLocalDir) { s_useLocalDir = useLocalDir; }
    // The savegame folder of a named game: company and game name.
    static void SetSaveGamePath(const wxString& company, const wxString& game)
    {
        s_company = company;
        s_game = game;
        s_gameFile.Clear();
    }
    // The savegame folder of a game without a name: beside its file.
    static void SetSaveGamePath(const wxFileName& gameFile)
    {
        s_company.clear();
        s_game.clear();
        s_gameFile = gameFile;
    }
    static bool GetUseLocalDir() { return s_useLocalDir; }
    static const wxString& GetCompanyName() { return s_company; }
    static const wxString& GetGameName() { return s_game; }
    static const wxFileName& GetGameFile() { return s_gameFile; }

private:
    bool m_bookmark;
    long m_number;
    int m_width;
    int m_height;

    static inline bool s_useLocalDir = false;
    static inline wxString s_company;
    static inline wxString s_game;
    static inline wxFileName s_gameFile;
};
