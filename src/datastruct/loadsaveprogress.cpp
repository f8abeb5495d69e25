/*
 * Carries one progress step of a load or save to a wxWidgets event handler.
 */
#include "datastruct/loadsaveprogress.h"

wxDEFINE_EVENT(wxEVT_LOADSAVEPROGRESS, LoadSaveProgressEvent);

LoadSaveProgressEvent::LoadSaveProgressEvent() : wxEvent(-1, wxEVT_LOADSAVEPROGRESS) {}

LoadSaveProgressEvent::LoadSaveProgressEvent(const wxString& name, int tableId, bool format)
    : wxEvent(-1, wxEVT_LOADSAVEPROGRESS), m_name(name), m_tableId(tableId), m_format(format)
{
}

wxEvent* LoadSaveProgressEvent::Clone() const
{
    auto* copy = new LoadSaveProgressEvent(m_name, m_tableId, m_format);
    // The constructor does not take the value, so it is copied separately.
    copy->m_value = m_value;
    return copy;
}

void LoadSaveProgressEvent::Post(wxEvtHandler* handler, const wxString& name, int tableId,
                                 bool format)
{
    if (!handler)
        return;
    LoadSaveProgressEvent event(name, tableId, format);
    // AddPendingEvent queues a clone, so this local event may end with the call.
    handler->AddPendingEvent(event);
}
