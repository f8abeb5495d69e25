// How Lua code reads script files and C modules: the game's scripts through
// dofile, loadfile, require and package.loadlib, and the engine through
// LuaDoFile.
//
// Every one of them finds and opens its file the way the player opens any
// file of a game: a path that does not exist as written is looked up without
// regard to case (pathlookup.h), and only a regular file is read or loaded
// (OpenRegularFile). A FIFO, a socket, a device or a folder is refused at
// once with a Lua error that names the file and what it is ("cannot open
// scripts/extra.lua: Is a FIFO (named pipe), not a regular file"); nothing
// waits on it. Lua's own loaders would open such a file and wait on it for
// good. Otherwise Lua's ways stay: chunks are named "@" + the path as given,
// a first line that starts with "#" is skipped (its line end kept), require
// walks package.path and package.cpath and lists the files it tried ("no
// file '...'"), and a C module is loaded by Lua's own package.loadlib.
//
// Standard input (dofile and loadfile without a name) is read only when it
// is a regular file (`player ... < script.lua`): a terminal or a pipe there
// would be waited on, and is refused like such a file of the game.
//
// The io and os libraries are not touched: a game is trusted code.
#pragma once

#include <lua.hpp>

// Loads the file `path` (null: standard input) as a Lua chunk, as
// luaL_loadfile does: pushes the chunk and answers 0, or pushes the error
// message and answers LUA_ERRFILE (the file cannot be opened or read, or is
// no regular file), LUA_ERRSYNTAX or LUA_ERRMEM. Raises only what Lua
// raises for memory.
int LuaLoadFile(lua_State* L, const char* path);

// Puts the player's dofile, loadfile, package.loadlib and require's file
// searchers (package.loaders 2 to 4: Lua files, C modules, C modules of the
// root name) in place of Lua's, over the libraries luaL_openlibs opened.
// Raises a Lua error when the package library is not open.
void InstallLuaFileLoaders(lua_State* L);
