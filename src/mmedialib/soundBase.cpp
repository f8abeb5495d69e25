/*
 * Keeps a list of sound items and runs the operations on it that need no knowledge of decoding or
 * output. An operation takes listMutex, finds its item by path or id, changes the item's flags and
 * output together, and mostly ends with StreamsChanged so a derived manager can react. The paused,
 * stopped and ended flags decide which items a lookup or a loop still sees. Scene fades use the
 * same list: StartSoundFade sets the type and the timer, repeated UpdateSoundFade calls move the
 * gains, and FinishFadeIn returns everything to the state without a fade.
 */
#include "mmedialib/soundBase.h"

#include "mmedialib/soundStream.h"

#include <algorithm>

using TLock = std::lock_guard<std::recursive_mutex>;

// Defined here rather than in the header because the unique_ptr member needs the complete
// soundengine::Stream type, which the header only declares forward.
TSoundItem::TSoundItem() = default;
TSoundItem::~TSoundItem() = default;

TSoundBase::TSoundBase() = default;

TSoundBase::~TSoundBase()
{
    // Empties the list while listMutex still exists. Members are destroyed in reverse order of
    // declaration, so the mutex would otherwise be gone before the items.
    TLock lock(listMutex);
    items.clear();
}

// ---------------------------------------------------------------------------
// Lookups

TSoundItem* TSoundBase::GetSoundItem(const wxString& path)
{
    // item->path holds the path cut before its first "#", so the argument has to be brought to the
    // same form before comparing.
    const wxString wanted = SoundPath(path);
    for (auto& item : items)
        if (!item->ended && !item->stopped && item->path.IsSameAs(wanted, false))
            return item.get();
    return nullptr;
}

TSoundItem* TSoundBase::GetSoundItem(int id)
{
    for (auto& item : items)
        if (!item->ended && !item->stopped && item->id == id)
            return item.get();
    return nullptr;
}

// The path is compared as given, without SoundPath, so the caller must pass it in the form the
// items store.
TSoundItem* TSoundBase::GetFreeSoundItem(const wxString& path)
{
    for (auto& item : items)
        if (!item->ended && item->stopped && item->path == path)
            return item.get();
    return nullptr;
}

// The pointer is dangling after this call. Loops over items must not call it, because it erases
// the node they stand on; StopFadeOutSounds erases through its iterator instead.
void TSoundBase::RemoveItem(TSoundItem* item)
{
    item->Stop();
    items.remove_if([item](const std::unique_ptr<TSoundItem>& p) { return p.get() == item; });
}

// ---------------------------------------------------------------------------
// Operations on items

// A reusable item is stopped and kept for the next Play of its file; any
// other is deleted.
bool TSoundBase::StopItem(TSoundItem* item)
{
    if (!item)
        return false;
    if (item->reusable)
    {
        item->Stop();
        item->stopped = true;
    }
    else
        RemoveItem(item);
    return true;
}

void TSoundBase::Stop(const wxFileName& file)
{
    TLock lock(listMutex);
    StopItem(GetSoundItem(file.GetFullPath()));
    StreamsChanged();
}

bool TSoundBase::Stop(int id)
{
    TLock lock(listMutex);
    const bool stopped = StopItem(GetSoundItem(id));
    StreamsChanged();
    return stopped;
}

void TSoundBase::CleanUp()
{
    TLock lock(listMutex);
    for (auto& item : items)
        item->Stop();
    items.clear();
}

void TSoundBase::Mute(bool mute)
{
    TLock lock(listMutex);
    muted = mute;
    // Only the gain changes. Muted sounds keep running, so they are at the right position when
    // mute ends.
    for (auto& item : items)
    {
        if (mute)
            item->ResetVolume();
        else
            item->UpdateVolume();
    }
    StreamsChanged();
}

