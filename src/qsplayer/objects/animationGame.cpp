// The running list of animations: starting, hiding, preloading, the
// per-frame pass, menus, look-ups and savegames; the frame extras and the
// drawing of one animation. The console listings are in
// animationGameListing.cpp.
#include "qsplayer/objects/animationGame.h"

#include "baselib/log.h"
#include "datastruct/id.h"
#include "datastruct/quorvellan.h"
#include "datastruct/tableids.h"
#include "graphicslib/graphicsGlobals.h"
#include "graphicslib/graphicsInterface.h"
#include "graphicslib/paintControl.h"
#include "graphicslib/picture.h"
#include "mmedialib/soundInterface.h"
#include "modellib/modelAnimation.h"
#include "qscommon/modelAnimationHooks.h"
#include "qscommon/scripting/qorLua.h"
#include "qsplayer/control/gameControl.h"
#include "qsplayer/main/mainSDL.h"
#include "qsplayer/objects/actionGame.h"
#include "qsplayer/objects/managedObject.h"
#include "qsplayer/objects/traceFlags.h"
#include "qstables/animation.h"
#include "qstables/fieldNumbers.h"
#include "qstables/quorvellanGame.h"

#include <algorithm>
#include <limits>

// Keeps every animation of the game in RunningAnimations and takes it from its start through the
// per-frame steps to its end. StartAnimation looks up the entry of a data record and makes one if
// there is none; ContinueAnimations then steps the active ones; hides, unloads, clears and natural
// ends meet in RemoveEntry. Two fields of the active record steer this: AnimationActive says
// whether an entry is stepped, AnimationPreloaded whether it outlives its end. Operations that may
// call handlers or owners hold a TBusyList, so positions stay valid while they run, and code that
// calls a handler must test m_removed again afterwards.
std::vector<TGAnimation*> TGAnimation::RunningAnimations;
wxString TGAnimation::EventHandlerAnimStarted;
wxString TGAnimation::EventHandlerAnimStopped;

namespace
{
// The largest size_t, which no position in the list can reach; callers compare with it before they
// index.
constexpr size_t kNoEntry = static_cast<size_t>(-1);

// Operations of the list under way; while any runs, entries are only
// marked removed and freed when the outermost one ends.
int s_busy = 0;

bool Trace()
{
    return IsTracing(eTraceAnimations);
}

int ObjectNumber(const TQuorvellanObject& object)
{
    return object.GetId().GetObjectId();
}

// The empty test comes first, so the id is read only from a handle that refers to something.
bool IsOfTable(const TQuorvellanObject& object, int tableId)
{
    return !object.IsEmpty() && object.GetId().GetTableId() == tableId;
}

// Gives an empty handle as long as no game is loaded.
TQuorvellanObject CurrentScene()
{
    if (!g_pGameControl || !g_pGameControl->GetQuorvellan())
        return TQuorvellanObject();
    return g_pGameControl->GetQuorvellan()->GetGame().GetLink(Fld::GameCurrentScene);
}

bool SameName(const TQuorvellanObject& object, const TCharHolder& name)
{
    return object.GetName().Cmp(name) == 0;
}

// The first animation named `name` in the list field of `record`.
TQuorvellanObject FindNamedAnimation(const TQuorvellanObject& record, int field, const TCharHolder& name)
{
    TQList animations;
    record.GetList(field, animations);
    for (const TQuorvellanObject* animation : animations)
    {
        if (animation && SameName(*animation, name))
            return *animation;
    }
    return TQuorvellanObject();
}

// The format must take a string and two integers, in this order: the data record's name, the
// active record's number, the data record's number.
void TraceEntry(const char* format, const TGAnimation& entry)
{
    if (Trace())
        QLOG_MESSAGE(format, entry.GetDataObject().GetName().c_str(), ObjectNumber(entry),
                     ObjectNumber(entry.GetDataObject()));
}

// The format must take one string and one integer, the name and number of the record passed.
void TraceData(const char* format, const TQuorvellanObject& data)
{
    if (Trace())
        QLOG_MESSAGE(format, data.GetName().c_str(), ObjectNumber(data));
}

// Holds the list busy for one operation; the outermost one frees the
// entries removed meanwhile.
class TBusyList
{
public:
    // With `purge` false the guard only holds the list busy. If it is the outermost one, entries
    // removed meanwhile stay in the list, marked, until a later purging guard ends; the look-ups
    // pass over them until then.
    explicit TBusyList(bool purge = true) : m_purge(purge) { ++s_busy; }
    ~TBusyList()
    {
        // The count goes down whether or not this guard purges. Nested guards, for example a hide
        // called by a handler during the frame pass, bring it from 2 to 1 and free nothing; the
        // step from 1 to 0 does.
        if (--s_busy == 0 && m_purge)
            Purge();
    }
    TBusyList(const TBusyList&) = delete;
    TBusyList& operator=(const TBusyList&) = delete;

private:
    static void Purge()
    {
        // Destructors call no handler, so nothing is added meanwhile.
        ++s_busy;
        // The count is raised again first, so that a guard taken during a destructor goes from 2
        // back to 1 and cannot start a second purge on the list being walked.
        std::vector<TGAnimation*>& list = TGAnimation::RunningAnimations;
        for (TGAnimation*& entry : list)
        {
            if (entry->IsRemoved())
            {
                delete entry;
                // The slot is set to null and the list closed up in one go after the walk, which
                // keeps the iteration valid. Until then the list holds null pointers, and code
                // reached from a destructor must allow for them, as DetachEverywhere does.
                entry = nullptr;
            }
        }
        list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
        --s_busy;
    }

