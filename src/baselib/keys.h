// The three fixed keys of the player: the main-container key (reads every
// container of a game and the project file inside it), the savegame password
// (writes and reads savegame containers) and the movie key (the first 300
// bytes of enciphered movie files).
//
// The player shell owns one object of this class and fills it from its
// settings; every lower layer takes the key it needs as a parameter. Keys are
// secrets of the game: never write them to the log.
#pragma once

#include <wx/string.h>

class TKeySettings
{
public:
    static const char* const kDefaultMainContainerKey;
    static const char* const kDefaultSavegamePassword;
    static const char* const kDefaultMovieKey;

    // The default keys.
    TKeySettings();

    const wxString& GetMainContainerKey() const { return m_mainContainerKey; }
    const wxString& GetSavegamePassword() const { return m_savegamePassword; }
    const wxString& GetMovieKey() const { return m_movieKey; }

    void SetMainContainerKey(const wxString& key) { m_mainContainerKey = key; }
    void SetSavegamePassword(const wxString& key) { m_savegamePassword = key; }
    void SetMovieKey(const wxString& key) { m_movieKey = key; }

private:
    wxString m_mainContainerKey;
    wxString m_savegamePassword;
    wxString m_movieKey;
};
