/*
 * Turns change notices from a character's record into calls on the running character. Construction
 * subscribes to the record and to the outfit it links at that time; destruction ends both
 * subscriptions. A notice carries just the field number, so the handler reads the new value back
 * from the record and passes it to the inherited walking, outfit, fading or interface code. Writes
 * made while handling are silent where a notice would come back and repeat the work, and notifying
 * where another listener has to react. The remembered outfit must stay the one subscribed to,
 * because the record's link has already moved on when a change is reported.
 */
#include "qsplayer/objects/characterEvth.h"

#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qstables/fieldNumbers.h"

THCharacter::THCharacter(const TQuorvellanObject& character) : TGCharacter(character)
{
    Register();
}

THCharacter::THCharacter(const TQuorvellanObject& character, const TQuorvellanObject& scene)
    : TGCharacter(character, scene)
{
    Register();
}

THCharacter::~THCharacter()
{
    if (!m_registeredOutfit.IsEmpty())
        m_registeredOutfit.UnRegisterEventHandler(this);
    UnRegisterEventHandler(this);
}

void THCharacter::Register()
{
    // Without a record there is nothing to listen to; the remembered outfit stays empty, so the
    // destructor skips it.
    if (IsEmpty())
        return;
    RegisterEventHandler(this, eEvtValueChanged);
    m_registeredOutfit = GetLink(Fld::CharacterCurrentOutfit);
    if (!m_registeredOutfit.IsEmpty())
        m_registeredOutfit.RegisterEventHandler(this, eEvtValueChanged);
}

// Runs after the write, when the record already names `scene`; `previous` comes from the event.
// With no game control or an empty `scene` it ends after putting the old link back, so clearing
// CharacterScene does not take the character off its scene.
void THCharacter::MoveToScene(const TQuorvellanObject& scene, const TQuorvellanObject& previous)
{
    // The field goes back to the old scene: the scene change writes it.
    if (previous.IsEmpty())
        ClearLink(Fld::CharacterScene, false);
    else
        SetLink(Fld::CharacterScene, previous, false);
    if (!g_pGameControl || scene.IsEmpty())
        return;
    // The entry point is the position of the scene's first object by order; a scene without
    // objects keeps the character's present coordinates.
    wxPoint position = m_position;
    TQList objects;
    scene.GetLinks(Fld::SceneObjects, eTypeOrderSorted, objects);
    if (!objects.empty() && !objects.front()->IsEmpty())
        position = objects.front()->GetPoint(Fld::ObjectPosition);
    const int direction = GetInt(Fld::CharacterDirection);
    THScene& running = g_pGameControl->GetScene();
    // Only the game's current character makes the running scene change; another character is just
    // placed on its new scene.
    if (GetGameRecord().GetLink(Fld::GameCurrentCharacter) == *this)
        running.ChangeScene(*this, scene, true, position, direction);
    else
        running.SetCharacter(*this, scene, position, direction);
}

void THCharacter::InterfacesChanged()
{
    SetInterfaces();
    // The game control shows the current character's interfaces anew.
    if (g_pGameControl)
        g_pGameControl->SetInterfaces();
    TQList interfaces;
    GetLinks(Fld::CharacterInterfaces, eTypeOrderUnsorted, interfaces);
    // The active command may stay only if its parent is one of the interfaces the character has
    // now. No command at all also counts as not kept, so one is then looked for.
    const TQuorvellanObject command = GetLink(Fld::CharacterActiveCommand);
    bool kept = false;
    if (!command.IsEmpty())
    {
        const TQuorvellanObject holder = command.GetParent();
        for (const TQuorvellanObject* interface : interfaces)
            kept = kept || *interface == holder;
    }
    if (!kept)
    {
        // Cleared and set again with notice: the interface's command
        // becomes the active command once more.
        for (TQuorvellanObject* interface : interfaces)
        {
            // Interfaces without an active command are passed over and the first one that has one
            // wins. The link is read into `active` before the clear, which would otherwise lose
            // it.
            const TQuorvellanObject active = interface->GetLink(Fld::InterfaceActiveCommand);
            if (active.IsEmpty())
                continue;
            interface->ClearLink(Fld::InterfaceActiveCommand, false);
            interface->SetLink(Fld::InterfaceActiveCommand, active, true);
            break;
        }
    }
    if (g_pGameControl)
        g_pGameControl->AdjustInterfacesOnScreen(false, nullptr);
}