    bool m_purge;
};

// The position of the entry of `data`, entries removed meanwhile left out.
size_t FindEntry(const TQuorvellanObject& data)
{
    const std::vector<TGAnimation*>& list = TGAnimation::RunningAnimations;
    for (size_t i = 0; i < list.size(); ++i)
    {
        // Since removed entries are skipped, the same data record can be started anew while its
        // old instance still waits to be freed; the new one gets an entry of its own.
        if (!list[i]->IsRemoved() && list[i]->GetDataObject() == data)
            return i;
    }
    return kNoEntry;
}

// Makes the record that holds the state of one running instance, in the database `data` belongs
// to. Without a database, or if the creation fails, the result is empty and an error is logged,
// whether or not tracing is on; callers then give up without touching the list.
TQuorvellanObject CreateActiveRecord(const TQuorvellanObject& data)
{
    TQuorvellanObject handle(data);
    TQuorvellan* database = handle.GetQuorvellan();
    TQuorvellanObject active = database ? database->CreateActiveObject(eActiveAnimations, data) : TQuorvellanObject();
    if (active.IsEmpty())
        QLOG_ERROR("Animation \"%s\" (data id: %d) cannot be started: no active record could be made.",
                   data.GetName().c_str(), ObjectNumber(data));
    return active;
}
} // namespace

// --- one animation ---

TGAnimation::TGAnimation(const TQuorvellanObject& active, const TQuorvellanObject& data) : TCAnimation(active, data)
{
    m_dataObject.GetList(Fld::AnimationPropertyFrames, m_propertyFrames);
    m_ownerObject = m_dataObject.GetParent();
    // An outfit belongs to a character, so the owner moves up one level. The muting in
    // NextSpriteSelected and the matching in ReattachAnimations both compare with the character,
    // not with the outfit.
    if (IsOfTable(m_ownerObject, eOutfits))
        m_ownerObject = m_ownerObject.GetParent();
}

TGAnimation::~TGAnimation()
{
    if (graphics && !m_pictures.empty())
        graphics->GetPreloadedPicManager().StopPreloading(std::vector<TPictureIO*>(m_pictures));
    // Entries that went through RemoveEntry have told their owners already and have an empty owner
    // list here, so nobody is told twice.
    NotifyOwnersAnimationFinished();
}

void TGAnimation::Start(bool reverse, short size)
{
    // The caller goes on with this animation after the handler: a hide by
    // the handler frees it only with a later operation of the list.
    TBusyList busy(false);
    TCAnimation::Start(reverse, size);
    if (!EventHandlerAnimStarted.empty())
        LuaExecuteEventHandler(EventHandlerAnimStarted, this);
}

// Every condition must hold: a current picture, exactly one loop, not preloaded, a selected index
// and no random looping. In the other cases a picture may be shown again and has to stay.
bool TGAnimation::CanRemoveCurrentSprite() const
{
    return m_pCurrentSprite && GetAnimationLoops() == 1 && !IsPreloaded() &&
           GetInt(Fld::AnimationCurrentSpriteIndex) != -1 && !m_dataObject.GetBool(Fld::AnimationLoopRandom);
}

