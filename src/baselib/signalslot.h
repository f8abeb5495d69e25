// The upward call-back interface: lower layers reach the objects above them
// (master control, sound manager, font manager) by a signal number and a
// request record; the receiver answers in a reply record.
#pragma once

#include "baselib/sharedenums.h"

#include <wx/filename.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include <cstdint>

// One request or reply. A default record has id 0, empty text and file and
// all four values -1; value1/value2 form a point where a signal takes one.
struct TSignalData
{
    int32_t id = 0;
    wxString text;
    wxFileName file;
    int32_t value1 = -1;
    int32_t value2 = -1;
    int32_t value3 = -1;
    int32_t value4 = -1;

    TSignalData() = default;
    explicit TSignalData(int32_t signal) : id(signal) {}

    // value1/value2 as the point (x, y) of signals that take a position.
    wxPoint GetPoint() const { return wxPoint(value1, value2); }
    void SetPoint(const wxPoint& point)
    {
        value1 = point.x;
        value2 = point.y;
    }
};

class TSignalSlot
{
public:
    virtual ~TSignalSlot() = default;
    // The receiver sets reply.id to 0 first; a query sets it to the request's
    // id and answers in reply.value1. Unknown numbers leave the reply at 0.
    virtual void Signal(const TSignalData& request, TSignalData& reply) = 0;
};
