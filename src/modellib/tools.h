// GL utilities of the 3D models: extension lookup, draining the GL error
// queue, texture paths beside the model file, and the context set-up the
// models draw with.
#pragma once

#include <wx/string.h>

namespace modellib
{

// Whether `extensions` (space-separated names) holds `name` as one whole
// word; exact and case-sensitive. False for a null or empty list or name.
bool ExtensionSupported(const char* extensions, const char* name);
// The same against the current context's extension string, or the string
// set by SetExtensionsForTests.
bool ExtensionSupported(const char* name);
// Replaces the context's extension string (null: the context's again).
void SetExtensionsForTests(const char* extensions);

// Where CheckErrors reads GL errors from: glGetError unless set. Mesa keeps
// only one pending error, so tests set a queue of their own.
typedef unsigned (*TErrorSource)();
void SetErrorSource(TErrorSource source);
// Drains the error queue (at most 64 errors), logging the warning "An
// OpenGL error occured: %s" with GLU's text, or "An unknown OpenGL error
// occured." for a code GLU does not know; true when an error was pending.
bool CheckErrors();
// The same without logging.
bool CheckErrorsSilent();

// A texture file name (UTF-8) resolved against the model file's directory:
// backslashes become slashes in both; when the model path had backslashes,
// its directory comes first, otherwise the file name stands alone.
wxString GetFullPath(const wxString& modelPath, const char* fileName);

// Loads the GL entry points (GLEW) for the current context when not done.
bool InitEntryPoints();
// The context set-up of the models, once per context: multisampling on,
// clear depth 1, clockwise front faces (the model matrix mirrors y).
void SetUpContext();

} // namespace modellib