void TGAnimation::NextSpriteSelected() const
{
    if (m_propertyFrames.empty())
        return;
    const int index = GetInt(Fld::AnimationCurrentSpriteIndex);
    // -1 stands for no selected picture, so no frame record can apply.
    if (index == -1)
        return;
    // The walk does not stop at the first match: several records for the same index all take
    // effect, each with its own sound and action.
    for (const TQuorvellanObject* frame : m_propertyFrames)
    {
        if (!frame || frame->GetInt(Fld::AnimationFrameIndex) != index)
            continue;
        const wxFileName sound = frame->GetPath(Fld::AnimationFrameSound);
        if (!sound.GetFullPath().empty() && g_pGameControl && g_pGameControl->GetSoundManager())
        {
            bool muted = false;
            // A character's sound is dropped while the character is in another scene than the
            // current one. An object is judged by its parent, and only if that parent is a scene;
            // animations of other owners are not muted. The action further down is started even
            // when the sound is muted.
            if (IsOfTable(m_ownerObject, eCharacters))
                muted = m_ownerObject.GetLink(Fld::CharacterScene) != CurrentScene();
            else if (IsOfTable(m_ownerObject, eObjects))
            {
                const TQuorvellanObject scene = m_ownerObject.GetParent();
                muted = IsOfTable(scene, eScenes) && scene != CurrentScene();
            }
            if (!muted)
                g_pGameControl->GetSoundManager()->Play(sound, frame->GetInt(Fld::AnimationFrameSoundVolume),
                                                        frame->GetInt(Fld::AnimationFrameSoundBalance), false,
                                                        eSoundTypeSound, true, 0);
        }
        TQuorvellanObject action = frame->GetLink(Fld::AnimationFrameAction);
        if (!action.IsEmpty())
        {
            // Indices count from 0 and the name from 1: index 4 of an animation "Door" gives
            // "Door: Frame #5".
            action.SetName(wxString::Format("%s: Frame #%d", GetName().c_str(), index + 1));
            TGAction::AddRunningAction(action);
        }
    }
}

namespace
{
// Whether the part of a model's render target the model covered when it was
// last drawn lies within reach of the view: the rectangle, grown by a
// margin for what the model and the view move in a frame, meets the visible
// area. Never drawn yet: true.
bool ModelNearView(const modellib::ModelAnimation* animation, const TPictureIO& target)
{
    constexpr int kMargin = 64;
    const wxRect drawn = target.GetDestRect();
    if (drawn.width <= 0 || drawn.height <= 0 || !TPictureIO::s_pPaintControl)
        return true;
    const wxRect covered = animation->GetCurrentRect(drawn);
    const TPaintControl& paint = *TPictureIO::s_pPaintControl;
    const wxPoint origin = paint.GetOrigin() + paint.GetScrollPos();
    const wxSize visible = paint.GetVisibleSize();
    // The comparisons are strict. With origin.x 0 and a visible width of 1920, a model whose left
    // edge is at 1983 still counts (1919 < 1920) and one at 1984 does not; on the other side a
    // right edge at -63 counts and one at -64 does not.
    return covered.x - kMargin < origin.x + visible.x && covered.x + covered.width + kMargin > origin.x &&
           covered.y - kMargin < origin.y + visible.y && covered.y + covered.height + kMargin > origin.y;
}
} // namespace

void TGAnimation::Draw(float alpha, int tint, int direction)
{
    if (m_pModelAnimation)
    {
        // A model has no picture list to step through, so its render target is fetched as the
        // current picture at each draw; from here on both kinds take the same path.
        m_pCurrentSprite = modelhooks::RenderedSprite(m_pModelAnimation);
        // A model out of view is not drawn into its target (a draw renders
        // a whole multisampled 1024 x 1024 picture); its clock runs on.
        if (m_pCurrentSprite && ModelNearView(m_pModelAnimation, *m_pCurrentSprite))
            modelhooks::Render(m_pModelAnimation, direction, static_cast<long>(m_timer.GetTime()));
    }
    if (!m_pCurrentSprite)
        return;
    // The picture's own position is put back after the draw, so the animation's position and size
    // apply to this one draw only.
    const wxPoint saved = m_pCurrentSprite->GetPosition();
    m_pCurrentSprite->SetPosition(GetCurrentSpritePosition(), static_cast<short>(GetInt(Fld::AnimationSize)));
    m_pCurrentSprite->Draw(alpha, tint);
    m_pCurrentSprite->SetPosition(saved, -1);
}

void TGAnimation::SetParallax(int x, int y)
{
    for (TPictureIO* picture : m_pictures)
        picture->SetParallax(x, y);
}

bool TGAnimation::IsPreloaded() const
{
    return GetBool(Fld::AnimationPreloaded);
}

void TGAnimation::SetStartedByUser(bool startedByUser)
{
    // The flag lives in the active record, not in the instance, so that it is still there after a
    // savegame is loaded.
    SetValue(Fld::AnimationStartedByUser, startedByUser, eSendEventNever);
}

bool TGAnimation::IsStartedByUser() const
{
    return GetBool(Fld::AnimationStartedByUser);
}

void TGAnimation::NotifyOwnersAnimationFinished()
{
    // An owner told may give up further animations; the list is taken first.
    std::vector<TAnimationOwner*> owners;
    // After the swap m_owners is empty, so an owner that calls back into the list is no longer
    // found as an owner here, and a second call tells nobody.
    owners.swap(m_owners);
    for (TAnimationOwner* owner : owners)
        owner->AnimationStopped(this);
}

void TGAnimation::DetachOwner(TAnimationOwner* owner)
{
    auto found = std::find(m_owners.begin(), m_owners.end(), owner);
    if (found != m_owners.end())
        m_owners.erase(found);
}

