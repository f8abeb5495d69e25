// Lua's file loading through the player's file checks.
#include "qscommon/scripting/luaFiles.h"

#include "baselib/charholder.h"
#include "baselib/file.h"
#include "baselib/pathlookup.h"
#include "qscommon/scripting/luaProtect.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace
{
struct TCloseFile
{
    void operator()(FILE* file) const { std::fclose(file); }
};
using TFileHolder = std::unique_ptr<FILE, TCloseFile>;

// The path of a game file on disk: as written when something is there,
// else the path that equals it but for the case of its letters (the path
// as written when there is none, or when it is no UTF-8).
std::string FindGameFile(const char* path)
{
    struct stat info;
    if (lstat(path, &info) == 0)
        return path;
    const wxString text = TextFromUtf8(path);
    if (text.empty())
        return path;
    return FindPathIgnoringCase(text).utf8_string();
}

// Standard input as a file of its own, looked at like any other.
constexpr char kStandardInput[] = "/dev/stdin";

// Lua's error for a file that cannot be opened or read: "cannot <what>
// <name>: <why>", where the name is the chunk name at `nameIndex` without
// its first character; the chunk name is taken off the stack.
int FileError(lua_State* L, const char* what, int nameIndex, const char* why)
{
    lua_pushfstring(L, "cannot %s %s: %s", what, lua_tostring(L, nameIndex) + 1, why);
    lua_remove(L, nameIndex);
    return LUA_ERRFILE;
}

// Hands the file's bytes to lua_load, the end of a skipped "#" line first.
struct TChunkReader
{
    FILE* file = nullptr;
    bool lineEnd = false;
    int error = 0;
    char block[LUAL_BUFFERSIZE];
};

const char* ReadChunk(lua_State*, void* data, size_t* size)
{
    auto* reader = static_cast<TChunkReader*>(data);
    if (reader->lineEnd)
    {
        reader->lineEnd = false;
        *size = 1;
        return "\n";
    }
    if (std::feof(reader->file))
        return nullptr;
    *size = std::fread(reader->block, 1, sizeof reader->block, reader->file);
    if (*size == 0 && std::ferror(reader->file))
        reader->error = errno;
    return *size > 0 ? reader->block : nullptr;
}

// --- require's searchers ----------------------------------------------------------
//
// Their first upvalue is the package table, their second Lua's own
// package.loadlib.

// What loading a C module's function gave.
enum class TLibraryLoad
{
    Loaded,     // the function is on the stack
    NotOpened,  // the library could not be opened: the message is on the stack
    NoFunction, // the library has no such function: the message is on the stack
};

// Loads the C function `function` of the library at `onDisk` (named `name`
// in messages) with Lua's own loadlib, once the library is seen to be a
// regular file. A library in the working folder is named with its folder,
// so that the system's loader does not look for it elsewhere.
TLibraryLoad LoadCFunction(lua_State* L, const std::string& onDisk, const char* name, const char* function)
{
    TOpenFailure failure;
    const int fd = OpenRegularFile(onDisk, &failure);
    if (fd < 0)
    {
        lua_pushfstring(L, "cannot open %s: %s", name, failure.why.c_str());
        return TLibraryLoad::NotOpened;
    }
    close(fd);
    const std::string library = onDisk.find('/') == std::string::npos ? "./" + onDisk : onDisk;
    lua_pushvalue(L, lua_upvalueindex(2));
    lua_pushlstring(L, library.data(), library.size());
    lua_pushstring(L, function);
    lua_call(L, 2, 3);
    if (!lua_isnil(L, -3))
    {
        lua_pop(L, 2);
        return TLibraryLoad::Loaded;
    }
    const char* where = lua_tostring(L, -1);
    const bool noFunction = where && std::strcmp(where, "init") == 0;
    lua_pop(L, 1);
    lua_remove(L, -2);
    return noFunction ? TLibraryLoad::NoFunction : TLibraryLoad::NotOpened;
}

// Looks for the module `name` along package.<pathName>: each ";"-separated
// template with "?" replaced by the name ("." in it as "/"), found without
// regard to case. The first file that can be opened, or that is there and
// is no regular file (its load then refuses it), is the module's: its name
// as the template made it is pushed and its path on disk is `onDisk`.
// Without one, the list of the files tried ("\n\tno file '...'" each) is
// pushed and the answer is false.
bool FindModuleFile(lua_State* L, const char* name, const char* pathName, std::string& onDisk)
{
    std::string module = name;
    for (char& c : module)
        if (c == '.')
            c = *LUA_DIRSEP;
    lua_getfield(L, lua_upvalueindex(1), pathName);
    const char* templates = lua_tostring(L, -1);
    if (!templates)
        luaL_error(L, LUA_QL("package.%s") " must be a string", pathName);
    const std::string path = templates;
    lua_pop(L, 1);
    std::string tried;
    size_t at = 0;
    for (;;)
    {
        while (at < path.size() && path[at] == *LUA_PATHSEP)
            ++at;
        if (at >= path.size())
            break;
        const size_t end = std::min(path.find(*LUA_PATHSEP, at), path.size());
        std::string file = path.substr(at, end - at);
        at = end;
        for (size_t mark = file.find(*LUA_PATH_MARK); mark != std::string::npos;
             mark = file.find(*LUA_PATH_MARK, mark + module.size()))
            file.replace(mark, 1, module);
        const std::string found = FindGameFile(file.c_str());
        TOpenFailure failure;
        const int fd = OpenRegularFile(found, &failure);
        if (fd >= 0 || failure.error == 0)
        {
            if (fd >= 0)
                close(fd);
            onDisk = found;
            lua_pushlstring(L, file.data(), file.size());
            return true;
        }
        tried += "\n\tno file '" + file + "'";
    }
    lua_pushlstring(L, tried.data(), tried.size());
    return false;
}

// The name of a C module's open function: "luaopen_" and the module's name
// after its first "-", each "." as "_".
std::string OpenFunctionName(const char* module)
{
    const char* mark = std::strchr(module, *LUA_IGMARK);
    std::string name = mark ? mark + 1 : module;
    for (char& c : name)
        if (c == '.')
            c = '_';
    return "luaopen_" + name;
}

// Raises the error of a module whose file `file` was found but did not
// load, the reason on the top of the stack.
int ModuleError(lua_State* L, const char* file)
{
    return luaL_error(L, "error loading module " LUA_QS " from file " LUA_QS ":\n\t%s", lua_tostring(L, 1), file,
                      lua_tostring(L, -1));
}

int SearchLuaFile(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    std::string onDisk;
    if (!FindModuleFile(L, name, "path", onDisk))
        return 1;
    const char* file = lua_tostring(L, -1);
    if (LuaLoadFile(L, file) != 0)
        return ModuleError(L, file);
    return 1;
}

int SearchCModule(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    std::string onDisk;
    if (!FindModuleFile(L, name, "cpath", onDisk))
        return 1;
    const char* file = lua_tostring(L, -1);
    if (LoadCFunction(L, onDisk, file, OpenFunctionName(name).c_str()) != TLibraryLoad::Loaded)
        return ModuleError(L, file);
    return 1;
}

// A module "a.b.c" from the library of its root name "a".
int SearchCRoot(lua_State* L)
{
    const char* name = luaL_checkstring(L, 1);
    const char* dot = std::strchr(name, '.');
    if (!dot)
        return 0;
    const std::string root(name, dot);
    std::string onDisk;
    if (!FindModuleFile(L, root.c_str(), "cpath", onDisk))
        return 1;
    const char* file = lua_tostring(L, -1);
    const TLibraryLoad load = LoadCFunction(L, onDisk, file, OpenFunctionName(name).c_str());
    if (load == TLibraryLoad::NotOpened)
        return ModuleError(L, file);
    if (load == TLibraryLoad::NoFunction)
        lua_pushfstring(L, "\n\tno module " LUA_QS " in file " LUA_QS, name, file);
    return 1;
}

// --- the base and package functions ------------------------------------------------

int DoFile(lua_State* L)
{
    const char* name = luaL_optstring(L, 1, nullptr);
    const int before = lua_gettop(L);
    if (LuaLoadFile(L, name) != 0)
        lua_error(L);
    lua_call(L, 0, LUA_MULTRET);
    return lua_gettop(L) - before;
}

int LoadFile(lua_State* L)
{
    const char* name = luaL_optstring(L, 1, nullptr);
    if (LuaLoadFile(L, name) == 0)
        return 1;
    lua_pushnil(L);
    lua_insert(L, -2);
    return 2;
}

// package.loadlib: a library named by a path (with a "/") is loaded only
// when it is a regular file; a bare name is the system loader's to find
// among the installed libraries. Upvalue: Lua's own loadlib.
int LoadLib(lua_State* L)
{
    const char* path = luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    if (std::strchr(path, '/'))
    {
        const std::string onDisk = FindGameFile(path);
        TOpenFailure failure;
        const int fd = OpenRegularFile(onDisk, &failure);
        if (fd < 0)
        {
            lua_pushnil(L);
            lua_pushfstring(L, "cannot open %s: %s", path, failure.why.c_str());
            lua_pushliteral(L, "open");
            return 3;
        }
        close(fd);
        lua_pushlstring(L, onDisk.data(), onDisk.size());
        lua_replace(L, 1);
    }
    lua_settop(L, 2);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_insert(L, 1);
    lua_call(L, 2, LUA_MULTRET);
    return lua_gettop(L);
}
} // namespace

