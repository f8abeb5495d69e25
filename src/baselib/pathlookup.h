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

// The path as it exists on disk: the path itself when it exists, else the
// existing path that equals it but for the case of its letters, else the
// path unchanged. Where several entries of one directory match, the one
// whose name sorts first (byte order) is taken.
wxString FindPathIgnoringCase(const wxString& path);
wxFileName FindPathIgnoringCase(const wxFileName& path);
