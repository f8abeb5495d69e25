// The game control's interfaces: made at load, the current character's
// shown, its active command taken over, and placed around the scene area.
#include "qsplayer/control/gameControl.h"

#include "datastruct/tableids.h"
#include "qsplayer/control/gameControlScroll.h"
#include "qsplayer/objects/interfaceEvth.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <algorithm>
#include <cstdint>

// Builds the control's interface objects and lays the active ones out in the window, leaving the
// rest of the window to the scene. The active list comes from the current character, so
// m_pCurrentCharacter has to be set before SetInterfaces and SetCharacterActiveCommand run. The
// placement walks that list in order, and each docked interface takes its strip before the next
// one is placed. What is left becomes the origin and visible size of m_scene. InitInterfaces
// appends without clearing, so a second call would add the same records again.
void TGameControl::InitInterfaces()
{
    TQList records;
    GetQuorvellan()->GetGame().GetLinks(Fld::GameInterfaces, eTypeOrderSorted, records);
    for (const TQuorvellanObject* record : records)
        m_allInterfaces.push_back(new THInterface(*record));
}

// Without a current character the list to show stays empty, so the interfaces active until now
// lose their sprites and the active list ends empty.
void TGameControl::SetInterfaces()
{
    std::vector<TGInterface*> shown;
    if (m_pCurrentCharacter)
        shown = m_pCurrentCharacter->GetInterfaces();
    for (TGInterface* old : m_activeInterfaces)
    {
        // Database records are compared, not pointers: an interface whose record is shown again
        // keeps its sprites and animations.
        const bool stays = std::any_of(shown.begin(), shown.end(), [old](const TGInterface* interface) {
            return static_cast<const TQuorvellanObject&>(*interface) == *old;
        });
        if (!stays)
            old->RemoveSpritesAndAnimations();
    }
    m_activeInterfaces.clear();
    for (TGInterface* interface : shown)
    {
        interface->SetObjectsActive(false);
        m_activeInterfaces.push_back(interface);
    }
    // The interfaces show the current character's items from the start:
    // the character is already the one the items were taken for, so the
    // placement would not fill them.
    if (m_pCurrentCharacter)
        m_pCurrentCharacter->UpdateInterfaceItems();
}

// Takes the command of the first interface that names one and ignores those after it. With no
// character, or no interface with a command, nothing is written.
void TGameControl::SetCharacterActiveCommand()
{
    if (!m_pCurrentCharacter)
        return;
    for (const TGInterface* interface : m_pCurrentCharacter->GetInterfaces())
    {
        const TQuorvellanObject command = interface->GetLink(Fld::InterfaceActiveCommand);
        if (command.IsEmpty())
            continue;
        // If the character's record already holds the command, the game record is written
        // directly; otherwise only the character's link is set here, with notification.
        if (m_pCurrentCharacter->GetLink(Fld::CharacterActiveCommand) == command)
            GetQuorvellan()->GetGame().SetLink(Fld::GameActiveCommand, command, true);
        else
            m_pCurrentCharacter->SetLink(Fld::CharacterActiveCommand, command, true);
        return;
    }
}

