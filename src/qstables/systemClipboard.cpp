/*
 * Keeps the one clipboard pointer that the whole process shares; nothing here locks it.
 */
#include "qstables/systemClipboard.h"

namespace
{
TSystemClipboard* g_systemClipboard = nullptr;
}

TSystemClipboard* GetSystemClipboard()
{
    return g_systemClipboard;
}

// Replaces the earlier pointer without deleting it, so the installer must keep the object alive
// while it is installed. Null takes the clipboard away again.
void SetSystemClipboard(TSystemClipboard* clipboard)
{
    g_systemClipboard = clipboard;
}
