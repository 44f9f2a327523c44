#pragma once
// Plug-ins' descriptors watched by Qt's event loop (the plug-in host's
// TPluginDescriptors): a plug-in waiting for input of its own (its display connection, a
// timer) is called on the interface thread when it arrives. Interface thread only.

#include <functional>
#include <map>
#include <memory>

#include "plugins/PluginHost.h"

class QSocketNotifier;

namespace quillon {

class TQtPluginDescriptors final : public TPluginDescriptors {
 public:
  TQtPluginDescriptors();
  ~TQtPluginDescriptors() override;
  TQtPluginDescriptors(const TQtPluginDescriptors&) = delete;
  TQtPluginDescriptors& operator=(const TQtPluginDescriptors&) = delete;

  // Ready runs through the guard of every call from Qt into the program.
  bool Watch(int Fd, std::function<void()> Ready) override;
  void Unwatch(int Fd) override;

 private:
  std::map<int, std::unique_ptr<QSocketNotifier>> FWatches;
};

}  // namespace quillon
