// A sound interface for tests of everything that plays sound: it plays
// nothing, keeps a list of the sounds it was asked to start, and records
// every virtual call as one line of text, e.g.
//   "Play(music.ogg,80,0,loop,noreuse,fadein,0,0)=3"
// The routing, volumes, signals and background music of TSoundInterface
// itself run for real.
#pragma once

#include "mmedialib/soundInterface.h"

#include <wx/arrstr.h>

#include <set>
#include <string>
#include <vector>

// Keeps a list of pretend sounds in step with the calls it receives, so code that asks about a
// sound afterwards gets a consistent answer. Play adds an entry and hands out its id, the other
// overrides look the entry up with Find, and Stop and CleanUp remove entries. Commands are also
// written to the call log, while the queries by id and TogglePause leave no line there. No time
// passes in the fake: a sound stays in the list until it is stopped, whatever its length. The
// class takes no lock, so it has to be used from one thread at a time.
class TFakeSoundInterface : public TSoundInterface
{
public:
    struct Sound
    {
        int id;
        // Holds the result of SoundPath, not the name passed to Play, so both sides of a
        // comparison have to go through SoundPath.
        wxString path;
        int volume;
        int balance;
        bool loop;
        bool paused;
        TSoundTypeEnum type;
        int offset;
    };

    using TSoundInterface::Play;
    using TSoundInterface::SetStats;

    // Every call in order.
    std::vector<std::string> calls;
    // The sounds started and not stopped, in order.
    std::vector<Sound> sounds;
    // Files (sound paths) whose Play fails with -1.
    std::set<wxString> failing;
    // The first sound gets id 0, so 0 is a valid id and failure is -1. CleanUp does not set the
    // counter back, so an old id cannot match a later sound.
    int nextId = 0;

    // The swap leaves the log empty, so the next call answers just what happened since this one.
    std::vector<std::string> TakeCalls()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    // Letter case is ignored, and of several sounds with the same file the one started first is
    // found. The pointer leads into the vector, so it must not be kept across a Play, Stop or
    // CleanUp.
    Sound* Find(const wxFileName& file)
    {
        for (Sound& s : sounds)
            if (s.path.IsSameAs(SoundPath(file), false))
                return &s;
        return nullptr;
    }
    Sound* Find(int id)
    {
        for (Sound& s : sounds)
            if (s.id == id)
                return &s;
        return nullptr;
    }

