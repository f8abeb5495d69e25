// The character as a managed object (hit test, name, actions), its
// construction, comments, items, interfaces and saved state.
#include "qsplayer/objects/characterGame.h"

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "graphicslib/picture.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/interfaceGame.h"
#include "qstables/character.h"
#include "qstables/text.h"

#include <algorithm>
#include <cstdlib>

// --- TMCharacter ---

bool TMCharacter::IsInside(const wxPoint& point) const
{
    // Cheap tests come first: activity, then the rectangle, and the pixel lookup last.
    if (!m_active)
        return false;
    const wxRect rect = GetCurrentSpriteRect();
    if (!RectContains(rect, point))
        return false;
    TPictureIO* picture = m_pMainAnimation && m_pMainAnimation->IsSpriteIndexValid()
                              ? m_pMainAnimation->GetCurrentSprite()
                              : m_pPicture;
    if (!picture || picture->IsEmpty())
        return true;
    // The rectangle is the picture drawn at its size: map back to image
    // pixels. A size of 0 or less maps nothing.
    const int size = picture->GetSize();
    if (size <= 0)
        return false;
    // At size 50 the factor is 0.5, so a point 30 pixels right of the rectangle's edge is image
    // column 60; at size 200 it is column 15.
    const float factor = static_cast<float>(size) / 100.0f;
    const wxPoint local(static_cast<int>(static_cast<float>(point.x - rect.x) / factor),
                        static_cast<int>(static_cast<float>(point.y - rect.y) / factor));
    // A point mapped outside the picture counts as transparent.
    return !picture->IsTransparent(local);
}

bool TMCharacter::IsInside(const wxPoint& point, const TGDetectInfo& detect) const
{
    // An empty excluded character excludes nobody.
    if (!detect.characters || (!detect.excludedCharacter.IsEmpty() && detect.excludedCharacter == *this))
        return false;
    return IsInside(point);
}

wxString TMCharacter::GetLanguageName() const
{
    return TTText(GetLink(Fld::CharacterName)).GetTextString();
}

void TMCharacter::SetAnimation(TGAnimation* animation)
{
    // Setting the animation that is already shown does not hide it first.
    if (m_pMainAnimation && m_pMainAnimation != animation)
        HideMainAnimation();
    SetMainAnimationPointer(animation);
}

void TMCharacter::GetActionList(TQList& actions) const
{
    GetLinks(Fld::CharacterActions, eTypeOrderSorted, actions);
}

// --- construction ---

TGCharacter::TGCharacter(const TQuorvellanObject& character)
    : TGCharacter(character, character.GetLink(Fld::CharacterScene))
{
}

// Brings record and members to the same start: standing (2), no direction chosen (-1) and no
// animation shown. The writes are silent, so they trigger no handling of a state or scene change.
TGCharacter::TGCharacter(const TQuorvellanObject& character, const TQuorvellanObject& scene)
    : TMCharacter(character)
{
    m_walkingState = 2;
    SetValue(Fld::CharacterState, 2, eSendEventNever);
    m_directionIndex = -1;
    SetLink(Fld::CharacterScene, scene, false);
    SetValue(Fld::CharacterAnimState, static_cast<int>(eCharacterAnimCurrent), eSendEventNever);
    SetPositionPoint(GetPoint(Fld::CharacterPosition));
}

TGCharacter::~TGCharacter()
{
    // The shown animation is stopped before the outfit's animations are unloaded.
    ClearSprites();
    UnloadAnimations();
}

// --- comments ---

void TGCharacter::SetCurrentCommentSet(const TQuorvellanObject& commentSet)
{
    // The first group has an empty command and exists even when the set is empty. Entries without
    // a command join it, the others are grouped by command: (A, t1), (none, t2), (A, t3) give
    // [none: t2] and [A: t1, t3]. ShowComment relies on the default group being at the front.
    m_commentEntries.clear();
    m_commentEntries.emplace_back();
    TQList entries;
    commentSet.GetLinks(Fld::CommentSetEntries, eTypeOrderUnsorted, entries);
    for (const TQuorvellanObject* entry : entries)
    {
        const TQuorvellanObject command = entry->GetLink(Fld::CommentSetEntryCommand);
        const TQuorvellanObject text = entry->GetLink(Fld::CommentSetEntryText);
        auto group = std::find_if(m_commentEntries.begin(), m_commentEntries.end(),
                                  [&command](const SCommentSetEntries& e) { return e.command == command; });
        if (group != m_commentEntries.end())
            group->texts.push_back(text);
        else
            m_commentEntries.emplace_back(command, text);
    }
}

