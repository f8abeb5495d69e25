// A desktop that records what the script commands ask of it, installed for
// the life of the object.
#pragma once

#include "qsplayer/scripting/desktop.h"

#include <string>
#include <vector>

class TRecordingDesktop : public TPlayerDesktop
{
public:
    TRecordingDesktop() { SetPlayerDesktop(this); }
    ~TRecordingDesktop() override { SetPlayerDesktop(nullptr); }
    TRecordingDesktop(const TRecordingDesktop&) = delete;
    TRecordingDesktop& operator=(const TRecordingDesktop&) = delete;

    void WarpMouse(int x, int y) override { calls.push_back("warp " + std::to_string(x) + "," + std::to_string(y)); }
    void SetWindowTitle(const wxString& title) override { calls.push_back("title " + title.utf8_string()); }
    bool LaunchBrowser(const wxString& address) override
    {
        calls.push_back("browse " + address.utf8_string());
        return browserStarts;
    }

    std::vector<std::string> calls;
    bool browserStarts = true;
};
