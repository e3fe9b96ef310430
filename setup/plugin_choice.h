#pragma once
// The map plug-in build that fits the device. The package puts both builds
// into the program's plug-in folder: plugins/qzr.so (the Pocket PC build) and
// plugins/qzr_sm.so (the Smartphone build); the main program always loads
// plugins/qzr.so.
#include <string>

namespace setup {

inline constexpr wchar_t kPocketPlugin[] = L"plugins/qzr.so";
inline constexpr wchar_t kSmartphonePlugin[] = L"plugins/qzr_sm.so";

// On a Smartphone the Smartphone build is renamed over the Pocket PC build in
// one step, so a failure leaves the Pocket PC build in place rather than no
// plug-in at all; elsewhere the Smartphone build is deleted. A folder that is
// empty changes nothing (the plug-in folder would be looked for in the
// current folder). Failures are written to the log and to the standard error
// stream; nothing is reported back, the installation goes on as done.
void choose_map_plugin(const std::wstring& install_folder);

}  // namespace setup
