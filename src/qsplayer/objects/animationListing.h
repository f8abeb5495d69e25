// Texts of the console's animation listings.
#pragma once

#include <wx/string.h>

#include <cstdint>

// A texture memory amount as the listings give it: up to 9999 in bytes, up
// to 9999999 in kilobytes, above in megabytes (rounded down).
wxString AnimationMemorySizeText(int64_t bytes);
