// Enumerations and numbers that several subsystems share: the signal numbers
// of the upward call-back interface, the kinds of sound and the kinds of fade
// (scene changes on the drawing side, scene sound fades on the sound side).
// Each has int as its underlying type, so any number read from a game file or
// a script converts to it safely; a value outside the list simply matches no
// case.
#pragma once

// Signal numbers of TSignalSlot::Signal (see signalslot.h).
enum TSignalEnum : int
{
    eSignalLoadProgress = 256,
    eSignalSoundIsPlaying = 4096,
    eSignalSoundIsMuted = 4097,
    eSignalSoundMute = 4098,
    eSignalSoundsDisabled = 4099,
    eSignalMusicVolume = 4100,
    eSignalSpeechVolume = 4101,
    eSignalMovieVolume = 4102,
    eSignalGlobalVolume = 4103,
    eSignalSoundPlay = 4104,
    eSignalSoundStop = 4111,
    eSignalSoundUpdateFade = 4112,
    eSignalUpdate = 4113,
    eSignalDrawInterfaces = 8193,
    eSignalDraw = 8194,
    eSignalPrintText = 8195,
    eSignalPrintTextLines = 8196
};

// The kind of a sound: chooses the volume setting that scales it and how the
// sound manager's Play treats it. Any other value is scaled to 0.
enum TSoundTypeEnum : int
{
    eSoundTypeMusic = 0,        // the one background-music track (music volume)
    eSoundTypeSound = 1,        // sound effect (sound volume)
    eSoundTypeSpeech = 2,       // speech (speech volume)
    eSoundTypeWalkingSound = 3, // reusable item (sound volume)
    eSoundTypeMovie = 4,        // movie volume
    eSoundTypeGlobal = 5        // global volume
};

// Fade kinds. 0 to 7 are the scene-change effects, 8 and 9 the two halves of
// the tunnel (pictures only), 10 marks a sound that a scene sound fade leaves
// playing (sounds only).
enum TFadeEnum : int
{
    eFadeNo = 0,
    eFadeIn = 1,
    eFadeOut = 2,
    eFadeInAndOut = 3,
    eFadeToNew = 4,
    eShiftLeft = 5,
    eShiftRight = 6,
    eTunnelEffect = 7,
    eTunnelEffectOut = 8,
    eTunnelEffectIn = 9,
    eFadeKeep = 10
};

// Mouse messages: what the frame loop makes of the mouse events, the numbers
// the message handlers and the scripts' mouse-event handler see.
enum TMessageEnum : int
{
    eEvtMouseMove = 1,
    eEvtMouseLeftButtonDoubleClick = 2,
    eEvtMouseLeftButtonDown = 3,
    eEvtMouseLeftButtonUp = 4,
    eEvtMouseLeftButtonHold = 5,
    eEvtMouseLeftButtonHolding = 6,
    eEvtMouseRightButtonDoubleClick = 7,
    eEvtMouseRightButtonDown = 8,
    eEvtMouseRightButtonUp = 9,
    eEvtMouseMiddleButtonDown = 10,
    eEvtMouseMiddleButtonUp = 11,
    eEvtMouseWheelUp = 12,
    eEvtMouseWheelDown = 13
};

// Horizontal text alignment of the bitmap fonts. 0 to 2 align each line on
// the anchor by itself; 3 and 4 centre the whole block on the anchor and
// align the lines left or right inside it; 5 starts the block at the anchor
// and centres each line inside it. Any other value starts lines at x = 0.
enum TextAlignmentEnum : int
{
    eAlignLeft = 0,
    eAlignRight = 1,
    eAlignCentered = 2,
    eAlignLeftWithCenterPos = 3,
    eAlignRightWithCenterPos = 4,
    eAlignCenteredWithLeftPos = 5
};