void TGAnimation::DetachEverywhere(TAnimationOwner* owner)
{
    for (TGAnimation* animation : RunningAnimations)
    {
        // The null test is for slots that a purge has emptied but not yet closed up. The loop runs
        // until no occurrence is left, as DetachOwner takes out one at a time.
        while (animation && animation->HasOwner(owner))
            animation->DetachOwner(owner);
    }
}

bool TGAnimation::HasOwner(const TAnimationOwner* owner) const
{
    return std::find(m_owners.begin(), m_owners.end(), owner) != m_owners.end();
}

void TGAnimation::AddOwner(TAnimationOwner* owner)
{
    // Null and repeated owners are ignored. One HideAnimation by an owner is therefore enough to
    // give the animation up, however often that owner started it.
    if (owner && !HasOwner(owner))
        m_owners.push_back(owner);
}

void TGAnimation::ContinueStoppedAnimation()
{
    if (!m_stopped)
        return;
    m_stopped = false;
    TraceEntry("\"%s\" (active id: %d, data id: %d)", *this);
    // The clock kept running during the stop, so the length of the stop is taken off. If the timer
    // reads 5300 after a stop of 5000, it reads 300 again and the frame lasts as long as it would
    // have.
    m_timer.AdjustTimer(static_cast<long>(TGameControl::s_stopTime.GetTime()));
    // If the stop was longer than the time on the animation's clock, the result would be negative;
    // the frame then starts afresh.
    if (m_timer.GetTime() < 0)
        m_timer.SetTime();
}

void TGAnimation::Save()
{
    // Kept are preloaded animations, running or not, and active ones started on the user's behalf.
    // Everything else, including entries that only wait to be freed, becomes temporary.
    if (!m_removed && (IsPreloaded() || (GetBool(Fld::AnimationActive) && IsStartedByUser())))
    {
        int64_t elapsed = m_timer.GetTime();
        // A stopped animation has not had its clock corrected yet; that happens in
        // ContinueStoppedAnimation. The stop is taken off here, so 5300 with a stop of 5000 is
        // saved as 300.
        if (m_stopped)
            elapsed -= TGameControl::s_stopTime.GetTime();
        // The field holds an int while the timer gives 64 bits; a time out of range is stored as
        // the nearest limit instead of wrapping round.
        SetValue(Fld::AnimationCalledTime,
                 static_cast<int>(std::clamp<int64_t>(elapsed, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())), eSendEventOnChange);
        SetTemporary(false);
    }
    else
        SetTemporary(true);
}

void TGAnimation::Load()
{
    m_timer.SetTime();
    // The negative adjustment moves the start of the clock into the past: a saved 300 makes the
    // fresh timer read 300, and the frame goes on where it was saved.
    m_timer.AdjustTimer(-static_cast<long>(GetInt(Fld::AnimationCalledTime)));
    const int index = GetInt(Fld::AnimationCurrentSpriteIndex);
    // The saved index may not fit the pictures the data record has now. With 4 pictures, 0 to 3
    // are taken over; an index of 5 is set back to -1 and no picture is current.
    if (index < 0 || index >= GetFrameCount())
    {
        m_pCurrentSprite = nullptr;
        if (index != -1)
            SetValue(Fld::AnimationCurrentSpriteIndex, -1, eSendEventNever);
    }
    else
        m_pCurrentSprite = m_pictures[static_cast<size_t>(index)];
    // An animation that belongs to a cursor does not go on running after a load; it stays inactive
    // until it is started again.
    if (IsOfTable(m_ownerObject, eCursors))
        SetValue(Fld::AnimationActive, false, eSendEventNever);
    m_stopped = false;
    RefreshSprites();
}

void TGAnimation::CallStopHandler()
{
    if (EventHandlerAnimStopped.empty() || m_inStopHandler)
        return;
    // A handler that hides this same animation comes back here through HideAnimation; the flag
    // turns that inner call into nothing and the hide goes on without a second handler call. The
    // flag is also written after the handler returns, so the caller must hold the list busy to
    // keep the instance alive.
    m_inStopHandler = true;
    LuaExecuteEventHandler(EventHandlerAnimStopped, this);
    m_inStopHandler = false;
}

// --- the running list ---

void TGAnimation::RemoveEntry(size_t position)
{
    TGAnimation* entry = RunningAnimations[position];
    if (entry->m_removed)
        return;
    // Marked before the owners are told: an owner that looks the animation up or hides it again in
    // AnimationStopped no longer finds it, and a repeated RemoveEntry returns at once.
    entry->m_removed = true;
    entry->SetValue(Fld::AnimationActive, false, eSendEventNever);
    entry->NotifyOwnersAnimationFinished();
    if (s_busy == 0)
    {
        delete entry;
        // Outside any operation the later entries move down one position. A caller that walks the
        // list must hold it busy or go from the end to the front, as LoadAnimations does.
        RunningAnimations.erase(RunningAnimations.begin() + static_cast<std::ptrdiff_t>(position));
    }
}