int LuaLoadFile(lua_State* L, const char* path)
{
    const int nameIndex = lua_gettop(L) + 1;
    if (path)
        lua_pushfstring(L, "@%s", path);
    else
        lua_pushliteral(L, "=stdin");
    TOpenFailure failure;
    TFileHolder file(OpenRegularFileStream(path ? FindGameFile(path) : kStandardInput, &failure));
    if (!file)
        return FileError(L, "open", nameIndex, failure.why.c_str());
    TChunkReader reader;
    reader.file = file.get();
    // As Lua's loader: a first line of "#" (a Unix script's first line) is
    // skipped, its line end kept; a precompiled chunk after it is read from
    // its signature on.
    int c = std::getc(reader.file);
    if (c == '#')
    {
        reader.lineEnd = true;
        while ((c = std::getc(reader.file)) != EOF && c != '\n')
        {
        }
        if (c == '\n')
            c = std::getc(reader.file);
    }
    if (c == LUA_SIGNATURE[0] && path)
    {
        std::rewind(reader.file);
        while ((c = std::getc(reader.file)) != EOF && c != LUA_SIGNATURE[0])
        {
        }
        reader.lineEnd = false;
    }
    if (c == EOF && std::ferror(reader.file))
        reader.error = errno;
    else
        std::ungetc(c, reader.file);
    const int status = reader.error ? 0 : lua_load(L, ReadChunk, &reader, lua_tostring(L, nameIndex));
    if (reader.error)
    {
        lua_settop(L, nameIndex);
        return FileError(L, "read", nameIndex, std::strerror(reader.error));
    }
    lua_remove(L, nameIndex);
    return status;
}

