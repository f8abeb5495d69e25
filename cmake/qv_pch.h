// Heavy third-party headers compiled once per target.
#pragma once
#include <wx/wx.h>
#include <wx/string.h>
#include <wx/filename.h>
#include <wx/log.h>
#include <wx/gdicmn.h>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>