// The list is held busy before the look-up, so that `entry` can still be read after the start
// handler has run. `reverse` and `size` count only when the clock is really started; an animation
// already running keeps its own.
TGAnimation* TGAnimation::StartAnimation(const TQuorvellanObject& data, TAnimationOwner* owner, bool reverse,
                                         short size)
{
    if (data.IsEmpty())
        return nullptr;
    std::vector<TSprite> sprites;
    data.GetSprites(Fld::AnimationSprites, sprites);
    // A model animation is rendered and has no picture list, so an empty list rules out only the
    // others.
    if (sprites.empty() && !TTAnimation::IsModelAnimation(data))
    {
        if (Trace())
            QLOG_WARNING("Animation has no frames: \"%s\" (Id: %d)", data.GetName().c_str(), ObjectNumber(data));
        return nullptr;
    }
    TBusyList busy;
    TGAnimation* entry = nullptr;
    const size_t position = FindEntry(data);
    if (position == kNoEntry)
    {
        const TQuorvellanObject active = CreateActiveRecord(data);
        if (active.IsEmpty())
            return nullptr;
        // In the list before it starts, so that the start handler finds it.
        entry = new THAnimation(active, data);
        RunningAnimations.push_back(entry);
        TraceEntry("Animation added: \"%s\" (active id: %d, data id: %d)", *entry);
        entry->Start(reverse, size);
        // The start handler may have hidden or unloaded the animation. The caller then gets null
        // and, as it was not made an owner yet, no AnimationStopped call either.
        if (entry->m_removed)
            return nullptr;
        entry->RefreshSprites();
        entry->SetCurrentSprite();
    }
    else
    {
        entry = RunningAnimations[position];
        const bool active = entry->GetBool(Fld::AnimationActive);
        if (entry->IsPreloaded())
        {
            if (active)
                TraceEntry("Preloaded animation is already running: \"%s\" (active id: %d, data id: %d)", *entry);
            else
            {
                TraceEntry("Showing preloaded animation: \"%s\" (active id: %d, data id: %d)", *entry);
                entry->Start(reverse, size);
                if (entry->m_removed)
                    return nullptr;
                entry->SetCurrentSprite();
            }
        }
        else if (!active)
            return nullptr;
        else
            TraceEntry("Animation is already running: \"%s\" (active id: %d, data id: %d)", *entry);
    }
    if (entry->m_removed)
        return nullptr;
    entry->AddOwner(owner);
    return entry;
}

void TGAnimation::HideAnimation(const TQuorvellanObject& data)
{
    TBusyList busy;
    // The position found stays valid for the call below, because a busy list is only appended to.
    const size_t position = FindEntry(data);
    if (position == kNoEntry)
    {
        TraceData("Cannot hide animation \"%s\" (Id: %d) because it is not running.", data);
        return;
    }
    HideAnimation(position, data);
}

void TGAnimation::HideAnimation(size_t position, const TQuorvellanObject&)
{
    if (position >= RunningAnimations.size())
        return;
    TBusyList busy;
    TGAnimation* entry = RunningAnimations[position];
    if (entry->m_removed)
        return;
    // Cleared before the handler runs, so a script that asks whether the animation is running gets
    // false.
    entry->SetValue(Fld::AnimationActive, false, eSendEventNever);
    entry->CallStopHandler();
    // The handler may have hidden or unloaded this entry itself; the owners have then been told
    // and nothing is left to do.
    if (entry->m_removed)
        return;
    if (entry->IsPreloaded())
    {
        TraceData("Preloaded animation hidden: \"%s\" (Id: %d)", entry->GetDataObject());
        // A preloaded entry stays in the list and does not reach RemoveEntry, which tells the
        // owners of the others; so they are told here.
        entry->NotifyOwnersAnimationFinished();
        return;
    }
    TraceEntry("Animation removed: \"%s\" (active id: %d, data id: %d)", *entry);
    RemoveEntry(position);
}

void TGAnimation::HideAnimation(TGAnimation* animation, TAnimationOwner* owner)
{
    if (!animation)
        return;
    TBusyList busy;
    auto found = std::find(RunningAnimations.begin(), RunningAnimations.end(), animation);
    if (found == RunningAnimations.end() || animation->m_removed)
    {
        if (Trace())
            QLOG_MESSAGE("Cannot hide animation \"%s\" (id: %d) because it is not running.",
                         animation->GetDataObject().GetName().c_str(), ObjectNumber(animation->GetDataObject()));
        return;
    }
    // With owners A and B, the hide by A only takes A off the list and the animation plays on; the
    // hide by B then leaves no owner and stops it. A null or unknown owner takes nobody off, so
    // the animation is hidden only if it had no owner anyway.
    animation->DetachOwner(owner);
    if (animation->m_owners.empty())
        HideAnimation(static_cast<size_t>(found - RunningAnimations.begin()), animation->GetDataObject());
    else if (Trace())
        QLOG_MESSAGE("Animation \"%s\" (id: %d) not hidden because there are still other owners of this animation.",
                     animation->GetDataObject().GetName().c_str(), ObjectNumber(animation->GetDataObject()));
}

