#pragma once
// A base header that reaches up into the GPS library.
#include "gps/marks_like.h"
#include "platform/core/clock.h"
