#include "qsplayer/control/loadingControl.h"

#include "mmedialib/soundInterface.h"

#include <algorithm>

TLoadingControl::TLoadingControl() = default;

TLoadingControl::~TLoadingControl() = default;

void TLoadingControl::Init(SLoadingScreen& screen, TSoundInterface* soundManager)
{
    // A picture that cannot be loaded keeps a size of 0 and draws nothing.
    m_backgroundPicture.LoadPicture(screen.background.GetPath(), TPictureIO::eLoadUseCache);
    // Halved with an arithmetic shift: a background larger than the screen
    // rounds toward minus infinity.
    const wxPoint background((screen.screenSize.x - m_backgroundPicture.GetWidth()) >> 1,
                             (screen.screenSize.y - m_backgroundPicture.GetHeight()) >> 1);
    m_backgroundPicture.SetPosition(background, -1);

    if (soundManager)
    {
        m_music = screen.music;
        // Without a fade-in: a fading-in track stays silent until a scene
        // sound fade raises it, and none comes while the game loads.
        if (m_music.IsOk())
            soundManager->Play(m_music, 100, 0, true, eSoundTypeMusic, false, 0);
    }

    m_grow = screen.grow;

    m_barPicture.LoadPicture(screen.statusBar.GetPath(), TPictureIO::eLoadUseCache);
    m_barRect = wxRect(screen.barOffset.x, screen.barOffset.y, m_barPicture.GetWidth(), m_barPicture.GetHeight());
    m_barPosition = background + screen.barOffset;
    m_barPicture.SetPosition(m_barPosition, -1);

    m_sourceRect = wxRect(0, 0, m_grow ? 0 : m_barPicture.GetWidth(), m_barPicture.GetHeight());
}

void TLoadingControl::UpdateStatus(int done, int total)
{
    // Every progress report carries a positive total; anything else would
    // divide by zero or turn the bar inside out.
    if (total <= 0)
        return;
    done = std::clamp(done, 0, total);

    const float step = static_cast<float>(m_barRect.width) / static_cast<float>(total);
    int visible;
    if (m_grow)
    {
        visible = static_cast<int>(step * static_cast<float>(done));
    }
    else
    {
        // The cover's right edge stays while its left edge moves right.
        const int x = static_cast<int>(static_cast<float>(m_barPosition.x) + static_cast<float>(done) * step);
        m_barPicture.SetPosition(wxPoint(x, m_barPosition.y), -1);
        visible = static_cast<int>(step * static_cast<float>(total - done));
    }
    m_sourceRect.width = visible;
}

void TLoadingControl::Draw()
{
    SetCurrent();
    m_backgroundPicture.Draw(1.0f, -1);
    m_barPicture.DrawWithSrcRect(m_sourceRect, 1.0f, -1);
}

void TLoadingControl::EndLoading(TSoundInterface* soundManager)
{
    if (soundManager && m_music.IsOk())
        soundManager->Stop(m_music);
}
