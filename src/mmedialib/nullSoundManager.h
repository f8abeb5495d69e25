// The sound manager that plays nothing.
//
// The master control starts with it so that a game runs (and its tests
// build) without a sound device; the streaming sound manager takes its
// place in the player. Everything of TSoundInterface itself (volumes, the
// muted and disabled switches, the background-music track, the signals)
// works as usual; every sound operation does nothing: Play answers -1 and
// no sound is ever found playing.
#pragma once

#include "mmedialib/soundInterface.h"

class TNullSoundManager : public TSoundInterface
{
public:
    using TSoundInterface::Play;
    using TSoundInterface::SetStats;

    TNullSoundManager() = default;
    ~TNullSoundManager() override = default;

    void Mute(bool mute) override { muted = mute; }
    bool IsSeekable(const wxFileName&) override { return false; }
    void ContinueAll() override {}
    void PauseAll() override {}
    void CleanUp() override {}
    void Stop(const wxFileName&) override {}
    bool Stop(int) override { return false; }
    bool TogglePause(int) override { return false; }
    int GetExistingSoundID(const wxFileName&) override { return -1; }
    wxString GetExistingSoundFromID(int) override { return wxString(); }
    bool SetStats(const wxFileName&, int, int, TSoundTypeEnum, bool, int) override { return false; }
    bool SetStats(int, int, int, TSoundTypeEnum, bool, int) override { return false; }
    bool SetProperties(int, const TSoundProperties&, TSoundTypeEnum) override { return false; }
    void SetCurrentPosition(const wxFileName&, long) override {}
    bool IsPlaying(const wxFileName&) override { return false; }
    bool IsPlaying(int) override { return false; }
    bool IsPaused(int) override { return false; }
    int GetVolume(int) override { return -1; }
    int GetBalance(int) override { return 0; }
    int GetOffset(int) override { return -1; }
    int GetDuration(int) override { return -1; }
    bool IsLoop(int) override { return false; }
    void FinishSoundFade() override {}
    void StartSoundFade(TFadeEnum, int, bool) override {}
    void UpdateSoundFade(bool) override {}
    void PrintSounds(wxArrayString&) override {}
    void Keep(const wxFileName&) override {}
    void Update() override {}
    int Play(const wxFileName&, int, int, bool, bool, bool, TSoundTypeEnum, int) override { return -1; }
    void FadeOut(const wxFileName&) override {}
    void AdjustVolume(int, int, int, int, int) override {}
    bool SetStats(TSoundItem*, int, int, TSoundTypeEnum, bool, int) override { return false; }
    bool HasLiveSound(const wxFileName&) override { return false; }
};
