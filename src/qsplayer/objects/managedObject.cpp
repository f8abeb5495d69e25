/*
 * Base behaviour of the things a player sees and clicks: attached animations and a text, a fading
 * opacity, a polygon hit area and the answer to mouse events. Animations and texts are held by
 * plain pointers, and both sides tell each other when they part, so links are cut before anything
 * is hidden or deleted. An event enters at ExecuteEvent, which turns it into a list of execution
 * types, looks for the first fitting action record and then lets HandlePostExecution deal with
 * comments, walking and the active command. A TGActionInfo carries the outcome from step to step.
 * Many methods are empty or return a neutral value here, for derived classes to replace.
 */
#include "qsplayer/objects/managedObject.h"

#include "baselib/geometry.h"
#include "baselib/log.h"
#include "datastruct/datagrp.h"
#include "datastruct/tableids.h"
#include "graphicslib/picture.h"
#include "qscommon/geometryFunctions.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/animationGame.h"
#include "qsplayer/objects/characterGame.h"
#include "qsplayer/objects/textGame.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <algorithm>
#include <optional>

namespace
{
// The types of command actions without and with an item (both run the
// actions of execution type 6).
constexpr TypeActionExecution kCommandNoItem = static_cast<TypeActionExecution>(10);
// GetActionsToTest writes these two values as the literals 10 and 11, and ExecuteMatchingAction
// picks its case by them, so constants and literals must change together.
constexpr TypeActionExecution kCommandWithItem = static_cast<TypeActionExecution>(11);

// The fall-back types of an item used on the object, searched among the
// item's own actions: for each type of the object's list, the "other" type
// (the item's action names this object) before the "both" type.
void AddItemTypes(TypeActionExecution tested, std::vector<TypeActionExecution>& out)
{
    auto add = [&out](TypeActionExecution other, TypeActionExecution both) {
        out.push_back(other);
        out.push_back(both);
    };
    // A tested type outside these four adds nothing, and with an empty result ExecuteEvent does
    // not look at the item's actions. A tested list holding only kCommandWithItem from this set
    // yields two entries, eExecutionTypeActionCommandOther and then
    // eExecutionTypeActionCommandBoth.
    if (tested == eExecutionTypeFixtureDropped)
        add(eExecutionTypeFixtureDroppedOther, eExecutionTypeFixtureDroppedBoth);
    else if (tested == kCommandWithItem)
        add(eExecutionTypeActionCommandOther, eExecutionTypeActionCommandBoth);
    else if (tested == eExecutionTypeCombinedCommandMouseClickIm)
        add(eExecutionTypeActionCommandImOther, eExecutionTypeActionCommandImBoth);
    else if (tested == eExecutionTypeFixtureDroppedIm)
        add(eExecutionTypeFixtureDroppedImOther, eExecutionTypeFixtureDroppedImBoth);
}

// The types that turn the character towards the object when they run at
// once.
bool AlignsOnImmediateExecution(TypeActionExecution type)
{
    switch (type)
    {
    case eExecutionTypeLeftMouseDblClickIm:
    case eExecutionTypeLeftMouseHoldIm:
    case eExecutionTypeRightMouseClickIm:
    case eExecutionTypeCommandMouseClickIm:
    case eExecutionTypeCombinedCommandMouseClickIm:
    case eExecutionTypeFixtureDroppedIm: return true;
    default: return false;
    }
}
} // namespace

TManagedObject::TManagedObject() = default;

TManagedObject::TManagedObject(const TQuorvellanObject& object) : TQuorvellanObject(object) {}

TManagedObject::~TManagedObject()
{
    // The derived parts are already destroyed here, so a virtual call made on the way ends in this
    // class's own version. The object manager is told last, when animations and text have let go.
    HideMainAnimation();
    ReleaseOtherAnimations();
    // However the object came to be deleted, no running animation may keep
    // it as an owner: one that was given the object without the object
    // knowing (or that it forgot) lets go of it here.
    TGAnimation::DetachEverywhere(this);
    if (m_pText)
        m_pText->DetachOwner(this);
    m_pText = nullptr;
    if (g_pGameControl)
        g_pGameControl->GetObjectManager().ForgetObject(this);
}

// --- animations and texts ---