void TGAnimation::PreloadAnimation(const TQuorvellanObject& data)
{
    if (data.IsEmpty())
        return;
    TBusyList busy;
    const size_t position = FindEntry(data);
    if (position != kNoEntry)
    {
        TraceData("Already existing animation preloaded: \"%s\" (Id: %d)", data);
        // Only the flag changes: a running animation plays on, and from now on its end or a hide
        // leaves it in the list.
        RunningAnimations[position]->SetValue(Fld::AnimationPreloaded, true, eSendEventNever);
        return;
    }
    TraceData("Animation preloaded: \"%s\" (id: %d)", data);
    const TQuorvellanObject active = CreateActiveRecord(data);
    if (active.IsEmpty())
        return;
    TGAnimation* entry = new TGAnimation(active, data);
    entry->SetValue(Fld::AnimationPreloaded, true, eSendEventNever);
    // Inactive from the beginning, so the frame pass does not step it; StartAnimation finds the
    // entry later and starts its clock.
    entry->SetValue(Fld::AnimationActive, false, eSendEventNever);
    if (graphics && !entry->m_pictures.empty())
        graphics->GetPreloadedPicManager().PreloadPictures(std::vector<TPictureIO*>(entry->m_pictures));
    RunningAnimations.push_back(entry);
}

void TGAnimation::UnloadAnimation(const TQuorvellanObject& data)
{
    if (data.IsEmpty())
        return;
    TBusyList busy;
    const size_t position = FindEntry(data);
    if (position == kNoEntry)
    {
        TraceData("Animation could not be unloaded because it is not preloaded: \"%s\" (id: %d)", data);
        return;
    }
    if (!RunningAnimations[position]->IsPreloaded())
        return;
    TraceData("Animation unloaded: \"%s\" (id: %d)", data);
    // Unlike a hide, this does not call the Lua stop handler; only the owners hear of it.
    RemoveEntry(position);
}

bool TGAnimation::AnimationIsRunning(const TQuorvellanObject& data)
{
    const TGAnimation* entry = GetAnimation(data);
    return entry && entry->GetBool(Fld::AnimationActive);
}

// The pointer holds only until an operation of the list frees the entry, so it should not be kept
// across calls that may hide or unload it.
TGAnimation* TGAnimation::GetAnimation(const TQuorvellanObject& data)
{
    const size_t position = FindEntry(data);
    return position == kNoEntry ? nullptr : RunningAnimations[position];
}

TQuorvellanObject TGAnimation::GetAnimationByName(const wxString& name)
{
    const TCharHolder wanted(name);
    for (const TGAnimation* entry : RunningAnimations)
    {
        // Compared with the name of the active record, not with that of the data record.
        if (!entry->m_removed && SameName(*entry, wanted))
            return *entry;
    }
    return TQuorvellanObject();
}

TQuorvellanObject TGAnimation::GetAnimationById(int objectId)
{
    for (const TGAnimation* entry : RunningAnimations)
    {
        // The number looked for is that of the data record, while the handle returned is the
        // active record.
        if (!entry->m_removed && ObjectNumber(entry->GetDataObject()) == objectId)
            return *entry;
    }
    return TQuorvellanObject();
}

void TGAnimation::GetAnimations(TQList& list)
{
    list.clear();
    for (const TGAnimation* entry : RunningAnimations)
    {
        if (!entry->m_removed)
            list.push_back(*entry);
    }
}

// The objects are searched in the order of the scene's list, and the first match wins if several
// objects have an animation of that name.
TQuorvellanObject TGAnimation::GetObjectAnimationByName(const TQuorvellanObject& scene,
                                                        const wxString& animationName)
{
    const TCharHolder wanted(animationName);
    TQList objects;
    scene.GetList(Fld::SceneObjects, objects);
    for (const TQuorvellanObject* object : objects)
    {
        const TQuorvellanObject found = object ? FindNamedAnimation(*object, Fld::ObjectAnimations, wanted)
                                               : TQuorvellanObject();
        if (!found.IsEmpty())
            return found;
    }
    return TQuorvellanObject();
}

TQuorvellanObject TGAnimation::GetObjectAnimationByName(const TQuorvellanObject& scene, const wxString& objectName,
                                                        const wxString& animationName)
{
    const TCharHolder wantedObject(objectName);
    const TCharHolder wanted(animationName);
    TQList objects;
    scene.GetList(Fld::SceneObjects, objects);
    for (const TQuorvellanObject* object : objects)
    {
        // Object names need not be unique: if the first object of that name lacks the animation,
        // the search goes on with the next.
        if (!object || !SameName(*object, wantedObject))
            continue;
        const TQuorvellanObject found = FindNamedAnimation(*object, Fld::ObjectAnimations, wanted);
        if (!found.IsEmpty())
            return found;
    }
    return TQuorvellanObject();
}

