// qortool: see qortool.h.
#include "qortool.h"

#include <wx/init.h>

#include <cstdio>
#include <iostream>

int main(int argc, char** argv)
{
    wxInitializer init(argc, argv);
    if (!init.IsOk())
    {
        fprintf(stderr, "qortool: cannot initialise the wxWidgets base library\n");
        return 1;
    }
    // The library's records reach standard error through the tool's own
    // log (RunQorTool), one line each, without a log file's time stamps.
    const int code = RunQorTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    std::cout.flush();
    return code;
}