void TSoundBase::PauseAll()
{
    TLock lock(listMutex);
    for (auto& item : items)
    {
        // Items already paused are skipped, but stopped reusable ones are not, so they get the
        // paused flag too.
        if (item->paused || item->ended)
            continue;
        // Paused, not stopped: the music goes on where it was after a video.
        item->paused = true;
        item->Pause();
    }
    StreamsChanged();
}

void TSoundBase::ContinueAll()
{
    TLock lock(listMutex);
    for (auto& item : items)
    {
        if (!item->paused || item->ended)
            continue;
        item->paused = false;
        // A stopped reusable item loses its paused flag but must stay silent until it is played
        // anew.
        if (item->stopped)
            continue;
        // The gain goes to 0 before output resumes, so that nothing is heard while mute is on.
        if (muted)
            item->ResetVolume();
        item->Play();
    }
    StreamsChanged();
}

bool TSoundBase::TogglePause(int id)
{
    TLock lock(listMutex);
    TSoundItem* item = GetSoundItem(id);
    if (!item)
        return false;
    if (item->paused)
    {
        item->paused = false;
        if (muted)
            item->ResetVolume();
        item->Play();
    }
    else
    {
        item->paused = true;
        item->Pause();
    }
    StreamsChanged();
    return true;
}

bool TSoundBase::IsPlaying(const wxFileName& file)
{
    TLock lock(listMutex);
    TSoundItem* item = GetSoundItem(file.GetFullPath());
    return item && !item->paused && item->IsPlaying();
}

// T is deduced from none, so passing false gives bool and passing -1 gives int. The answer is
// returned by value, and no reference to the item outlives the lock.
template <typename T, typename F>
T TSoundBase::AskItem(int id, T none, F ask)
{
    TLock lock(listMutex);
    TSoundItem* item = GetSoundItem(id);
    return item ? ask(*item) : none;
}

bool TSoundBase::IsPlaying(int id)
{
    return AskItem(id, false, [](TSoundItem& item) { return !item.paused && item.IsPlaying(); });
}

bool TSoundBase::IsPaused(int id)
{
    return AskItem(id, false, [](TSoundItem& item) { return item.paused; });
}

int TSoundBase::GetVolume(int id)
{
    return AskItem(id, -1, [](TSoundItem& item) { return item.GetVolume(); });
}

int TSoundBase::GetBalance(int id)
{
    return AskItem(id, 0, [](TSoundItem& item) { return item.GetPan(); });
}

int TSoundBase::GetOffset(int id)
{
    return AskItem(id, -1, [](TSoundItem& item) { return item.GetOffset(); });
}

int TSoundBase::GetDuration(int id)
{
    return AskItem(id, -1, [](TSoundItem& item) { return item.GetDuration(); });
}

bool TSoundBase::IsLoop(int id)
{
    return AskItem(id, false, [](TSoundItem& item) { return item.IsLoop(); });
}

bool TSoundBase::IsSeekable(const wxFileName& file)
{
    TLock lock(listMutex);
    TSoundItem* item = GetSoundItem(file.GetFullPath());
    return item && item->IsSeekable();
}

int TSoundBase::GetExistingSoundID(const wxFileName& file)
{
    TLock lock(listMutex);
    TSoundItem* item = GetSoundItem(file.GetFullPath());
    // A paused item counts here only if its output still reports playing, whereas
    // GetExistingSoundFromID accepts the paused flag alone.
    return item && item->IsPlaying() ? item->id : -1;
}

wxString TSoundBase::GetExistingSoundFromID(int id)
{
    TLock lock(listMutex);
    TSoundItem* item = GetSoundItem(id);
    if (item && (item->IsPlaying() || item->paused))
        return item->path;
    return wxString();
}

bool TSoundBase::SetStats(const wxFileName& file, int volume, int balance, TSoundTypeEnum type,
                          bool loop, int offset)
{
    // Held across both the lookup and the item overload, so no other thread can delete the item in
    // between. A failed lookup hands null to that overload, which must accept it.
    TLock lock(listMutex);
    return SetStats(GetSoundItem(file.GetFullPath()), volume, balance, type, loop, offset);
}