TQuorvellanObject TGAnimation::GetCharacterAnimationByName(const TQuorvellanObject& character,
                                                           const wxString& animationName)
{
    if (character.IsEmpty())
        return TQuorvellanObject();
    const TCharHolder wanted(animationName);
    static const int kOutfitFields[] = {Fld::OutfitRandomAnimations, Fld::OutfitStandingAnimations,
                                        Fld::OutfitTalkAnimations, Fld::OutfitWalkAnimations};
    TQList outfits;
    character.GetList(Fld::CharacterOutfits, outfits);
    for (const TQuorvellanObject* outfit : outfits)
    {
        if (!outfit)
            continue;
        // All four lists of one outfit are searched before the next outfit, so a walk animation of
        // the first outfit wins over a random animation of the same name in the second.
        for (int field : kOutfitFields)
        {
            const TQuorvellanObject found = FindNamedAnimation(*outfit, field, wanted);
            if (!found.IsEmpty())
                return found;
        }
    }
    return TQuorvellanObject();
}

// Works in two walks: the first steps the active entries and deals with those that ended, the
// second removes what is neither active nor preloaded. Because the list is busy, the second walk
// only marks, and the entries are freed when the guard goes.
void TGAnimation::ContinueAnimations()
{
    TBusyList busy;
    // Whether an entry may be due for deletion: one was found inactive or
    // ended (handlers run only then).
    bool inactiveSeen = false;
    // Animations started during the walk had their first step when they
    // started.
    const size_t count = RunningAnimations.size();
    for (size_t i = 0; i < count; ++i)
    {
        TGAnimation* entry = RunningAnimations[i];
        if (entry->m_removed)
            continue;
        if (!entry->GetBool(Fld::AnimationActive))
        {
            inactiveSeen = true;
            continue;
        }
        // StepActive returns true while the animation goes on. Entries stopped for a menu are not
        // stepped at all, so they cannot end in the meantime.
        if (entry->m_stopped || entry->StepActive())
            continue;
        // It ended by itself.
        inactiveSeen = true;
        // Owners of a preloaded entry are told now, since it stays in the list; those of the
        // others are told by RemoveEntry in the second walk, after the action and the stop
        // handler.
        if (entry->IsPreloaded())
            entry->NotifyOwnersAnimationFinished();
        const TQuorvellanObject action = entry->m_dataObject.GetLink(Fld::AnimationAction);
        if (!action.IsEmpty())
            TGAction::AddRunningAction(action);
        entry->CallStopHandler();
    }
    if (!inactiveSeen)
        return;
    // Here the size is read anew each time, so entries added by handlers are checked too. The
    // fields are tested again because a handler may have changed them since the first walk.
    for (size_t i = 0; i < RunningAnimations.size(); ++i)
    {
        TGAnimation* entry = RunningAnimations[i];
        if (!entry->m_removed && !entry->GetBool(Fld::AnimationActive) && !entry->IsPreloaded())
            RemoveEntry(i);
    }
}

void TGAnimation::ClearAnimations()
{
    TBusyList busy;
    // The stop handler is not called. As the size is read at each step, an animation that an owner
    // starts in reply is cleared as well.
    for (size_t i = 0; i < RunningAnimations.size(); ++i)
        RemoveEntry(i);
}

void TGAnimation::StopRunningAnimations()
{
    if (Trace())
        QLOG_MESSAGE("The following animations are stopped because changing from scene to a menu:");
    for (TGAnimation* entry : RunningAnimations)
    {
        // For an animation of a scene object the second parent is the scene. For an outfit's
        // animation it is the character, which is no scene, so those are stopped in every case.
        const TQuorvellanObject scene = entry->m_dataObject.GetParent().GetParent();
        if (IsOfTable(scene, eScenes) && scene.GetBool(Fld::SceneIsMenu))
            continue;
        entry->m_stopped = true;
        TraceEntry("\"%s\" (active id: %d, data id: %d)", *entry);
    }
    if (Trace())
        QLOG_MESSAGE("---end of stopped animations---");
}

void TGAnimation::ContinueStoppedAnimations()
{
    if (Trace())
        QLOG_MESSAGE("The following animations are continued because changing from menu to a scene:");
    for (TGAnimation* entry : RunningAnimations)
        entry->ContinueStoppedAnimation();
    if (Trace())
        QLOG_MESSAGE("---end of continued animations---");
}

