// qortool: see qortool.h.
#include "qortool.h"

#include "baselib/log.h"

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
    // Messages of the container code go to standard error.
    delete TLog::SetTarget(new TLogFileTarget(stderr));
    const int code = RunQorTool(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
    std::cout.flush();
    delete TLog::SetTarget(nullptr);
    return code;
}
