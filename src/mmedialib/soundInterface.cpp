#include "mmedialib/soundInterface.h"

TSoundInterface::TSoundInterface()
{
    soundFadeTimer.SetTime();
}

TSoundInterface::~TSoundInterface() = default;

wxString TSoundInterface::SoundPath(const wxString& path)
{
    const int hash = path.Find('#');
    return hash == wxNOT_FOUND ? path : path.Left(static_cast<size_t>(hash));
}

wxString TSoundInterface::SoundPath(const wxFileName& file)
{
    return SoundPath(file.GetFullPath());
}

bool TSoundInterface::IsSameTrack(const wxFileName& a, const wxFileName& b)
{
    return SoundPath(a) == SoundPath(b);
}

int TSoundInterface::Play(const wxFileName& file, int volume, int balance, bool loop,
                          TSoundTypeEnum type, bool fade, int offset)
{
    if (soundsDisabled)
        return -1;
    switch (type)
    {
    case eSoundTypeSpeech:
        return Play(file, volume, balance, loop, false, false, eSoundTypeSpeech, offset);
    case eSoundTypeMusic:
        // The track that is already playing goes on untouched. A track that
        // failed, was stopped or has ended is no longer there and is started
        // again.
        if (IsSameTrack(file, backgroundMusic) && HasLiveSound(backgroundMusic))
        {
            if (fade)
                Keep(backgroundMusic);
            return -1;
        }
        if (fade)
            FadeOut(backgroundMusic);
        backgroundMusic = file;
        // Background music always loops, whatever the caller asked.
        return Play(backgroundMusic, volume, balance, true, false, fade, eSoundTypeMusic, offset);
    default:
        return Play(file, volume, balance, loop, type == eSoundTypeWalkingSound, false, type, offset);
    }
}

void TSoundInterface::SetVolume(int music, int sound, int speech, int movie, int global)
{
    // A refused value leaves its setting and every sound of its type alone.
    auto take = [](int value, int& setting) {
        if (value < 0 || value > 100)
            return -1;
        setting = value;
        return value;
    };
    music = take(music, musicVolume);
    sound = take(sound, soundVolume);
    speech = take(speech, speechVolume);
    movie = take(movie, movieVolume);
    global = take(global, globalVolume);
    AdjustVolume(music, sound, speech, movie, global);
}

int TSoundInterface::AdjustToGeneralVolume(int value, TSoundTypeEnum type) const
{
    int setting = 0;
    switch (type)
    {
    case eSoundTypeMusic: setting = musicVolume; break;
    case eSoundTypeSound:
    case eSoundTypeWalkingSound: setting = soundVolume; break;
    case eSoundTypeSpeech: setting = speechVolume; break;
    case eSoundTypeMovie: setting = movieVolume; break;
    case eSoundTypeGlobal: setting = globalVolume; break;
    default: return 0;
    }
    return value * setting / 100;
}

void TSoundInterface::StopBackgroundMusic(bool fade)
{
    if (!backgroundMusic.GetFullPath().empty())
    {
        if (fade)
            FadeOut(backgroundMusic);
        else
            Stop(backgroundMusic);
    }
    backgroundMusic.Clear();
}

void TSoundInterface::KeepCurrentBackgroundMusic()
{
    Keep(backgroundMusic);
}

void TSoundInterface::KeepCurrentBackgroundMusicIfSameAs(const wxFileName& file)
{
    if (IsSameTrack(file, backgroundMusic))
        Keep(backgroundMusic);
}

// Signals of the displayed texts (speech), the cut-scene player (volumes,
// mute) and the graphics fade loop (fade steps):
//   4096 is playing (path)      -> reply 4096, value1 1/0
//   4097 is muted               -> reply 4097, value1 muted
//   4098 mute (value1 != 0)
//   4099 sounds disabled        -> reply 4099, value1
//   4100..4103 music, speech, movie, global volume -> reply id, value1
//   4104 play (path, volume, balance, loop, type) with fade, offset 0
//   4111 stop (path)
//   4112 update the sound fade (value1 != 0: finish now)
// Every other number leaves the reply at id 0.
void TSoundInterface::Signal(const TSignalData& input, TSignalData& output)
{
    output.id = 0;
    auto answer = [&output](int id, int value) {
        output.id = id;
        output.value1 = value;
    };
    switch (input.id)
    {
    case eSignalSoundIsPlaying: answer(input.id, IsPlaying(input.file) ? 1 : 0); break;
    case eSignalSoundIsMuted: answer(input.id, muted.load() ? 1 : 0); break;
    case eSignalSoundMute: Mute(input.value1 != 0); break;
    case eSignalSoundsDisabled: answer(input.id, soundsDisabled.load() ? 1 : 0); break;
    case eSignalMusicVolume: answer(input.id, musicVolume); break;
    case eSignalSpeechVolume: answer(input.id, speechVolume); break;
    case eSignalMovieVolume: answer(input.id, movieVolume); break;
    case eSignalGlobalVolume: answer(input.id, globalVolume); break;
    case eSignalSoundPlay:
        Play(input.file, input.value1, input.value2, input.value3 != 0,
             static_cast<TSoundTypeEnum>(input.value4), true, 0);
        break;
    case eSignalSoundStop: Stop(input.file); break;
    case eSignalSoundUpdateFade: UpdateSoundFade(input.value1 != 0); break;
    default: break;
    }
}
