// The map choice of the plug-in's menu item.
#include "plugins/qzr_sm/plugin_state.h"

namespace qzr_sm {

int PluginState::menu_do_action(int, plat::Window) { return 0; }

}  // namespace qzr_sm
