/*
 * Gives each new settings object its built-in keys, which stay in force until a setter replaces
 * them individually.
 */
#include "baselib/keys.h"

const char* const TKeySettings::kDefaultMainContainerKey = "TIDWLMP";
const char* const TKeySettings::kDefaultSavegamePassword = "QSVGPWDKTRM42";
const char* const TKeySettings::kDefaultMovieKey = "QMVKEY7X";

TKeySettings::TKeySettings()
    : m_mainContainerKey(kDefaultMainContainerKey)
    , m_savegamePassword(kDefaultSavegamePassword)
    , m_movieKey(kDefaultMovieKey)
{
}
