// The operations of the console's verbs. For now each one does nothing and
// prints nothing; the colour names are not known yet.
#include "qsplayer/control/console.h"

void TConsole::ChangeCharacter() {}
void TConsole::ChangeScene() {}
void TConsole::SetCondition() {}
void TConsole::SetValue() {}
void TConsole::SetCharacterToObject() {}
void TConsole::SetCharacterToScene() {}
void TConsole::SetCharacterToSceneObject() {}
void TConsole::SetOutfit() {}
void TConsole::SetTrace() {}
void TConsole::PrintAnimations() {}
void TConsole::PrintPreloadedAnimations() {}
void TConsole::PrintActions() {}
void TConsole::PrintCache() {}
void TConsole::PrintTextures() {}
void TConsole::PrintLog() {}
void TConsole::PrintListing() {}
void TConsole::ShowObjectAnimation() {}
void TConsole::ShowCharacterAnimation() {}
void TConsole::ShowScene() {}
void TConsole::ShowCharacter() {}
void TConsole::AddItem() {}
void TConsole::RemoveItem() {}
void TConsole::RemoveAction() {}
void TConsole::RemoveAnimation() {}
void TConsole::ClearLog() {}
void TConsole::ClearTrace() {}
void TConsole::SetConsoleSetting() {}
void TConsole::SwitchViewer() {}
void TConsole::ExecuteScript() {}

bool TConsole::StringToColor(const wxString&, int&)
{
    return false;
}