void TGCharacter::ShowComment(const TQuorvellanObject& command)
{
    // Counts requests, including those that end up saying nothing.
    ++m_commentsAsked;
    if (m_commentEntries.empty())
        return;
    // The default group answers unless a later one fits. Groups are tried in stored order and the
    // first fit wins, whether by the same command or through a button group.
    const SCommentSetEntries* chosen = &m_commentEntries.front();
    for (const SCommentSetEntries& entry : m_commentEntries)
    {
        if (entry.command == command)
        {
            chosen = &entry;
            break;
        }
        // A button of type 5 or 6 also answers for the commands linked in its ButtonGroup.
        const int type = entry.command.GetInt(Fld::ButtonType);
        if (!entry.command.IsEmpty() && (type == 5 || type == 6) && !command.IsEmpty() &&
            entry.command.IsLinked(Fld::ButtonGroup, command))
        {
            chosen = &entry;
            break;
        }
    }
    // The default group can be without texts; leaving here also keeps the modulo below from
    // dividing by zero.
    if (chosen->texts.empty() || !g_pGameControl)
        return;
    const TQuorvellanObject& text = chosen->texts[static_cast<size_t>(rand()) % chosen->texts.size()];
    const auto alignment = static_cast<TextAlignmentEnum>(GetGameRecord().GetInt(Fld::GameTextAlignment));
    g_pGameControl->StartText(text, this, alignment, TQuorvellanObject(), wxPoint(0, 0));
}

// --- items ---

bool TGCharacter::GiveItemTo(TQuorvellanObject& target, const TQuorvellanObject& item)
{
    // Checked before the removal, so an item is not taken away when there is nobody to receive it.
    if (target.IsEmpty() || item.IsEmpty())
        return false;
    TTCharacter(*this).RemoveItem(item);
    TTCharacter(target).AddItem(item, false);
    return true;
}

void TGCharacter::GiveAllItemsTo(TQuorvellanObject& target)
{
    // With an empty target the character keeps its items; otherwise they are handed over before
    // its own list is emptied.
    if (target.IsEmpty())
        return;
    TQList items;
    GetLinks(Fld::CharacterItems, eTypeOrderUnsorted, items);
    TTCharacter(target).AddItems(items);
    SetValue(Fld::CharacterItems, TQList(), true);
}

// The event's character is the giver. The item is refused when there is no giver, when giver and
// receiver are the same, or when this character has no interfaces. The result is true only if the
// item changed hands.
bool TGCharacter::ReceiveItem(TGEventInfo& info)
{
    if (!info.character || info.character == this || GetLinksListSize(Fld::CharacterInterfaces) <= 0)
        return false;
    TQuorvellanObject target(*this);
    return info.character->GiveItemTo(target, info.item);
}

// --- interfaces ---

void TGCharacter::SetInterfaces()
{
    // The list follows CharacterInterfaces with the loaded interface of each
    // record; records without a loaded interface are skipped.
    m_interfaces.clear();
    if (!g_pGameControl)
        return;
    TQList records;
    GetLinks(Fld::CharacterInterfaces, eTypeOrderSorted, records);
    const std::list<TGInterface*>& loaded = g_pGameControl->GetAllInterfaces();
    // The outer loop runs over the sorted records, so the result has their order and not that of
    // the loaded interfaces.
    for (const TQuorvellanObject* record : records)
    {
        for (TGInterface* interface : loaded)
        {
            if (*interface == *record)
            {
                m_interfaces.push_back(interface);
                break;
            }
        }
    }
}