void TManagedObject::HideMainAnimation()
{
    if (!m_pMainAnimation)
        return;
    TGAnimation* animation = m_pMainAnimation;
    // The pointer is cleared before the hide, so a call back into AnimationStopped finds no main
    // animation left to clear.
    SetMainAnimationPointer(nullptr);
    TGAnimation::HideAnimation(animation, this);
}

void TManagedObject::AnimationStopped(TGAnimation* animation)
{
    // The animation is only compared by address, never used, and one this object does not know
    // changes nothing.
    if (m_pMainAnimation == animation)
        SetMainAnimationPointer(nullptr);
    m_otherAnimations.erase(std::remove(m_otherAnimations.begin(), m_otherAnimations.end(), animation),
                            m_otherAnimations.end());
}

wxString TManagedObject::GetOwnerName() const
{
    return GetName().c_str();
}

TId TManagedObject::GetOwnerId() const
{
    return GetId();
}

void TManagedObject::TextFinished(TGText* text)
{
    // A text that ends after another has taken its place must not clear its successor, hence the
    // comparison.
    if (m_pText == text)
        m_pText = nullptr;
}

void TManagedObject::SetText(TGText* text)
{
    // One attached text: a text attached before lets go of this object.
    if (m_pText && m_pText != text)
        m_pText->DetachOwner(this);
    // Null is allowed and just leaves the object without a text; passing the text already attached
    // does not detach it first.
    m_pText = text;
    if (text)
        text->SetOwner(this);
}

void TManagedObject::SetAnimation(TGAnimation* animation)
{
    if (!animation)
        return;
    // Only an object's record names a main animation.
    const TQuorvellanObject main =
        GetId().GetTableId() == eObjects ? GetLink(Fld::ObjectAnimation) : TQuorvellanObject();
    // The data record decides the role: the animation named by ObjectAnimation becomes the main
    // one and replaces a different one, which is hidden first. Anything else joins the other
    // animations, once at most.
    if (!main.IsEmpty() && animation->GetDataObject() == main)
    {
        if (m_pMainAnimation && m_pMainAnimation != animation)
            HideMainAnimation();
        SetMainAnimationPointer(animation);
        return;
    }
    if (std::find(m_otherAnimations.begin(), m_otherAnimations.end(), animation) == m_otherAnimations.end())
        m_otherAnimations.push_back(animation);
}

void TManagedObject::RemoveAnimations()
{
    HideMainAnimation();
    // Hidden by record: a hide tells this object, which changes the list.
    std::vector<TQuorvellanObject> records;
    // The records are copied before the list is emptied, so the second loop needs no animation
    // pointer that an earlier hide might have made stale.
    for (TGAnimation* animation : m_otherAnimations)
        records.push_back(animation->GetDataObject());
    m_otherAnimations.clear();
    for (const TQuorvellanObject& record : records)
        TGAnimation::HideAnimation(record);
}

// Unlike RemoveAnimations, this hides just the main animation; the others are merely detached from
// this object and not told to hide.
void TManagedObject::ClearAnimations()
{
    HideMainAnimation();
    ReleaseOtherAnimations();
}

void TManagedObject::ReleaseOtherAnimations()
{
    // The list is taken first: nothing a detach does may change it under
    // the walk.
    std::vector<TGAnimation*> others;
    others.swap(m_otherAnimations);
    for (TGAnimation* animation : others)
        animation->DetachOwner(this);
}

void TManagedObject::RemoveSprites()
{
    if (m_pPicture)
        m_pPicture->RemoveSprite();
    if (m_pMainAnimation)
        m_pMainAnimation->RemoveSprites();
}

bool TManagedObject::IsMovingObject() const
{
    return m_pMainAnimation && m_pMainAnimation->IsMoveAnimation();
}

// A strict "less than" as sorting needs it, giving ascending centres. Objects with equal centres
// count as equivalent, so their order among themselves is kept only by a stable sort.
bool TManagedObject::CompObjectCenter(const TManagedObject* a, const TManagedObject* b)
{
    return a->GetCenter() < b->GetCenter();
}

// --- simple operations of the base ---

bool TManagedObject::IsWalkable() const
{
    return false;
}

void TManagedObject::AlignCharacter(TGCharacter*) const {}

int TManagedObject::GetCenter() const
{
    return m_center;
}

void TManagedObject::SetActive(bool active)
{
    // Only the change from active to inactive hides the main animation; switching on again does
    // not bring it back here.
    if (m_active && !active)
        HideMainAnimation();
    m_active = active;
}

