// The progress event that the database's loaders and savers post to an event
// handler for a progress display: the step's name ("ProgressLoad%s" and the
// like) and, for the names ending in "%s", the table about to be read or
// written (-1 the game record). Posted only when a handler is given.
#pragma once

#include <wx/event.h>
#include <wx/string.h>

class LoadSaveProgressEvent : public wxEvent
{
public:
    LoadSaveProgressEvent();
    LoadSaveProgressEvent(const wxString& name, int tableId, bool format);

    wxEvent* Clone() const override;

    int GetValue() const { return m_value; }
    const wxString& GetName() const { return m_name; }
    int GetTableId() const { return m_tableId; }
    bool IsFormat() const { return m_format; }

    // Queues a copy of the event on `handler` (nothing when it is null).
    static void Post(wxEvtHandler* handler, const wxString& name, int tableId, bool format);

private:
    int m_value = 0;
    wxString m_name;
    int m_tableId = -2;
    bool m_format = false;
};

wxDECLARE_EVENT(wxEVT_LOADSAVEPROGRESS, LoadSaveProgressEvent);