void InstallLuaFileLoaders(lua_State* L)
{
    lua_pushcfunction(L, LuaNative<DoFile>);
    lua_setglobal(L, "dofile");
    lua_pushcfunction(L, LuaNative<LoadFile>);
    lua_setglobal(L, "loadfile");

    lua_getglobal(L, "package");
    const int package = lua_gettop(L);
    if (!lua_istable(L, package))
        luaL_error(L, "the package library is not open");
    lua_getfield(L, package, "loadlib");
    const int loadlib = lua_gettop(L);
    lua_getfield(L, package, "loaders");
    const int loaders = lua_gettop(L);
    if (!lua_isfunction(L, loadlib) || !lua_istable(L, loaders))
        luaL_error(L, "the package library has no loadlib or loaders");
    const lua_CFunction searchers[] = {LuaNative<SearchLuaFile>, LuaNative<SearchCModule>, LuaNative<SearchCRoot>};
    int index = 2; // package.loaders[1] is the preload table's searcher
    for (const lua_CFunction searcher : searchers)
    {
        lua_pushvalue(L, package);
        lua_pushvalue(L, loadlib);
        lua_pushcclosure(L, searcher, 2);
        lua_rawseti(L, loaders, index++);
    }
    lua_pushvalue(L, loadlib);
    lua_pushcclosure(L, LuaNative<LoadLib>, 1);
    lua_setfield(L, package, "loadlib");
    lua_settop(L, package - 1);
}