// Reaches only the interfaces collected by the last SetInterfaces call, so that has to run first
// after a change of CharacterInterfaces.
void TGCharacter::UpdateInterfaceItems()
{
    TQList items;
    GetLinks(Fld::CharacterItems, eTypeOrderUnsorted, items);
    for (TGInterface* interface : m_interfaces)
        interface->UpdateItems(items);
}

// --- saved state ---

void TGCharacter::Save()
{
    // Writes back what lives in members while the game runs. All of it is silent: a notice for
    // CharacterPosition, for one, would make the handler stop the walk that is being saved.
    if (m_pFollowedCharacter)
        SetLink(Fld::CharacterFollowCharacter, *m_pFollowedCharacter, false);
    else
        ClearLink(Fld::CharacterFollowCharacter, false);
    SetValue(Fld::CharacterFollowReachDistance, m_followReach, eSendEventNever);
    SetValue(Fld::CharacterPosition, m_position, eSendEventNever);
}

void TGCharacter::Load()
{
    m_lifetime = 0;
    // With the outfit unchanged, only the direction index is looked up again, for the animation
    // kind in the record, and the animations are reattached. Another outfit is put on in full.
    const TQuorvellanObject outfit = GetLink(Fld::CharacterCurrentOutfit);
    if (outfit == m_currentOutfit)
    {
        m_directionIndex = GetDirectionIndex(GetInt(Fld::CharacterDirection), eCharacterAnimCurrent);
        TGAnimation::ReattachAnimations(*this);
    }
    else
        SetCurrentOutfit(outfit);
    SetCurrentCommentSet(GetLink(Fld::CharacterCurrentCommentSet));
    m_active = GetBool(Fld::CharacterActive);
    SetPositionPoint(GetPoint(Fld::CharacterPosition));

    // The way system and the size table of the scene, whose line count is
    // the background's height as the scene set-up takes it.
    const TQuorvellanObject scene = GetLink(Fld::CharacterScene);
    // Position, way system and size table have to be in place before the walk is resumed further
    // down, which plans from them.
    m_hasWaySystem = m_waySystem.SetWaySystem(scene.GetLink(Fld::SceneCurrentWaySystem));
    TPictureIO background(scene.GetSprite(Fld::SceneSprite), false);
    // The height is read only after the size has been made valid; a background 600 pixels high
    // gives a table of 600 lines.
    background.EnsureSizeValid();
    m_waySystem.SetNoLines(background.GetHeight());

    // Stays null when the followed character is not loaded; unlike in the event handler, the
    // current character does not step in.
    m_pFollowedCharacter = LoadedCharacter(GetLink(Fld::CharacterFollowCharacter));
    m_followReach = GetInt(Fld::CharacterFollowReachDistance);
    // Only standing and walking are states a character can be saved in.
    const int state = GetInt(Fld::CharacterState);
    // Every state but 3 becomes 2, and the record is corrected only if it differs.
    m_walkingState = state == 3 ? 3 : 2;
    if (state != m_walkingState)
        SetValue(Fld::CharacterState, m_walkingState, eSendEventNever);

    m_walkingSound = GetPath(Fld::CharacterWalkingSound);
    // An empty path means the character has no walking sound.
    m_hasWalkingSound = !m_walkingSound.GetFullPath().empty();
    m_walkingSoundPlaying = false;
    // The game control starts it once the loaded scene is shown.
    m_walkingSoundHeld = true;

    if (m_walkingState == 3)
    {
        // Resumed as a fresh walk: re-planned from the position.
        m_walkingState = 2;
        SetFreeDestination(GetPoint(Fld::CharacterDestination), false);
    }

    // The opacity is restored first, with 45 giving 0.45 and 140 limited to 1.0. The fade towards
    // CharacterDestVisibility then starts from there, with its timer set to now so that time
    // before the load does not count.
    m_alpha = static_cast<float>(std::clamp(GetInt(Fld::CharacterVisibility), 0, 100)) / 100.0f;
    m_fadeTimer.SetTime();
    SetDestAlpha(GetInt(Fld::CharacterDestVisibility), GetInt(Fld::CharacterTimeToDestVisibility));
    UpdateInterfaceItems();
    SetRandomTime();
}
