// Running the container tool in tests: its exit code and what it printed.
#pragma once

#include "qortool.h"

#include "baselib/log.h"

#include <sstream>
#include <string>
#include <vector>

namespace qortooltest
{
struct Result
{
    int code;
    std::string out;
    std::string err;
};

// Runs qortool with the arguments; the messages the tool's code logs stay
// out of the test output.
inline Result RunTool(const std::vector<std::string>& args)
{
    std::ostringstream out, err;
    TLogCapture capture;
    const int code = RunQorTool(args, out, err);
    return {code, out.str(), err.str()};
}

// A dump without its GameId line: the empty game database the tool loads a
// project or savegame onto draws its GameId at random in each run.
inline std::string WithoutGameId(std::string text)
{
    const size_t at = text.find("  GameId String = ");
    if (at != std::string::npos)
        text.erase(at, text.find('\n', at) - at);
    return text;
}
} // namespace qortooltest
