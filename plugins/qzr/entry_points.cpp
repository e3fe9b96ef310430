// The twelve functions the host calls, with C linkage; each passes its call
// to the plug-in's one state.
#include "plugins/abi/state_exports.h"
#include "plugins/qzr/plugin_state.h"

WR_PLUGIN_STATE_EXPORTS(qzr::plugin_state())