// The event kind is ignored and the field alone picks the case. `object` matters for a scene
// change only, where it is the old scene.
void THCharacter::OnEvent(TEventEnum, int field, TQuorvellanObject* object)
{
    switch (field)
    {
    case Fld::CharacterWalkingSound: SetCurrentWalkingSound(GetPath(Fld::CharacterWalkingSound)); break;
    case Fld::CharacterCurrentOutfit:
    {
        // The subscription moves from the old outfit to the new one before the outfit is put on;
        // otherwise the old record would go on reporting to this character.
        const TQuorvellanObject outfit = GetLink(Fld::CharacterCurrentOutfit);
        if (!m_registeredOutfit.IsEmpty())
            m_registeredOutfit.UnRegisterEventHandler(this);
        m_registeredOutfit = outfit;
        if (!m_registeredOutfit.IsEmpty())
            m_registeredOutfit.RegisterEventHandler(this, eEvtValueChanged);
        SetCurrentOutfit(outfit);
        break;
    }
    case Fld::CharacterCurrentCommentSet: SetCurrentCommentSet(GetLink(Fld::CharacterCurrentCommentSet)); break;
    case Fld::CharacterScale:
    case Fld::CharacterScaleFactor: SetCurrentSize(); break;
    case Fld::CharacterActive: SetActive(GetBool(Fld::CharacterActive)); break;
    case Fld::CharacterScene:
        MoveToScene(GetLink(Fld::CharacterScene), object ? *object : TQuorvellanObject());
        break;
    case Fld::CharacterFollowCharacter:
    {
        const TQuorvellanObject followed = GetLink(Fld::CharacterFollowCharacter);
        if (followed.IsEmpty())
        {
            StopWalking(true);
            m_pFollowedCharacter = nullptr;
            break;
        }
        // Following replaces walking up to another character, so that link is dropped silently.
        ClearLink(Fld::CharacterActionCharacter, false);
        m_pFollowedCharacter = LoadedCharacter(followed);
        // A followed record without a loaded character falls back to the game's current character.
        if (!m_pFollowedCharacter && g_pGameControl)
            m_pFollowedCharacter = g_pGameControl->GetCurrentCharacter();
        // A leader on another scene is remembered but not walked to yet.
        if (m_pFollowedCharacter && m_pFollowedCharacter->GetLink(Fld::CharacterScene) == GetLink(Fld::CharacterScene))
            AimAtFollowed();
        m_followTimer.SetTime();
        break;
    }
    case Fld::CharacterFollowReachDistance: m_followReach = GetInt(Fld::CharacterFollowReachDistance); break;
    case Fld::CharacterState:
        // Only 2, standing, has an effect here; walks start from a destination, not from a written
        // state.
        if (GetInt(Fld::CharacterState) == 2)
            StopWalking(true);
        break;
    case Fld::CharacterPosition:
        // The position is taken over first because the size set below depends on it.
        SetPositionPoint(GetPoint(Fld::CharacterPosition));
        StopStandingAnim();
        StopWalking(true);
        SetCurrentSize();
        if (g_pGameControl)
            g_pGameControl->ScrollToCharacterIfNeeded(*this);
        break;
    case Fld::CharacterDestination: SetFreeDestination(GetPoint(Fld::CharacterDestination), false); break;
    case Fld::CharacterDestinationObject:
    {
        const TQuorvellanObject target = GetLink(Fld::CharacterDestinationObject);
        if (target.IsEmpty())
            break;
        const wxPoint point = target.GetPoint(Fld::ObjectPosition);
        // Silent, since a notice would enter the CharacterDestination case and plan the walk again
        // with `keepObject` false.
        SetValue(Fld::CharacterDestination, point, eSendEventNever);
        SetFreeDestination(point, true);
        break;
    }
    case Fld::CharacterActiveCommand:
    {
        // The game record mirrors the character's active command with notice, so listeners to the
        // game's command hear of it.
        TQuorvellanObject game = GetGameRecord();
        const TQuorvellanObject command = GetLink(Fld::CharacterActiveCommand);
        if (command.IsEmpty())
            game.ClearLink(Fld::GameActiveCommand, true);
        else
            game.SetLink(Fld::GameActiveCommand, command, true);
        break;
    }
    case Fld::CharacterInterfaces: InterfacesChanged(); break;
    // A fade time of 0 applies the opacity without a fade; the case below takes its time from the
    // record.
    case Fld::CharacterVisibility: SetDestAlpha(GetInt(Fld::CharacterVisibility), 0); break;
    case Fld::CharacterDestVisibility:
        SetDestAlpha(GetInt(Fld::CharacterDestVisibility), GetInt(Fld::CharacterTimeToDestVisibility));
        break;
    case Fld::CharacterDirection: SetCurrentDirection(GetInt(Fld::CharacterDirection)); break;
    case Fld::CharacterItems:
        // The current character's interfaces show its new items.
        if (g_pGameControl && g_pGameControl->GetCurrentCharacter() == this)
            UpdateInterfaceItems();
        break;
    default: break;
    }
}