void TManagedObject::SetActiveSprite(bool) {}

void TManagedObject::ShowSnoopAnimation(bool) {}

wxString TManagedObject::GetLanguageName() const
{
    return wxString();
}

void TManagedObject::Load() {}

void TManagedObject::Save() {}

void TManagedObject::HandlePreExecution(TGEventInfo&) {}

void TManagedObject::SetAlpha() {}

int TManagedObject::GetDirection() const
{
    // The same value Draw passes for the other animations, which get no direction of their own.
    return -1;
}

void TManagedObject::GetActionList(TQList&) const {}

bool TManagedObject::ReceiveItem(TGEventInfo&)
{
    // False means the item was not taken, upon which HandlePostExecution lets the character speak
    // a comment instead.
    return false;
}

void TManagedObject::DecreaseLifetime()
{
    // Stops at 0; a negative lifetime is left as it is.
    if (m_lifetime > 0)
        --m_lifetime;
}

// --- opacity and drawing ---

void TManagedObject::SetDestAlpha(int percent, int ms)
{
    // Percentages outside 0 to 100 are clamped, so 150 ends at 1.0. The fade starts from the
    // current opacity, so a new call in the middle of a fade causes no jump.
    m_fadeDestAlpha = static_cast<float>(std::clamp(percent, 0, 100)) / 100.0f;
    m_fadeStartAlpha = m_alpha;
    m_fadeDuration = ms;
    if (ms == 0 && m_fadeDestAlpha != m_alpha)
    {
        m_alpha = m_fadeDestAlpha;
        SetAlpha();
    }
    m_fadeTimer.SetTime();
}

void TManagedObject::AdvanceFade()
{
    // The exact float comparison works because the end of a fade assigns the destination itself
    // rather than a computed value.
    if (m_alpha == m_fadeDestAlpha)
        return;
    const int64_t elapsed = m_fadeTimer.GetTime();
    // Linear between start and destination: from 1.0 to 0.4 with a duration of 500, an elapsed
    // time of 250 gives 1.0 - 0.6 * 250 / 500 = 0.7. The division is reached only while time is
    // left.
    if (elapsed < m_fadeDuration)
        m_alpha = m_fadeStartAlpha + (m_fadeDestAlpha - m_fadeStartAlpha) * static_cast<float>(elapsed) /
                                         static_cast<float>(m_fadeDuration);
    else
        m_alpha = m_fadeDestAlpha;
    SetAlpha();
}

void TManagedObject::Draw()
{
    // The fade advances only while the object is active and being drawn. The picture serves as
    // fallback when the main animation has neither a valid sprite nor a model, and the text comes
    // on top.
    if (m_active)
    {
        AdvanceFade();
        if (m_pMainAnimation && (m_pMainAnimation->IsSpriteIndexValid() || m_pMainAnimation->IsModelAnimation()))
            m_pMainAnimation->Draw(m_alpha, m_tintColour, GetDirection());
        else if (m_pPicture)
            m_pPicture->Draw(m_alpha, m_tintColour);
        if (m_pText)
        {
            m_pText->CalculateCurrentText();
            // The text may have ended and told this object.
            if (m_pText)
                m_pText->Draw(m_alpha);
        }
    }
    // Outside the active test on purpose of the order here: the other animations are drawn for an
    // inactive object too, after its own picture and text, and at full opacity whatever m_alpha
    // is.
    for (TGAnimation* animation : m_otherAnimations)
    {
        if (animation->IsSpriteIndexValid())
            animation->Draw(1.0f, m_tintColour, -1);
    }
}

// --- polygons and hit tests ---

void TManagedObject::SetPolygon(const std::vector<wxPoint>& points)
{
    if (!CreatePolygonsFromPointList(points, m_polygons))
        QLOG_WARNING("Illegal polygon border for object '%s' (id: %d)", GetNameWithParents(3),
                     GetId().GetObjectId());
    // Computed even after the warning, so that the rectangle matches whatever m_polygons now
    // holds; IsInside relies on both.
    m_boundingRect = GetBoundingBox(m_polygons);
}

bool TManagedObject::IsInside(const wxPoint& point) const
{
    // The cheap tests come first: an inactive object is never hit, and the polygons are searched
    // only for points within their bounding box.
    return m_active && RectContains(m_boundingRect, point) && IsPointInsidePolygon(point, m_polygons);
}

