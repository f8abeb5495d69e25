// The script commands that every program with a Lua state offers, getObject
// and getTime, registered by InitLua after the object and sprite values.
#pragma once

// Registers the common commands in the Lua state (in InitLua's protected
// call). The command framework fills this in; until then it registers
// nothing.
void InitCommonCommands();