    int Play(const wxFileName& file, int volume, int balance, bool loop, bool reuse, bool fadeIn,
             TSoundTypeEnum type, int offset) override
    {
        int id = -1;
        // Unlike Find, this lookup respects letter case. A failing file uses up no id and adds no
        // sound.
        if (!failing.count(SoundPath(file)))
        {
            id = nextId++;
            // A new entry is added even when reuse is set and the file is already in the list;
            // reuse shows up in the log alone.
            sounds.push_back({id, SoundPath(file), volume, balance, loop, false, type, offset});
        }
        // Recorded after the outcome is known, because the line ends with the id, or with -1 on
        // failure.
        Record("Play(" + Name(file) + "," + std::to_string(volume) + "," + std::to_string(balance) + "," +
               (loop ? "loop" : "noloop") + "," + (reuse ? "reuse" : "noreuse") + "," +
               (fadeIn ? "fadein" : "nofade") + "," + std::to_string(type) + "," + std::to_string(offset) +
               ")=" + std::to_string(id));
        return id;
    }
    void Stop(const wxFileName& file) override
    {
        Record("Stop(" + Name(file) + ")");
        // Removes one entry, so a second sound of the same file stays. Erase accepts the null of a
        // file that is not found.
        Erase(Find(file));
    }
    bool Stop(int id) override
    {
        Record("Stop(" + std::to_string(id) + ")");
        return Erase(Find(id));
    }
    void Keep(const wxFileName& file) override { Record("Keep(" + Name(file) + ")"); }
    // The sound stays in the list, so IsPlaying still answers true until a Stop.
    void FadeOut(const wxFileName& file) override { Record("FadeOut(" + Name(file) + ")"); }
    void Mute(bool mute) override
    {
        // Sets the inherited flag, so that code of the base class sees the mute state.
        muted = mute;
        Record(mute ? "Mute(1)" : "Mute(0)");
    }
    void AdjustVolume(int music, int sound, int speech, int movie, int global) override
    {
        Record("AdjustVolume(" + std::to_string(music) + "," + std::to_string(sound) + "," +
               std::to_string(speech) + "," + std::to_string(movie) + "," + std::to_string(global) + ")");
    }
    bool IsPlaying(const wxFileName& file) override
    {
        Record("IsPlaying(" + Name(file) + ")");
        const Sound* s = Find(file);
        // Only the first sound of the file counts: if that one is paused, the answer is false even
        // while a second one plays.
        return s && !s->paused;
    }
    bool IsPlaying(int id) override
    {
        const Sound* s = Find(id);
        return s && !s->paused;
    }
    // Paused sounds count here, in contrast to IsPlaying.
    bool HasLiveSound(const wxFileName& file) override { return Find(file) != nullptr; }
    void UpdateSoundFade(bool finishNow) override
    {
        Record(finishNow ? "UpdateSoundFade(1)" : "UpdateSoundFade(0)");
    }
    void StartSoundFade(TFadeEnum type, int duration, bool fadeOutAll) override
    {
        Record("StartSoundFade(" + std::to_string(type) + "," + std::to_string(duration) + "," +
               (fadeOutAll ? "1" : "0") + ")");
    }
    void FinishSoundFade() override { Record("FinishSoundFade()"); }
    void PauseAll() override
    {
        Record("PauseAll()");
        for (Sound& s : sounds)
            s.paused = true;
    }
    void ContinueAll() override
    {
        // This also resumes sounds that were paused one by one with TogglePause.
        Record("ContinueAll()");
        for (Sound& s : sounds)
            s.paused = false;
    }
    void CleanUp() override
    {
        Record("CleanUp()");
        sounds.clear();
    }
    void Update() override {}
    bool TogglePause(int id) override
    {
        Sound* s = Find(id);
        if (s)
            s->paused = !s->paused;
        // Tells whether the sound exists, not whether it is now paused.
        return s != nullptr;
    }
    bool IsPaused(int id) override
    {
        const Sound* s = Find(id);
        return s && s->paused;
    }
    int GetExistingSoundID(const wxFileName& file) override
    {
        const Sound* s = Find(file);
        // A paused sound answers -1, just like one that is not in the list.
        return s && !s->paused ? s->id : -1;
    }
    wxString GetExistingSoundFromID(int id) override
    {
        const Sound* s = Find(id);
        return s ? s->path : wxString();
    }
    bool SetStats(const wxFileName& file, int volume, int balance, TSoundTypeEnum type, bool loop,
                  int offset) override
    {
        // The line leaves out type, loop and offset, although they are applied; check those in the
        // list.
        Record("SetStats(" + Name(file) + "," + std::to_string(volume) + "," + std::to_string(balance) + ")");
        return Apply(Find(file), volume, balance, type, loop, offset);
    }
    bool SetStats(int id, int volume, int balance, TSoundTypeEnum type, bool loop, int offset) override
    {
        Record("SetStats(" + std::to_string(id) + "," + std::to_string(volume) + "," + std::to_string(balance) +
               ")");
        return Apply(Find(id), volume, balance, type, loop, offset);
    }
    bool SetStats(TSoundItem*, int, int, TSoundTypeEnum, bool, int) override { return false; }
    // Recorded as SetProperties(id,volume,balance,loop,offset), "-" for a
    // value not given.
    bool SetProperties(int id, const TSoundProperties& p, TSoundTypeEnum type) override
    {
        auto text = [](const auto& value) { return value ? std::to_string(*value) : std::string("-"); };
        Record("SetProperties(" + std::to_string(id) + "," + text(p.volume) + "," + text(p.balance) + "," +
               text(p.loop) + "," + text(p.offset) + ")");
        Sound* s = Find(id);
        if (!s)
            return false;
        // The type has no "not given" state, so it is taken over only together with a volume. A
        // call that sets just the balance leaves the type as it was.
        if (p.volume)
        {
            s->volume = *p.volume;
            s->type = type;
        }
        s->balance = p.balance.value_or(s->balance);
        // A given false ends looping here, which SetStats cannot do.
        s->loop = p.loop.value_or(s->loop);
        s->offset = p.offset.value_or(s->offset);
        return true;
    }
    int GetVolume(int id) override
    {
        const Sound* s = Find(id);
        // The list keeps the volume as it was passed; the general volume for the sound's type is
        // applied on each query.
        return s ? AdjustToGeneralVolume(s->volume, s->type) : -1;
    }
    int GetBalance(int id) override
    {
        const Sound* s = Find(id);
        return s ? s->balance : 0;
    }
    // Answers 0 for a known sound even if it was started with another offset, since the position
    // does not advance.
    int GetOffset(int id) override { return Find(id) ? 0 : -1; }
    int GetDuration(int) override { return -1; }
    bool IsLoop(int id) override
    {
        const Sound* s = Find(id);
        return s && s->loop;
    }
    bool IsSeekable(const wxFileName&) override { return false; }
    void SetCurrentPosition(const wxFileName&, long) override {}
    void PrintSounds(wxArrayString& lines) override
    {
        for (const Sound& s : sounds)
            lines.Add("Sound File: " + s.path);
    }

private:
    static std::string Name(const wxFileName& file) { return file.GetFullPath().utf8_string(); }
    void Record(const std::string& line) { calls.push_back(line); }
    bool Erase(const Sound* sound)
    {
        if (!sound)
            return false;
        // The pointer difference is the index, so the pointer must come from this vector: for the
        // third sound it is 2.
        sounds.erase(sounds.begin() + (sound - sounds.data()));
        return true;
    }
    static bool Apply(Sound* s, int volume, int balance, TSoundTypeEnum type, bool loop, int offset)
    {
        if (!s)
            return false;
        s->volume = volume;
        s->balance = balance;
        s->type = type;
        // Looping can be switched on but not off: a looping sound stays looping when loop is
        // false.
        s->loop = s->loop || loop;
        s->offset = offset;
        return true;
    }
};