bool TManagedObject::IsInside(const wxPoint& point, const TGDetectInfo&) const
{
    return IsInside(point);
}

bool TManagedObject::IsReached(TGCharacter* character) const
{
    // Reached means standing exactly on m_position; one pixel beside it does not count, nor does a
    // missing character.
    return character && character->GetPosition() == m_position;
}

// --- the game record ---

TQuorvellanObject TManagedObject::GetGameRecord()
{
    // Without a running game the handle is empty, so callers get a record to ask rather than a
    // null pointer.
    if (!g_pGameControl || !g_pGameControl->GetQuorvellan())
        return TQuorvellanObject();
    return g_pGameControl->GetQuorvellan()->GetGame();
}

bool TManagedObject::IsMenuScene()
{
    return GetGameRecord().GetLink(Fld::GameCurrentScene).GetBool(Fld::SceneIsMenu);
}

// --- events ---

void TManagedObject::ExecuteEvent(TGEventInfo& info)
{
    // The handlers called on the way (a walk stopped, a direction set)
    // change no scene while this object, which the change would delete,
    // handles its event.
    std::optional<TGScene::TBusy> busy;
    // Held until the method returns, since members are still read after the actions were started.
    if (g_pGameControl)
        busy.emplace(g_pGameControl->GetScene());
    HandlePreExecution(info);

    TGActionInfo action;
    std::vector<TypeActionExecution> types;
    types.reserve(8);
    GetActionsToTest(info, types, action);

    const bool hover = info.event == eMouseEventEntersArea || info.event == eMouseEventLeavesArea;
    // Turning towards the object makes sense only for a character standing at it, so mouse
    // movement and objects that count as reached from anywhere are left out.
    if (!hover && !m_alwaysReached && info.character && IsReached(info.character))
        AlignCharacter(info.character);

    TQuorvellanObject game = GetGameRecord();
    // Remembered before any action starts: if the command differs afterwards, HandlePostExecution
    // leaves the new choice alone.
    const TQuorvellanObject commandBefore = game.GetLink(Fld::GameActiveCommand);

    TQList actions;
    GetActionList(actions);
    ExecuteMatchingAction(actions, types, info, action);

    if (!action.executed && !action.walkFirst)
    {
        if (info.event == eMouseEventLeftDblClick || info.event == eMouseEventLeftHold)
        {
            // A double click or hold without a fitting action is tried again as a left click. This
            // also replaces the flags in action, so it can end in a comment as a click does, while
            // HandlePostExecution still receives the original event.
            TGEventInfo click = info;
            click.event = eMouseEventLeftClick;
            types.clear();
            GetActionsToTest(click, types, action);
            ExecuteMatchingAction(actions, types, click, action);
        }
        if (!action.executed && !action.walkFirst && !info.item.IsEmpty() && m_testItemActions)
        {
            std::vector<TypeActionExecution> itemTypes;
            // After a retry as a click, these are the click's types, not those of the double click
            // or hold.
            for (TypeActionExecution tested : types)
                AddItemTypes(tested, itemTypes);
            if (!itemTypes.empty())
            {
                TQList itemActions;
                info.item.GetList(Fld::ObjectActions, itemActions);
                TGEventInfo onItem = info;
                // Roles are swapped: the item's actions are searched with this object in the place
                // of the item, so ActionFixture is compared with this object.
                onItem.item = TTObject(*this);
                ExecuteMatchingAction(itemActions, itemTypes, onItem, action);
            }
        }
    }

    action.commandChanged = game.GetLink(Fld::GameActiveCommand) != commandBefore;
    if (!m_skipPostExecution && !IsMenuScene())
        HandlePostExecution(info, action);
}

