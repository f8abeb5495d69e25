// The savegame menu of a menu scene: one slot per savegame file laid over
// the scene's savegame areas from the first slot shown, paged by the
// scene's scroll step, with the slot the player clicked as the selection
// that the game control loads, saves into and deletes.
//
// The first slot shown, the selection and the scroll step are 64-bit: a
// step read from a game may be any int, also the smallest one.
#include "qsplayer/objects/sceneGame.h"

#include "qsplayer/objects/savegameManaged.h"
#include "qstables/fieldNumbers.h"

#include <algorithm>
#include <cstdlib>

void TGScene::SetSavegames()
{
    std::vector<long> numbers;
    if (!TMSavegame::GetExistingSaveGames(numbers))
        return;
    m_firstSavegameShown = 0;
    const int64_t step = std::llabs(static_cast<int64_t>(GetInt(Fld::SceneSavegameScrollStep)));
    const int64_t files = static_cast<int64_t>(numbers.size());
    const int64_t areas = static_cast<int64_t>(m_savegameAreas.size());
    // The last page: the smallest multiple of the step that leaves no more
    // files than areas.
    if (step != 0 && files > areas)
        m_firstSavegameShown = (files - areas + step - 1) / step * step;
    for (const long number : numbers)
        m_savegames.push_back(new TMSavegame(false, number, m_slotPictureWidth, m_slotPictureHeight));
    SetActiveSavegames();
}

void TGScene::SetActiveSavegames()
{
    const int64_t last = m_firstSavegameShown + static_cast<int64_t>(m_savegameAreas.size()) - 1;
    for (size_t i = 0; i < m_savegames.size(); ++i)
    {
        const int64_t index = static_cast<int64_t>(i);
        m_savegames[i]->SetActive(index >= m_firstSavegameShown && index <= last);
    }
}

void TGScene::SelectSavegame(const wxPoint& point)
{
    for (size_t i = 0; i < m_savegameAreas.size(); ++i)
    {
        if (m_savegameAreas[i]->IsInside(point))
        {
            m_selectedSavegame = m_firstSavegameShown + static_cast<int64_t>(i);
            return;
        }
    }
}

TMSavegame* TGScene::GetSelectedSavegame(bool create)
{
    if (m_selectedSavegame < 0)
        return nullptr;
    if (m_selectedSavegame < static_cast<int64_t>(m_savegames.size()))
        return m_savegames[static_cast<size_t>(m_selectedSavegame)];
    if (!create)
        return nullptr;
    const long number = m_savegames.empty() ? 0 : m_savegames.back()->GetSavegameNr() + 1;
    m_savegames.push_back(new TMSavegame(false, number, m_slotPictureWidth, m_slotPictureHeight));
    return m_savegames.back();
}

TMSavegame* TGScene::GetSavegameAt(const wxPoint& point) const
{
    for (size_t i = 0; i < m_savegameAreas.size(); ++i)
    {
        if (!m_savegameAreas[i]->IsInside(point))
            continue;
        const int64_t index = m_firstSavegameShown + static_cast<int64_t>(i);
        if (index >= 0 && index < static_cast<int64_t>(m_savegames.size()))
            return m_savegames[static_cast<size_t>(index)];
        return nullptr;
    }
    return nullptr;
}

void TGScene::DeleteSelectedSavegame()
{
    if (m_selectedSavegame < 0 || m_selectedSavegame >= static_cast<int64_t>(m_savegames.size()))
        return;
    const auto slot = m_savegames.begin() + static_cast<std::ptrdiff_t>(m_selectedSavegame);
    delete *slot;
    m_savegames.erase(slot);
}

void TGScene::ScrollSavegames(bool backwards)
{
    const int64_t step = GetInt(Fld::SceneSavegameScrollStep);
    int64_t first = m_firstSavegameShown + (backwards ? -step : step);
    if (first < 0)
        first = 0;
    if (first <= static_cast<int64_t>(m_savegames.size()))
        m_firstSavegameShown = first;
    SetActiveSavegames();
}

void TGScene::ClearSavegames()
{
    for (TMSavegameArea* area : m_savegameAreas)
        delete area;
    m_savegameAreas.clear();
    for (TMSavegame* slot : m_savegames)
        delete slot;
    m_savegames.clear();
}

void TGScene::DrawSavegames(bool texts)
{
    const int64_t end = std::min<int64_t>(m_firstSavegameShown + static_cast<int64_t>(m_savegameAreas.size()),
                                          static_cast<int64_t>(m_savegames.size()));
    for (int64_t i = m_firstSavegameShown; i < end; ++i)
    {
        TMSavegame* slot = m_savegames[static_cast<size_t>(i)];
        slot->SetScreenshotRect(m_savegameAreas[static_cast<size_t>(i - m_firstSavegameShown)]->GetBoundingRect());
        if (texts)
            slot->DrawText();
        else
            slot->Draw();
    }
}
