// Finding game-data files whose paths were authored on a file system that
// ignores case.
//
// A game made on such a system may name "Scenes/Hall.PNG" for the file
// "scenes/hall.png". When a path does not exist as written, it is looked up
// again component by component, each component matched without regard to
// case (ASCII and Latin-1 letters) among the entries of its directory.
#pragma once

#include <wx/filename.h>
#include <wx/string.h>

#include <string>

// The path as it exists on disk: the path itself when it exists, else the
// existing path that equals it but for the case of its letters, else the
// path unchanged. Where several entries of one directory match, the one
// whose name sorts first (byte order) is taken.
wxString FindPathIgnoringCase(const wxString& path);
wxFileName FindPathIgnoringCase(const wxFileName& path);

// Where FindPathInside found a path.
enum class TPathInside
{
    eFound,   // an existing plain file inside the folder
    eMissing, // no such file (or a folder, or another kind of entry)
    eOutside  // the path leads out of the folder
};

// Looks for the file `path` inside the folder `root`, an absolute path
// without symbolic links (as getcwd gives it); a relative `path` is taken
// from `root`. The path is first judged as written: "." and ".." are
// resolved by their names, and a path that then does not lie below `root`
// (an absolute path elsewhere, ".." climbing above it) is eOutside before
// anything on disk is looked at. Otherwise it is found component by
// component from `root`, without regard to case as FindPathIgnoringCase
// does; a component that is a symbolic link must lead to a place inside
// `root`, else the path is eOutside, so no folder or file outside is ever
// listed or opened. On eFound `found` is the file's path with every link
// resolved.
TPathInside FindPathInside(const std::string& root, const std::string& path, std::string& found);
