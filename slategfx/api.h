#pragma once
// Export control of the graphics library. The library is built with hidden
// visibility; only what is marked here is part of its interface.
#define SLATEGFX_API __attribute__((visibility("default")))
