// The console's completion of the word at the cursor. For now no option is
// ever offered: Tab closes the console and Return runs the line.
#include "qsplayer/control/console.h"

void TConsole::GetCurrentStateInfo(int32_t& wordIndex, int32_t& start, int32_t& end, wxString& word,
                                   bool& inWord) const
{
    wordIndex = 0;
    start = 0;
    end = static_cast<int32_t>(commandLine.length());
    word.clear();
    inWord = false;
}

void TConsole::FillStateStack()
{
    stateStack.assign(1, eConsoleStateCommand);
}

void TConsole::FillOptions(TConsoleStateEnum)
{
    options.clear();
    firstOption = 0;
    selectedOption = 0;
    shownOptionCount = 0;
}

void TConsole::FilterOptions(const wxString&)
{
    firstOption = 0;
    shownOptionCount = 0;
    selectedOption = 0;
}

void TConsole::CompleteAfterKey(bool, bool, bool, bool)
{
}
