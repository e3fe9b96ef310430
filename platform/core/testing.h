#pragma once
// Support for tests of code that runs on the platform layer.
namespace plat::testing {

// Puts the platform back to a fresh start: destroys every window, empties
// the posted messages and input, kills all timers, drops file-descriptor
// watches, the key filter and the key state, removes the backend, restores
// the default device profile, and switches to the virtual clock (which
// keeps its reading: virtual time never runs backwards). Call it at the
// start of each test.
void reset();

}  // namespace plat::testing
