// The player's folders on this machine and the paths built from them.
//
// - resources: the folder of the executable; its "config.ini" names the game
//   when the command line does not;
// - user data: $XDG_DATA_HOME, else ~/.local/share; a game's settings
//   folder (its "config.ini" and savegames) is <data>/[Company/]Game/;
// - user state: $XDG_STATE_HOME, else ~/.local/state; the player's log is
//   <state>/Game.log, or <state>/QuorvellanStudio/messages.log for a game
//   without a name.
// An XDG variable that is empty or not an absolute path is ignored. Company
// and game names come from the game's data: they are made safe path
// components, so no path built from them leaves its base folder.
#pragma once

#include <wx/string.h>

#include <string>

struct TPlatformFolders
{
    // All absolute, without a trailing "/".
    wxString resources;
    wxString userData;
    wxString userState;

    // From the running executable and the environment.
    static TPlatformFolders FromEnvironment();
};

// The user's home folder: $HOME when it is an absolute path, else the
// password database's entry; "/" when neither is known.
wxString HomeFolder();

// `name` as one path component: "/", "\" and NUL become "_"; an empty
// name, "." and ".." become "_".
wxString SafePathComponent(const wxString& name);

// <userData>/[company/]game/ (ending in "/"); the company folder only when
// the company name is not empty.
wxString SettingsFolder(const wxString& userData, const wxString& company, const wxString& game);

// <userState>/game.log, or <userState>/QuorvellanStudio/messages.log when
// the game name is empty.
wxString UserLogFile(const wxString& userState, const wxString& game);

// `path` made absolute against `workingDirectory` (when relative) with "."
// and ".." resolved.
wxString AbsolutePath(const wxString& path, const wxString& workingDirectory);

// `folder` made absolute in the same way, ending in "/".
wxString AbsoluteFolder(const wxString& folder, const wxString& workingDirectory);

// The working directory of the process; "/" when it cannot be had.
wxString WorkingDirectory();

// Creates `folder` with every missing parent (permissions 0777 less the
// umask). True when it exists afterwards; else `why` (when given) holds the
// system's reason for the first folder on the way that could not be made
// ("Read-only file system", "Not a directory", "Permission denied", ...).
bool MakeFolder(const wxString& folder, std::string* why = nullptr);
