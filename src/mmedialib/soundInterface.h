// The one interface through which the player plays and controls sound.
//
// TSoundInterface holds the five volume settings, the muted and disabled
// switches, the one background-music track and the state of the scene sound
// fade. It routes Play by sound type and answers the sound signals
// (4096-4112) of layers that only know TSignalSlot. Everything that touches
// the list of sounds is left to the virtual operations, which TSoundBase and
// the streaming sound manager implement.
#pragma once

#include "baselib/sharedenums.h"
#include "baselib/signalslot.h"
#include "baselib/utils.h"

#include <wx/arrstr.h>
#include <wx/filename.h>
#include <wx/string.h>

#include <atomic>
#include <optional>

class TSoundItem;

// What a script changes of one sound; a value not given keeps the sound's
// own.
struct TSoundProperties
{
    std::optional<int> volume;  // 0..100, scaled by the setting of the type given with it
    std::optional<int> balance; // -100..100
    std::optional<bool> loop;
    std::optional<int> offset;  // milliseconds from the start (0 rewinds)
};

class TSoundInterface : public TSignalSlot
{
public:
    TSoundInterface();
    ~TSoundInterface() override;
    TSoundInterface(const TSoundInterface&) = delete;
    TSoundInterface& operator=(const TSoundInterface&) = delete;

    // Answers the sound signals; see the table in soundInterface.cpp.
    void Signal(const TSignalData& input, TSignalData& output) override;

    // Virtual operations, implemented by the sound base and the manager. A
    // file names a sound by its path cut before the first "#"; file lookups
    // ignore letter case. A sound id is an int, -1 meaning none.

    // Muting keeps every sound running at gain 0; unmuting restores gains.
    virtual void Mute(bool mute) = 0;
    virtual bool IsSeekable(const wxFileName& file) = 0;
    // Resumes what PauseAll or TogglePause paused.
    virtual void ContinueAll() = 0;
    // Pauses every sound that is not paused yet, flagging it paused; it
    // resumes where it was.
    virtual void PauseAll() = 0;
    // Stops and deletes every sound.
    virtual void CleanUp() = 0;
    virtual void Stop(const wxFileName& file) = 0;
    virtual bool Stop(int id) = 0;
    virtual bool TogglePause(int id) = 0;
    // The id of the first sound of the file while it plays, else -1.
    virtual int GetExistingSoundID(const wxFileName& file) = 0;
    // The path of the sound while it plays or is paused, else empty.
    virtual wxString GetExistingSoundFromID(int id) = 0;
    virtual bool SetStats(const wxFileName& file, int volume, int balance, TSoundTypeEnum type,
                          bool loop, int offset) = 0;
    virtual bool SetStats(int id, int volume, int balance, TSoundTypeEnum type, bool loop,
                          int offset) = 0;
    // The properties given of the sound with that id (a volume scaled by
    // the setting of `type`); false when there is no such sound.
    virtual bool SetProperties(int id, const TSoundProperties& properties, TSoundTypeEnum type) = 0;
    virtual void SetCurrentPosition(const wxFileName& file, long position) = 0;
    virtual bool IsPlaying(const wxFileName& file) = 0;
    virtual bool IsPlaying(int id) = 0;
    virtual bool IsPaused(int id) = 0;
    // Effective volume 0..100, -1 when there is no such sound.
    virtual int GetVolume(int id) = 0;
    // Balance -100..100, 0 when there is no such sound.
    virtual int GetBalance(int id) = 0;
    // Milliseconds, -1 when there is no such sound (or the length is unknown).
    virtual int GetOffset(int id) = 0;
    virtual int GetDuration(int id) = 0;
    virtual bool IsLoop(int id) = 0;
    virtual void FinishSoundFade() = 0;
    virtual void StartSoundFade(TFadeEnum type, int duration, bool fadeOutAll) = 0;
    // Advances the scene sound fade; called once a frame.
    virtual void UpdateSoundFade(bool finishNow) = 0;
    // Appends the developer listing of all sounds.
    virtual void PrintSounds(wxArrayString& lines) = 0;
    // The sound of the file survives the next scene sound fade.
    virtual void Keep(const wxFileName& file) = 0;
    // Removes sounds that have played to their end; called once a frame.
    virtual void Update() = 0;
    // Starts a sound; its id, or -1.
    virtual int Play(const wxFileName& file, int volume, int balance, bool loop, bool reuse,
                     bool fadeIn, TSoundTypeEnum type, int offset) = 0;
    // The sound of the file fades out with the next scene sound fade.
    virtual void FadeOut(const wxFileName& file) = 0;
    // Re-scales playing sounds to new settings; -1 leaves a setting alone.
    virtual void AdjustVolume(int music, int sound, int speech, int movie, int global) = 0;
    virtual bool SetStats(TSoundItem* item, int volume, int balance, TSoundTypeEnum type,
                          bool loop, int offset) = 0;
    // True while a sound of the file exists that has neither ended nor been
    // stopped (a paused one counts). Play asks it before it keeps the
    // background music it already has.
    virtual bool HasLiveSound(const wxFileName& file) = 0;

    // Starts a sound of the given type: music becomes the one looping
    // background track, walking sounds reuse their stopped item, and nothing
    // plays while sounds are disabled. The new sound's id, or -1.
    int Play(const wxFileName& file, int volume, int balance, bool loop, TSoundTypeEnum type,
             bool fade, int offset);
    // Every argument from 0 to 100 becomes its setting; the others leave it
    // unchanged and reach AdjustVolume as -1.
    void SetVolume(int music, int sound, int speech, int movie, int global);
    // value x the setting of the type / 100, truncated; 0 for an unknown type.
    int AdjustToGeneralVolume(int value, TSoundTypeEnum type) const;
    void DisableSounds(bool disable) { soundsDisabled = disable; }
    bool AreSoundsDisabled() const { return soundsDisabled.load(); }
    bool IsMuted() const { return muted.load(); }

    void StopBackgroundMusic(bool fade);
    void KeepCurrentBackgroundMusic();
    void KeepCurrentBackgroundMusicIfSameAs(const wxFileName& file);
    const wxFileName& GetBackgroundMusic() const { return backgroundMusic; }
    TFadeEnum GetSoundFadeType() const { return soundFadeType; }

    int GetMusicVolume() const { return musicVolume; }
    int GetSoundVolume() const { return soundVolume; }
    int GetSpeechVolume() const { return speechVolume; }
    int GetMovieVolume() const { return movieVolume; }
    int GetGlobalVolume() const { return globalVolume; }

    // The path that identifies a sound file: the full path cut before its
    // first "#" (the container-entry suffix of a pseudo path).
    static wxString SoundPath(const wxFileName& file);
    static wxString SoundPath(const wxString& path);
    // Two files are the same music track when their sound paths are equal,
    // letter case included.
    static bool IsSameTrack(const wxFileName& a, const wxFileName& b);

protected:
    // Both switches are read without a lock by the cut-scene player's audio
    // thread and by the signal queries.
    std::atomic<bool> soundsDisabled{false};
    std::atomic<bool> muted{false};
    TFadeEnum soundFadeType = eFadeNo;
    TTimer soundFadeTimer;
    float soundFadeDuration = 0.0f;
    wxFileName backgroundMusic;
    int soundVolume = 100;
    int musicVolume = 100;
    int speechVolume = 100;
    int movieVolume = 100;
    int globalVolume = 100;
};