// Appends to types without clearing it, so a caller that reuses the list must empty it first. The
// flags comment, itemDropped, hover and reached are set anew, whereas executed and walkFirst
// belong to ExecuteMatchingAction.
void TManagedObject::GetActionsToTest(const TGEventInfo& info, std::vector<TypeActionExecution>& types,
                                      TGActionInfo& action) const
{
    const bool menu = IsMenuScene();
    action.comment = false;
    action.itemDropped = false;
    action.hover = false;
    action.reached = m_alwaysReached || (info.character && IsReached(info.character));

    auto add = [&types](int type) { types.push_back(static_cast<TypeActionExecution>(type)); };
    // The types in brackets of a list are tested only outside menu scenes.
    auto addOutsideMenu = [&](std::initializer_list<int> list) {
        if (!menu)
            for (int type : list)
                add(type);
    };

    // A left click has three lists, for no item, a picked item and an item in use that is not
    // picked. In a menu scene only eExecutionTypeLeftMouseClickIm remains of them.
    const bool itemInUse = !info.item.IsEmpty();
    switch (info.event)
    {
    case eMouseEventLeftClick:
        add(eExecutionTypeLeftMouseClickIm);
        if (!itemInUse)
            addOutsideMenu({10, 18});
        else if (info.picked)
            addOutsideMenu({3, 25, 20, 26});
        else
            addOutsideMenu({11, 21, 19, 22});
        if (!menu)
        {
            // A comment needs a reached object; an unreached click without an executed action goes
            // to ClickedWithoutReach instead.
            action.comment = action.reached;
            action.itemDropped = itemInUse && info.picked;
        }
        break;
    case eMouseEventRightClick:
        addOutsideMenu({0});
        add(eExecutionTypeRightMouseClickIm);
        break;
    case eMouseEventLeftDblClick:
        addOutsideMenu({12});
        add(eExecutionTypeLeftMouseDblClickIm);
        break;
    case eMouseEventLeftHold:
        addOutsideMenu({14});
        add(eExecutionTypeLeftMouseHoldIm);
        break;
    case eMouseEventEntersArea:
        add(eExecutionTypeMouseEntersArea);
        action.hover = true;
        break;
    case eMouseEventLeavesArea:
        add(eExecutionTypeMouseLeavesArea);
        action.hover = true;
        break;
    default: break;
    }

    // The standard command without an item stays silent: a click on a reached object that has no
    // fitting action then has no effect in HandlePostExecution.
    if (menu || (info.command.IsStandardCommand() && !itemInUse))
        action.comment = false;
}

// Starts at most one action. Records are the outer loop, so an earlier record wins over a later
// one whatever the order of the types. The result flags are cleared on entry, hence they describe
// the latest search, but anyObject survives from one search to the next.
void TManagedObject::ExecuteMatchingAction(const TQList& actions, const std::vector<TypeActionExecution>& types,
                                           const TGEventInfo& info, TGActionInfo& action)
{
    action.executed = false;
    action.walkFirst = false;
    TQuorvellanObject game = GetGameRecord();
    for (TQuorvellanObject* record : actions)
    {
        const int type = record->GetInt(Fld::ActionExecutionType);
        const TQuorvellanObject fixture = record->GetLink(Fld::ActionFixture);
        const TTButton command(record->GetLink(Fld::ActionCommand));
        const bool anyItem = fixture.IsAnyObject();
        const bool itemMatches = anyItem || fixture == info.item;
        const bool itemEmpty = fixture.IsEmpty() && !anyItem;
        // An action may name the command itself or a button linked to it through ButtonGroup.
        const bool commandMatches = (command.IsCommand() && command == info.command) ||
                                    command.IsLinked(Fld::ButtonGroup, info.command);

        for (TypeActionExecution tested : types)
        {
            bool match = false;
            switch (static_cast<int>(tested))
            {
            case eExecutionTypeFixtureDropped:
            case eExecutionTypeFixtureDroppedIm: match = type == tested && itemMatches; break;
            case eExecutionTypeFixtureDroppedBoth:
            case eExecutionTypeFixtureDroppedImBoth:
            case eExecutionTypeFixtureDroppedOther:
            case eExecutionTypeFixtureDroppedImOther:
            case eExecutionTypeActionCommandBoth:
            case eExecutionTypeActionCommandImBoth:
            case eExecutionTypeActionCommandOther:
            case eExecutionTypeActionCommandImOther:
            {
                // This range test relies on the order of the enumeration: the four command types
                // must stay between these two bounds and the dropped types outside them.
                const bool needsCommand = tested >= eExecutionTypeActionCommandBoth &&
                                          tested <= eExecutionTypeActionCommandImOther;
                match = type == tested && itemMatches && (!needsCommand || commandMatches);
                // Set even if the action then cannot run from afar; after a failure it keeps
                // HandlePostExecution from resetting the command.
                if (match && anyItem)
                    action.anyObject = true;
                break;
            }
            // With no item in use, an action that names an item or accepts any item must not
            // match, so the fixture has to be empty.
            case kCommandNoItem: match = type == eExecutionTypeActionCommand && commandMatches && itemEmpty; break;
            case kCommandWithItem: match = type == eExecutionTypeActionCommand && commandMatches && itemMatches; break;
            case eExecutionTypeCommandMouseClickIm:
                match = type == eExecutionTypeActionCommandIm && commandMatches && itemEmpty;
                break;
            case eExecutionTypeCombinedCommandMouseClickIm:
                match = type == eExecutionTypeActionCommandIm && commandMatches && itemMatches;
                break;
            default: match = type == tested; break;
            }
            if (!match)
                continue;

            action.matchedType = static_cast<TypeActionExecution>(type);
            // Immediacy is asked of the tested type, not of the record's own type, which differ
            // for command actions.
            if (action.reached || TTAction::IsImmediateExecutionType(tested))
                action.executed = true;
            else if (anyItem)
                continue; // an action for any item never sends the character walking
            else
            {
                // Nothing is started yet. ExecuteEvent skips its fall-backs on this flag, and
                // HandlePostExecution sends the character here for a click.
                action.walkFirst = true;
                return;
            }

            if (info.character && !m_alwaysReached && game.GetBool(Fld::GameAlignCharacterOnImExecution) &&
                AlignsOnImmediateExecution(tested))
            {
                // Stopping comes first, so that the angle is taken from where the character
                // stands. With the object at (300, 200) and the character at (100, 200), delta is
                // (200, 0).
                info.character->StopWalking(true);
                const wxPoint delta = m_position - info.character->GetPosition();
                info.character->SetValue(Fld::CharacterDirection,
                                         GetAngle(static_cast<float>(delta.x), static_cast<float>(delta.y)),
                                         eSendEventOnChange);
            }
            TGAction::AddRunningAction(*record);
            return;
        }
    }
}