void TGAnimation::ReattachAnimations(TManagedObject& managed)
{
    TAnimationOwner* owner = &managed;
    TBusyList busy;
    for (size_t i = 0; i < RunningAnimations.size(); ++i)
    {
        TGAnimation* entry = RunningAnimations[i];
        // Owners are pointers and are not part of the active record, so after a load the link is
        // made again through the owner record. Entries that already name this owner are skipped,
        // which makes repeated calls harmless.
        if (entry->m_removed || !entry->GetBool(Fld::AnimationActive) || entry->m_ownerObject.IsEmpty() ||
            entry->m_ownerObject != managed.GetObject() || entry->HasOwner(owner))
            continue;
        entry->m_owners.push_back(owner);
        managed.SetAnimation(entry);
    }
}

void TGAnimation::LoadAnimations()
{
    // Outside other operations of the list the old instances go before the
    // table is read; inside one (a handler loads a savegame) they are only
    // marked, and the records they still hold are not loaded again.
    std::vector<TGAnimation*> replaced;
    // Goes from the end to the front: if the list is not busy, RemoveEntry erases at once, and the
    // positions still to come stay right.
    for (size_t i = RunningAnimations.size(); i-- > 0;)
    {
        if (!RunningAnimations[i]->m_removed)
            replaced.push_back(RunningAnimations[i]);
        RemoveEntry(i);
    }
    // Without an outer operation the instances have just been deleted, so the pointers must not be
    // used in the comparison below.
    if (s_busy == 0)
        replaced.clear();
    TBusyList busy;
    if (!g_pGameControl || !g_pGameControl->GetQuorvellan())
        return;
    TQList records;
    g_pGameControl->GetQuorvellan()->GetList(eActiveAnimations, records, false);
    for (TQuorvellanObject* record : records)
    {
        // A record of an animation replaced just now (the load runs inside
        // another operation of the list) goes with it.
        const bool ofReplaced = std::any_of(replaced.begin(), replaced.end(),
                                            [record](const TGAnimation* entry) { return *entry == *record; });
        if (!record || ofReplaced)
            continue;
        const TQuorvellanObject data = record->GetLink(Fld::AnimationSavedObject);
        if (data.IsEmpty())
        {
            TraceData("Failed to load animation: \"%s\" (active id: %d). Could not find original animation.",
                      *record);
            // Stays in the table, but is not saved again.
            record->SetTemporary(true);
            continue;
        }
        TGAnimation* entry = new THAnimation(*record, data);
        // The clock and the current picture are restored before the entry joins the list. Start is
        // not called, so the Lua start handler does not run for loaded animations.
        entry->Load();
        RunningAnimations.push_back(entry);
        TraceEntry("Animation loaded: \"%s\" (active id: %d, data id: %d)", *entry);
    }
}

void TGAnimation::SaveAnimations()
{
    // Entries waiting to be freed are passed as well; Save marks their records temporary.
    for (TGAnimation* entry : RunningAnimations)
        entry->Save();
}

void TGAnimation::RegisterEventHandlerAnimStarted(const wxString& function)
{
    EventHandlerAnimStarted = function;
}

void TGAnimation::RegisterEventHandlerAnimStopped(const wxString& function)
{
    EventHandlerAnimStopped = function;
}

// --- the animation that follows its active record ---

THAnimation::THAnimation(const TQuorvellanObject& active, const TQuorvellanObject& data) : TGAnimation(active, data)
{
    // Registered only after the base class is built, when the data record, pictures and owner that
    // OnEvent relies on are in place.
    RegisterEventHandler(this, eEvtValueChanged);
}

THAnimation::~THAnimation()
{
    // This runs before the base destructors, so changes to the record during their clean-up no
    // longer reach OnEvent.
    UnRegisterEventHandler(this);
}

void THAnimation::OnEvent(TEventEnum, int field, TQuorvellanObject*)
{
    switch (field)
    {
    case Fld::AnimationActive:
    {
        // Only a write of true starts the clock; a write of false needs nothing here, as the next
        // frame pass finds the entry inactive and removes it unless it is preloaded.
        if (!GetBool(Fld::AnimationActive) || IsRemoved())
            return;
        TraceData("Activating preloaded animation: \"%s\" (Id: %d)", GetDataObject());
        // Freed, if at all, by a later operation of the list: this runs
        // inside the record's own write.
        TBusyList busy(false);
        Start(false, 100);
        if (!IsRemoved())
            SetCurrentSprite();
        return;
    }
    case Fld::AnimationLastFrame:
    case Fld::AnimationFirstFrame:
    {
        const int value = GetInt(field);
        // With 12 pictures, 15 becomes 12 and 0 becomes 1. The lower limit is applied last, so an
        // animation without pictures gets 1 and not 0.
        const int clamped = std::max(1, std::min(value, GetFrameCount()));
        if (clamped != value)
            SetValue(field, clamped, eSendEventNever);
        return;
    }
    default: return;
    }
}
