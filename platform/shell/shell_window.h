#pragma once
// The window vocabulary the shell builds on.
#include "platform/core/window.h"

namespace plat {
using Hwnd = Window;
}  // namespace plat
