// The start-up's sound settings handed to the sound manager.
#pragma once

class TSoundInterface;
struct TStartupSettings;

// The five volumes ("config.ini" or the defaults) go to the manager, which
// scales its sounds and sets the listener gain from them; with "ns" every
// later Play plays nothing. Called before any sound plays.
void ApplySoundSettings(TSoundInterface& sound, const TStartupSettings& settings);