// The argument `interface` only picks the one that may follow the mouse; the other active
// interfaces are placed again too, since their strips depend on each other.
void TGameControl::AdjustInterfacesOnScreen(bool followMouse, TPaintControl* interface)
{
    // Done before the early return below, so a change of character refreshes the items even when
    // the given interface is not active.
    if (m_pCurrentCharacter != m_pItemsCharacter)
    {
        m_pItemsCharacter = m_pCurrentCharacter;
        if (m_pCurrentCharacter)
            m_pCurrentCharacter->UpdateInterfaceItems();
    }
    if (interface && std::none_of(m_activeInterfaces.begin(), m_activeInterfaces.end(),
                                  [interface](TGInterface* active) { return active == interface; }))
        return;

    int windowWidth = 0;
    int windowHeight = 0;
    GetWindowSize(&windowWidth, &windowHeight);
    const int64_t fullWidth = windowWidth;
    const int64_t fullHeight = windowHeight;
    int64_t width = fullWidth;
    int64_t height = fullHeight;
    int64_t top = 0;
    int64_t left = 0;
    const TQuorvellanObject game = GetQuorvellan()->GetGame();
    // In a menu, or with interfaces hidden, nothing is placed and the scene gets the whole window
    // at origin (0, 0).
    if (!m_scene.IsMenu() && !game.GetBool(Fld::GameHideInterfaces))
    {
        for (TGInterface* placed : m_activeInterfaces)
        {
            if (placed->IsEmpty() || !placed->IsActive())
                continue;
            const int64_t size = placed->GetInt(Fld::InterfaceSize);
            const int64_t worktopWidth = placed->GetWorktopWidth();
            const int64_t worktopHeight = placed->GetWorktopHeight();
            int64_t x = 0;
            int64_t y = 0;
            switch (placed->GetInt(Fld::InterfaceDisplacement))
            {
            // A positive size sets the strip taken from the scene, else the worktop does. In a 600
            // high window a top interface of size 50 leaves top 50 and height 550.
            case 0: // top
                y = top;
                top += size > 0 ? size : worktopHeight;
                height -= size > 0 ? size : worktopHeight;
                break;
            // Sits at the lower end of what is left. After that top strip, a worktop height of 80
            // gives y = 550 + 50 - 80 = 520; with size 60 the scene ends at 540, so the interface
            // overlaps it by 20 pixels.
            case 1: // bottom
                y = height + top - worktopHeight;
                height -= size > 0 ? size : worktopHeight;
                break;
            case 2: // left
                x = left;
                left += size > 0 ? size : worktopWidth;
                width -= size > 0 ? size : worktopWidth;
                break;
            case 3: // right
                x = width + left - worktopWidth;
                width -= size > 0 ? size : worktopWidth;
                break;
            case 4: // absolute
            {
                const wxPoint offset = placed->GetPoint(Fld::InterfaceOffset);
                x = offset.x;
                y = offset.y;
                break;
            }
            // The offset is the point of the interface held under the mouse. With window width
            // 800, worktop width 200, mouse at 700 and offset 20, x is 680, then 600 so that the
            // right edge fits.
            case 5: // relative: at the mouse, or where it is, kept inside the area
            {
                if (followMouse && placed == interface)
                {
                    int mouseX = 0;
                    int mouseY = 0;
                    GetMousePos(&mouseX, &mouseY);
                    const wxPoint offset = placed->GetPoint(Fld::InterfaceOffset);
                    x = int64_t{mouseX} - offset.x;
                    y = int64_t{mouseY} - offset.y;
                }
                else
                {
                    x = placed->GetOrigin().x;
                    y = placed->GetOrigin().y;
                }
                if (x < 0)
                    x = 0;
                else if (x + worktopWidth > fullWidth)
                    x = fullWidth - worktopWidth;
                if (y < 0)
                    y = 0;
                else if (y + worktopHeight > fullHeight)
                    y = fullHeight - worktopHeight;
                break;
            }
            default: break;
            }
            const wxPoint position(gamescroll::ClampToInt(x), gamescroll::ClampToInt(y));
            // The origin kept here is what a later call reads for a relative interface that does
            // not follow the mouse.
            placed->SetValue(Fld::InterfacePosition, position, eSendEventOnChange);
            placed->SetOrigin(position.x, position.y);
            placed->SetWorktopSize(static_cast<int>(worktopWidth), static_cast<int>(worktopHeight));
            // Only the part inside the right and lower window edges is visible: x = 700 with a
            // worktop width of 200 in an 800 wide window shows 100.
            placed->SetVisibleSize(
                gamescroll::ClampToInt(x + worktopWidth > fullWidth ? fullWidth - x : worktopWidth),
                gamescroll::ClampToInt(y + worktopHeight > fullHeight ? fullHeight - y : worktopHeight));
        }
    }

    m_scene.SetOrigin(gamescroll::ClampToInt(left), gamescroll::ClampToInt(top));
    // The strips together may exceed the window, so a negative remainder becomes 0.
    m_scene.SetVisibleSize(gamescroll::ClampToInt(std::max<int64_t>(width, 0)),
                           gamescroll::ClampToInt(std::max<int64_t>(height, 0)));
    // The scroll position is applied again under the new visible size, and the resulting one is
    // stored without an event.
    const wxRealPoint scroll = m_scene.GetFloatScrollPos();
    m_scene.AdjustWindowHorizontal(static_cast<float>(scroll.x));
    m_scene.AdjustWindowVertical(static_cast<float>(scroll.y));
    GetQuorvellan()->GetGame().SetValue(Fld::GameScrollPosition, m_scene.GetScrollPos(), eSendEventNever);
}