bool TSoundBase::SetStats(int id, int volume, int balance, TSoundTypeEnum type, bool loop,
                          int offset)
{
    TLock lock(listMutex);
    return SetStats(GetSoundItem(id), volume, balance, type, loop, offset);
}

void TSoundBase::SetCurrentPosition(const wxFileName& file, long position)
{
    TLock lock(listMutex);
    if (TSoundItem* item = GetSoundItem(file.GetFullPath()))
        item->SetPosition(position);
}

void TSoundBase::Keep(const wxFileName& file)
{
    TLock lock(listMutex);
    // Replaces whatever role the item had, including an earlier mark from FadeOut.
    if (TSoundItem* item = GetSoundItem(file.GetFullPath()))
        item->fade = eFadeKeep;
}

void TSoundBase::FadeOut(const wxFileName& file)
{
    TLock lock(listMutex);
    TSoundItem* item = GetSoundItem(file.GetFullPath());
    // Only marks the item; the fade steps do the lowering and removal. Items that are kept or
    // fading in retain their role.
    if (item && item->fade == eFadeNo)
        item->fade = eFadeOut;
}

bool TSoundBase::HasLiveSound(const wxFileName& file)
{
    TLock lock(listMutex);
    return GetSoundItem(file.GetFullPath()) != nullptr;
}

// ---------------------------------------------------------------------------
// Scene sound fade: one fade type for all sounds (soundFadeType) and a role
// per item (fade: 1 rises, 2 falls and goes, 10 is left alone).

void TSoundBase::StopFadeOutSounds()
{
    for (auto it = items.begin(); it != items.end();)
    {
        if ((*it)->fade == eFadeOut)
        {
            (*it)->Stop();
            // Reusable items are erased here as well, unlike in StopItem. erase returns the next
            // node, so the loop does not advance by itself.
            it = items.erase(it);
        }
        else
            ++it;
    }
}

// The role stays eFadeIn, so UpdateSoundFade can go on raising these items until FinishFadeIn
// clears it.
void TSoundBase::StartFadeInSounds()
{
    for (auto& item : items)
    {
        if (item->fade != eFadeIn)
            continue;
        if (muted)
            item->ResetVolume();
        item->Play();
    }
}

void TSoundBase::FinishFadeIn()
{
    for (auto& item : items)
    {
        // Keep lasts for one fade only: back at eFadeNo, the item can be faded out by the next
        // scene change.
        if (item->fade == eFadeKeep)
            item->fade = eFadeNo;
        else if (item->fade == eFadeIn)
        {
            if (!muted)
                item->UpdateVolume();
            item->fade = eFadeNo;
        }
    }
    soundFadeType = eFadeNo;
}

void TSoundBase::StartSoundFade(TFadeEnum type, int duration, bool fadeOutAll)
{
    TLock lock(listMutex);
    soundFadeType = type;
    // Fade out then in: each half takes half the time.
    soundFadeDuration = static_cast<float>(type == eFadeInAndOut ? duration >> 1 : duration);
    // Only items without a role are marked, which spares the kept ones and those about to fade in.
    if (fadeOutAll)
        for (auto& item : items)
            if (item->fade == eFadeNo)
                item->fade = eFadeOut;
    // With eFadeNo the change is immediate, and with eFadeIn the old sounds go at once while the
    // new ones rise. eFadeToNew overlaps both. The two remaining fades start nothing yet: their
    // new sounds wait until the old ones have fallen silent.
    if (type == eFadeNo || type == eFadeIn)
        StopFadeOutSounds();
    if (type == eFadeNo || type == eFadeIn || type == eFadeToNew)
        StartFadeInSounds();
    if (type == eFadeNo)
        FinishFadeIn();
    soundFadeTimer.SetTime();
    StreamsChanged();
}

