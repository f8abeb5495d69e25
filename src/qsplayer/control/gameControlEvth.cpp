/*
 * Carries value changes of the game record over to the scene, the characters, the cursor and the
 * interfaces. RegisterEventHandler subscribes the object; from then on OnEvent picks a reaction by
 * field number alone and fetches the new value from the record itself. Changes of the current
 * scene or character first pass RefuseWhileFading, which can undo them. The destructor ends the
 * subscription, so the record does not call a destroyed object.
 */
#include "qsplayer/control/gameControlEvth.h"

#include "baselib/log.h"
#include "qsplayer/control/cursorControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"
#include "qstables/text.h"

namespace
{
// Yields an empty object when there is no database, so callers test IsEmpty instead of a null
// pointer. RefuseWhileFading needs no such test because OnEvent has already made it.
TQuorvellanObject GameRecordOf(const TGameControl& control)
{
    return control.GetQuorvellan() ? control.GetQuorvellan()->GetGame() : TQuorvellanObject();
}
} // namespace

THGameControl::~THGameControl()
{
    TQuorvellanObject game = GameRecordOf(*this);
    if (!game.IsEmpty())
        game.UnRegisterEventHandler(this);
}

void THGameControl::RegisterEventHandler()
{
    TQuorvellanObject game = GameRecordOf(*this);
    if (!game.IsEmpty())
        game.RegisterEventHandler(this, eEvtValueChanged);
}

bool THGameControl::RefuseWhileFading(int field)
{
    if (!m_scene.FadingToNewScene())
        return false;
    TQuorvellanObject game = GameRecordOf(*this);
    TQuorvellanObject before;
    const char* name = "GameCurrentScene";
    if (field == Fld::GameCurrentScene)
        before = static_cast<const TQuorvellanObject&>(m_scene);
    else
    {
        // Any field other than GameCurrentScene is taken for the character, so a new caller must
        // pass one of these two.
        name = "GameCurrentCharacter";
        if (m_pCurrentCharacter)
            before = m_pCurrentCharacter->GetObject();
    }
    // The record already holds the new link, while the members still hold the value to restore.
    // With m_scene at A and the link just set to B, A is written back; without a current character
    // the link is cleared. Passing false keeps this write from calling OnEvent again.
    if (before.IsEmpty())
        game.ClearLink(field, false);
    else
        game.SetLink(field, before, false);
    QLOG_WARNING("'%s' was not changed because scene is currently faded.", name);
    return true;
}

void THGameControl::OnEvent(TEventEnum, int field, TQuorvellanObject*)
{
    TQuorvellanObject game = GameRecordOf(*this);
    if (game.IsEmpty())
        return;
    switch (field)
    {
    // A record value of 1500 becomes a speed of 1.5; the float divisor keeps the fraction that
    // integer division would drop.
    case Fld::GameScrollSpeed: SetScrollSpeed(game.GetInt(Fld::GameScrollSpeed) / 1000.0f); break;
    case Fld::GameStandardLanguage: TTText::SetLanguage(game.GetLink(Fld::GameStandardLanguage)); break;
    case Fld::GameSpeechLanguage: TTText::SetSpeechLanguage(game.GetLink(Fld::GameSpeechLanguage)); break;
    case Fld::GameHoldTime: GameMinDownTime = game.GetInt(Fld::GameHoldTime); break;
    case Fld::GameCurrentCharacter:
        if (!RefuseWhileFading(field))
            ChangeCharacter(game.GetLink(Fld::GameCurrentCharacter), true, TQuorvellanObject());
        break;
    case Fld::GameCurrentScene:
        if (!RefuseWhileFading(field))
            m_scene.ShowScene(game.GetLink(Fld::GameCurrentScene), true);
        break;
    case Fld::GameScrollPosition:
    {
        const wxPoint position = game.GetPoint(Fld::GameScrollPosition);
        m_scene.AdjustWindowHorizontal(static_cast<float>(position.x));
        m_scene.AdjustWindowVertical(static_cast<float>(position.y));
        break;
    }
    case Fld::GameScrollToPoint:
        game.SetValue(Fld::GameScrollTo, true, eSendEventNever);
        if (TPaintControl* main = GetMainControl())
            main->SetIsScrollable(false);
        break;
    case Fld::GameCurrentText:
    case Fld::GameHideCursor:
        // Both conditions are read whichever field changed: ending a text while GameHideCursor is
        // set leaves the cursor inactive.
        if (!m_scene.FadingToNewScene() && GetCursorControl())
            GetCursorControl()->SetActive(game.GetLink(Fld::GameCurrentText).IsEmpty() &&
                                          !game.GetBool(Fld::GameHideCursor));
        break;
    case Fld::GameHideInterfaces: AdjustInterfacesOnScreen(false, nullptr); break;
    case Fld::GameSavedObject: GetObjectManager().SavedObjectChanged(); break;
    case Fld::GameActiveCommand:
    {
        const TQuorvellanObject command = game.GetLink(Fld::GameActiveCommand);
        TQuorvellanObject holder = command.GetParent();
        if (!holder.IsEmpty())
            holder.SetLink(Fld::InterfaceActiveCommand, command, true);
        if (!command.IsEmpty() && GetCursorControl())
            GetCursorControl()->SetCursor(command.GetId().GetObjectId(), false);
        if (!(game.GetBool(Fld::GameUsedItemPicked) && command.GetBool(Fld::ButtonDraggable)))
            GetObjectManager().ResetEventInfo();
        break;
    }
    case Fld::GameScrollCharacter:
    {
        const TQuorvellanObject character = game.GetLink(Fld::GameScrollCharacter);
        m_pScrollCharacter = GetCharacterPointer(character);
        ScrollToCharacterIfNeeded(character);
        break;
    }
    case Fld::GameQuake:
    case Fld::GameQuakeForce:
    case Fld::GameQuakeSpeed:
        // A new force or speed during a quake starts it again with both current values; with
        // GameQuake off, it only leads to StopEarthquake.
        if (game.GetBool(Fld::GameQuake))
            StartEarthquake(game.GetInt(Fld::GameQuakeForce), game.GetInt(Fld::GameQuakeSpeed));
        else
            StopEarthquake();
        break;
    default: break;
    }
}
