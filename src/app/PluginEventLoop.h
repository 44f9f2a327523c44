#pragma once
// The plug-ins' way into Qt's event loop (plugins/PluginHost.h): posted work runs as a
// queued call on the application object, watched descriptors through socket notifiers.

#include "plugins/PluginHost.h"

namespace quillon {

class TQtPluginEventLoop final : public TPluginEventLoop {
 public:
  // Any thread; the work runs on the application's thread.
  void Post(std::function<void()> Work) override;
  // Interface thread only.
  std::unique_ptr<TWatch> Watch(int Fd, std::function<void()> Ready) override;
};

}  // namespace quillon