void TSoundBase::UpdateSoundFade(bool finishNow)
{
    TLock lock(listMutex);
    if (soundFadeType == eFadeNo)
        return;
    const float t = static_cast<float>(soundFadeTimer.GetTime());
    const float d = soundFadeDuration;
    // A duration of 0 never enters this branch, so the divisions by d below are safe from zero.
    // For eFadeInAndOut with duration 1000, d is 500: at t = 125 the falling sounds get factor
    // 0.75, and in the second half the rising ones get 0.25 at the same point.
    if (d > t && !finishNow)
    {
        // Scaling would make muted sounds audible. The timer runs on, so the fade still ends on
        // time.
        if (muted)
            return;
        const bool raise = soundFadeType == eFadeIn || soundFadeType == eFadeToNew;
        const bool lower = soundFadeType == eFadeOut || soundFadeType == eFadeInAndOut ||
                           soundFadeType == eFadeToNew;
        for (auto& item : items)
        {
            if (raise && item->fade == eFadeIn)
                item->ScaleVolume(t / d);
            else if (lower && item->fade == eFadeOut)
                item->ScaleVolume(1.0f - t / d);
        }
        return;
    }
    StopFadeOutSounds();
    switch (soundFadeType)
    {
    case eFadeOut:
        StartFadeInSounds();
        FinishFadeIn();
        break;
    case eFadeInAndOut:
        // The second half: the same length of fade-in follows.
        StartFadeInSounds();
        // soundFadeDuration already holds half the time and stays as it is. With the type now
        // eFadeIn, the next expiry takes the default case and ends the fade.
        soundFadeType = eFadeIn;
        soundFadeTimer.SetTime();
        break;
    default: FinishFadeIn(); break;
    }
}

// Ends the whole fade in one call, while UpdateSoundFade(true) on the first half of eFadeInAndOut
// only moves on to the second.
void TSoundBase::FinishSoundFade()
{
    TLock lock(listMutex);
    if (soundFadeType == eFadeNo)
        return;
    StopFadeOutSounds();
    // eFadeIn is left out because its sounds were started when that fade, or that half, began.
    if (soundFadeType == eFadeOut || soundFadeType == eFadeInAndOut || soundFadeType == eFadeToNew)
        StartFadeInSounds();
    FinishFadeIn();
}

// ---------------------------------------------------------------------------
// Developer listing

wxString TSoundBase::GetFadeTypeAsString(TFadeEnum type)
{
    switch (type)
    {
    case eFadeNo: return "No Fade";
    case eFadeIn: return "Fade In";
    case eFadeOut: return "Fade Out";
    case eFadeInAndOut: return "Fade InAndOut";
    case eFadeToNew: return "Fade To New";
    case eFadeKeep: return "Keep";
    default: return wxString();
    }
}

void TSoundBase::PrintSounds(wxArrayString& lines)
{
    TLock lock(listMutex);
    if (items.empty())
    {
        lines.Add("No Loaded Sounds");
        return;
    }
    if (soundFadeType != eFadeNo)
    {
        lines.Add("Current Sound Fade: " + GetFadeTypeAsString(soundFadeType));
        lines.Add(wxString());
    }
    lines.Add("Loaded Sounds:");
    auto yesNo = [](bool value) { return wxString(value ? "True" : "False"); };
    for (auto& item : items)
    {
        if (item->ended)
            continue;
        lines.Add("Sound File: " + item->path);
        lines.Add(wxString::Format("Volume: %d, Balance: %d", item->GetVolume(), item->GetPan()));
        // Streamed is not stored anywhere; it is shown as the opposite of reusable.
        lines.Add("Paused: " + yesNo(item->paused) + ", Streamed: " + yesNo(!item->reusable) +
                  ", Stopped: " + yesNo(item->stopped));
        lines.Add("Sound Fade: " + GetFadeTypeAsString(item->fade));
        lines.Add(wxString());
    }
}
