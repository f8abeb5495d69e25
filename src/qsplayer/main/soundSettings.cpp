/*
 * Passes the start-up's five volumes to the sound manager first, then disables its sounds if the
 * settings ask for none.
 */
#include "qsplayer/main/soundSettings.h"

#include "mmedialib/soundInterface.h"
#include "qsplayer/main/startup.h"

void ApplySoundSettings(TSoundInterface& sound, const TStartupSettings& settings)
{
    sound.SetVolume(settings.musicVolume, settings.soundVolume, settings.speechVolume, settings.movieVolume,
                    settings.globalVolume);
    if (settings.noSounds)
        sound.DisableSounds(true);
}
