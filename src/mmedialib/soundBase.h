// The part of the sound manager that does not depend on decoding or output:
// the list of sound items, lookups by file and id, stop, pause, resume and
// mute, the scene sound fades and the developer listing.
#pragma once

#include "mmedialib/soundInterface.h"

#include <list>
#include <memory>
#include <mutex>

namespace soundengine
{
class Stream;
}

// One sound of the manager. The flags and values are the manager's
// bookkeeping; the virtual operations act on the output.
class TSoundItem
{
public:
    TSoundItem();
    virtual ~TSoundItem();
    TSoundItem(const TSoundItem&) = delete;
    TSoundItem& operator=(const TSoundItem&) = delete;

    // Starts or resumes output.
    virtual void Play() = 0;
    // Stops output and rewinds to the start.
    virtual void Stop() = 0;
    virtual void SetPosition(long position) = 0;
    // Gain := effectiveVolume / 100.
    virtual void UpdateVolume() = 0;
    // Gain := 0.
    virtual void ResetVolume() = 0;
    // Gain := factor x effectiveVolume / 100.
    virtual void ScaleVolume(float factor) = 0;
    virtual int GetVolume() = 0;
    virtual int GetPan() = 0;
    virtual bool IsPlaying() = 0;
    virtual bool IsSeekable() = 0;
    virtual int GetOffset() = 0;
    virtual int GetDuration() = 0;
    virtual bool IsLoop() = 0;
    // Pauses output, keeping the position.
    virtual void Pause() = 0;

    wxString path;       // sound path (cut before the first "#")
    int id = -1;         // unique for the process
    bool paused = false; // by PauseAll or TogglePause
    bool stopped = false; // a reusable item that was stopped; only the reuse lookup finds it
    bool reusable = false; // walking sounds: never removed by Stop or by ending
    bool ended = false;  // played to its end; deleted at the next Update
    TFadeEnum fade = eFadeNo; // 0 none, 1 fading in, 2 fading out, 10 kept
    TSoundTypeEnum soundType = eSoundTypeSound;
    std::unique_ptr<soundengine::Stream> stream; // null when the sound could not be opened
    int volume = 100;             // requested, 0..100
    float effectiveVolume = 100.0f; // volume scaled by the setting of its type
    float balance = 0.0f;         // -1 left .. 1 right
    int startOffset = 0;          // milliseconds
};

class TSoundBase : public TSoundInterface
{
public:
    TSoundBase();
    ~TSoundBase() override;

    using TSoundInterface::Play;
    using TSoundInterface::SetStats;

    void Mute(bool mute) override;
    bool IsSeekable(const wxFileName& file) override;
    void ContinueAll() override;
    void PauseAll() override;
    void CleanUp() override;
    void Stop(const wxFileName& file) override;
    bool Stop(int id) override;
    bool TogglePause(int id) override;
    int GetExistingSoundID(const wxFileName& file) override;
    wxString GetExistingSoundFromID(int id) override;
    bool SetStats(const wxFileName& file, int volume, int balance, TSoundTypeEnum type, bool loop,
                  int offset) override;
    bool SetStats(int id, int volume, int balance, TSoundTypeEnum type, bool loop,
                  int offset) override;
    void SetCurrentPosition(const wxFileName& file, long position) override;
    bool IsPlaying(const wxFileName& file) override;
    bool IsPlaying(int id) override;
    bool IsPaused(int id) override;
    int GetVolume(int id) override;
    int GetBalance(int id) override;
    int GetOffset(int id) override;
    int GetDuration(int id) override;
    bool IsLoop(int id) override;
    void FinishSoundFade() override;
    void StartSoundFade(TFadeEnum type, int duration, bool fadeOutAll) override;
    void UpdateSoundFade(bool finishNow) override;
    void PrintSounds(wxArrayString& lines) override;
    void Keep(const wxFileName& file) override;
    void FadeOut(const wxFileName& file) override;
    bool HasLiveSound(const wxFileName& file) override;

    // "No Fade", "Fade In", "Fade Out", "Fade InAndOut", "Fade To New",
    // "Keep"; empty for the other values.
    static wxString GetFadeTypeAsString(TFadeEnum type);

protected:
    using TItemList = std::list<std::unique_ptr<TSoundItem>>;

    // Lookups; the caller holds listMutex. The first item in list order that
    // matches, or null. By path and id: items that have neither ended nor
    // been stopped, paths compared ignoring case. The reuse lookup: a stopped
    // item that has not ended, its path equal letter for letter.
    TSoundItem* GetSoundItem(const wxString& path);
    TSoundItem* GetSoundItem(int id);
    TSoundItem* GetFreeSoundItem(const wxString& path);

    // Steps of the scene sound fade; the caller holds listMutex.
    void StopFadeOutSounds();
    void StartFadeInSounds();
    void FinishFadeIn();

    // Called after an operation that starts, stops, pauses or resumes
    // sounds or changes their gain; the manager wakes its streaming thread.
    virtual void StreamsChanged() {}

    // Stops, unlinks and deletes the item.
    void RemoveItem(TSoundItem* item);
    // Stop of the interface for one item (null: false).
    bool StopItem(TSoundItem* item);
    // ask(item) for the item with that id, under the lock; `none` without one.
    template <typename T, typename F>
    T AskItem(int id, T none, F ask);

    // In the order the sounds were started; every lookup scans from the front.
    TItemList items;
    // Guards items, every item and the fade state. Recursive: operations that
    // hold it call others that take it again.
    std::recursive_mutex listMutex;
};
