// The three exports of capture.qlp.

#include <cstdio>
#include <memory>

#include "capture/CapturePlugin.h"
#include "quillon/plugin.h"

namespace {

using quillon::capture::TCapturePlugin;

// The one plug-in instance: created by qlPluginSetPluginServer, dropped when the server quits or
// the plug-in is finalized.
std::unique_ptr<TCapturePlugin> Plugin;

// The server is gone once this returns: the plug-in lets go of it without calling it.
void ServerQuit(void* /*Data*/, QlPluginServer* /*Sender*/) {
  // ServerGone is told before the instance is destroyed.
  if (Plugin != nullptr) Plugin->ServerGone();
  Plugin.reset();
}

void SettingsChanged(void* /*Data*/, QlPluginServer* /*Sender*/, const QlPluginSettings* Settings) {
  // Settings are ignored before setup, after quit and when null.
  if (Plugin != nullptr && Settings != nullptr) Plugin->SettingsChanged(*Settings);
}

}  // namespace

extern "C" {

// Only reports flags, the plug-in id and a description; the instance is made later, when the
// server is handed over.
QL_PLUGIN_EXPORT int32_t qlPluginInitialize(const QlPluginSettings* /*Settings*/, int32_t* Flags,
                                            QlPluginId* PluginId, char* Description,
                                            int32_t DescriptionSize) {
  *Flags = static_cast<int32_t>(QL_PLUGIN_INPROCESS | QL_PLUGIN_KEEP_LOADED);
  // 5d1c6f0e-3a52-4f4e-9b1e-7c0a4e2d9f31
  static constexpr QlPluginId Id = {{0x5d, 0x1c, 0x6f, 0x0e, 0x3a, 0x52, 0x4f, 0x4e, 0x9b, 0x1e,
                                     0x7c, 0x0a, 0x4e, 0x2d, 0x9f, 0x31}};
  *PluginId = Id;
  // snprintf cuts the text to DescriptionSize bytes, terminator included.
  if (Description != nullptr && DescriptionSize > 0)
    std::snprintf(Description, static_cast<std::size_t>(DescriptionSize), "%s",
                  "Captures the selected word: hot key and double-click on X11");
  return 1;
}

QL_PLUGIN_EXPORT void qlPluginSetPluginServer(QlPluginServer* Server) {
  Plugin = std::make_unique<TCapturePlugin>(Server);
  Server->OnServerQuit = &ServerQuit;
  // Both handlers ignore their data pointer, so null is passed.
  Server->OnServerQuitData = nullptr;
  Server->OnSettingsChanged = &SettingsChanged;
  Server->OnSettingsChangedData = nullptr;
  // Start runs only after both handlers are set.
  Plugin->Start();
}

QL_PLUGIN_EXPORT void qlPluginFinalize(void) { Plugin.reset(); }

}  // extern "C"