void TManagedObject::HandlePostExecution(TGEventInfo& info, const TGActionInfo& action)
{
    if (!action.executed)
    {
        if (action.comment)
        {
            const bool give = info.command.GetInt(Fld::ButtonCommandType) == 2;
            // ReceiveItem is asked only for a give command or a dropped item, and only with an
            // item at hand; if it declines or is not asked, the character comments.
            const bool received = (give || action.itemDropped) && !info.item.IsEmpty() && ReceiveItem(info);
            if (!received && info.character)
                info.character->ShowComment(info.command);
        }
        else if (!action.hover && !action.reached && info.character)
            ClickedWithoutReach(info.character, info.event);
    }

    TQuorvellanObject game = GetGameRecord();
    const int behaviour = game.GetInt(Fld::GameCommandBehaviour);
    // What follows is for executed actions other than hover, and for failures on a reached object
    // that allow a comment. A click that still needs a walk stops here and keeps its command and
    // item.
    if (action.commandChanged || (action.executed && action.hover) || (!action.executed && !action.comment))
        return;

    if (!info.item.IsEmpty() && !info.picked)
        game.ClearLink(Fld::GameUsedItem, true);

    // Behaviour 0 resets the command after success and failure, 2 only after success, and other
    // values keep it. A failure with anyObject set does not reset either.
    const bool reset = action.executed ? (behaviour == 0 || behaviour == 2) : (!action.anyObject && behaviour == 0);
    if (reset)
    {
        // The interface is the parent of the command used, so the reset affects that interface and
        // takes its own standard command. A picked item is given up together with the command.
        TQuorvellanObject interface = info.command.GetParent();
        interface.SetLink(Fld::InterfaceActiveCommand, interface.GetLink(Fld::InterfaceStandardCommand), true);
        if (info.picked && g_pGameControl)
            g_pGameControl->GetObjectManager().RemoveItem(true);
    }
}

void TManagedObject::ClickedWithoutReach(TGCharacter* character, TMouseEventEnum event)
{
    if (!character)
        return;
    // Runs no action itself: the target is noted on the character and the kind of click in the
    // object manager.
    character->SetLink(Fld::CharacterDestinationObject, *this, true);
    if (g_pGameControl)
        g_pGameControl->GetObjectManager().SaveEventInfo(event);
}
