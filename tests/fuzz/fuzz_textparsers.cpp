// Arbitrary texts (UTF-8; other bytes are taken as Latin-1) through the
// parsers of settings and command-line values: strToLong, strToFloat,
// ConvertStringToSize and ConvertHexStringToColor.
//
// Checks: no crash or undefined behaviour; what a parser accepts, written
// back in its own form and parsed again, gives the same value (a number, a
// size of two values that fit an int and are not negative, a colour of six
// hexadecimal digits).
#include "baselib/charholder.h"
#include "baselib/utils.h"

#include <wx/init.h>

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static wxInitializer init(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    wxString text = TextFromUtf8(bytes, size);
    if (text.empty() && size > 0)
        text = wxString(bytes, wxConvISO8859_1, size);

    const long number = strToLong(text);
    if (number != -1 && strToLong(wxString::Format("%ld", number)) != number)
        __builtin_trap();

    const float real = strToFloat(text);
    if (std::isfinite(real) && real != -1.0f)
    {
        const float again = strToFloat(wxString::Format("%.9g", static_cast<double>(real)));
        if (again != real)
            __builtin_trap();
    }

    wxSize size2d(-7, -7);
    if (ConvertStringToSize(text, size2d))
    {
        wxSize again;
        if (size2d.x < 0 || size2d.y < 0
            || !ConvertStringToSize(wxString::Format("%dx%d", size2d.x, size2d.y), again)
            || again != size2d)
            __builtin_trap();
    }
    else if (size2d != wxSize(-7, -7))
    {
        __builtin_trap(); // a refusal leaves the size alone
    }

    TColour colour;
    if (ConvertHexStringToColor(text, colour))
    {
        TColour again;
        if (!ConvertHexStringToColor(wxString::Format("%02X%02X%02X", colour.red, colour.green, colour.blue),
                                     again)
            || !(again == colour) || colour.alpha != 255
            || wxString::Format("%02X%02X%02X", colour.red, colour.green, colour.blue) != text.Upper())
            __builtin_trap();
    }
    return 0;
}
