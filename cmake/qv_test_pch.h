// The test programs' precompiled header: the player's heavy headers and
// GoogleTest, which every test unit includes.
#pragma once
#include "qv_pch.h"
#include <gtest/gtest.h>
