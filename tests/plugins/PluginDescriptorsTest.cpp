/*
 * Checks how the in-process plug-in server passes a plug-in's descriptor watches on to the host's
 * descriptor service. TRecordingDescriptors stands in for that service. It keeps the live watch
 * closures and the order in which descriptors were unwatched, while TReady logs which plug-in
 * callback ran for which descriptor. The collection gets its descriptor service before the server
 * is built from it. Every plug-in call then goes through the server's function table with the
 * server itself as first argument.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "base/ErrorHandler.h"
#include "plugins/PluginCollection.h"
#include "plugins/PluginServer.h"

namespace quillon {
namespace {

// Keeps one closure per descriptor, so a second Watch of the same number replaces the first.
// Unwatch drops the closure and logs the number in order.
class TRecordingDescriptors final : public TPluginDescriptors {
 public:
  bool Watch(int Fd, std::function<void()> Ready) override {
    Watches[Fd] = std::move(Ready);
    return true;
  }
  void Unwatch(int Fd) override {
    Watches.erase(Fd);
    Unwatched.push_back(Fd);
  }
  std::map<int, std::function<void()>> Watches;
  std::vector<int> Unwatched;
};

struct TReady {
  std::vector<std::pair<int, int>> Calls;  // (which callback, descriptor)
  static void First(void* Data, int Fd) { static_cast<TReady*>(Data)->Calls.emplace_back(1, Fd); }
  static void Second(void* Data, int Fd) { static_cast<TReady*>(Data)->Calls.emplace_back(2, Fd); }
};

TEST(PluginDescriptorsTest, APluginsDescriptorsAreWatchedUntilItUnwatchesOrItsServerQuits) {
  TErrorHandler Errors;
  TPluginCollection Collection(Errors, nullptr);
  TRecordingDescriptors Descriptors;
  Collection.SetDescriptors(&Descriptors);
  TInprocPluginServer Server(Collection);
  QlPluginServer* Face = Server.Face();
  // The table must reach past the UnwatchDescriptor slot before either of the last two slots may
  // be called.
  ASSERT_GE(Face->Table->TableSize,
            offsetof(QlPluginServerTable, UnwatchDescriptor) + sizeof(void*));
  TReady Ready;

  EXPECT_EQ(Face->Table->WatchDescriptor(Face, 7, &TReady::First, &Ready), 1);
  EXPECT_EQ(Face->Table->WatchDescriptor(Face, 8, &TReady::First, &Ready), 1);
  // Watching again replaces the callback.
  EXPECT_EQ(Face->Table->WatchDescriptor(Face, 7, &TReady::Second, &Ready), 1);
  // Running the stored closures plays the part of the descriptors becoming readable. Descriptor 7
  // now runs Second, giving (2, 7), and 8 still runs First, giving (1, 8).
  Descriptors.Watches.at(7)();
  Descriptors.Watches.at(8)();
  EXPECT_EQ(Ready.Calls, (std::vector<std::pair<int, int>>{{2, 7}, {1, 8}}));
  // Nonsense is refused; a descriptor the plug-in never watched is not unwatched.
  EXPECT_EQ(Face->Table->WatchDescriptor(Face, -1, &TReady::First, &Ready), 0);
  EXPECT_EQ(Face->Table->WatchDescriptor(Face, 9, nullptr, &Ready), 0);
  Face->Table->UnwatchDescriptor(Face, 99);
  EXPECT_TRUE(Descriptors.Unwatched.empty());

  Face->Table->UnwatchDescriptor(Face, 8);
  EXPECT_EQ(Descriptors.Unwatched, std::vector<int>{8});
  // The server quits: the plug-in's code is not called again.
  Server.RaiseServerQuit();
  EXPECT_TRUE(Descriptors.Watches.empty());
  // Quitting unwatches the one descriptor still watched, 7, after the 8 unwatched earlier, and
  // leaves no closure behind.
  EXPECT_EQ(Descriptors.Unwatched, (std::vector<int>{8, 7}));
}

// With no descriptor service set on the collection, the server refuses every watch, even a
// well-formed one.
TEST(PluginDescriptorsTest, WithoutAnEventLoopNothingIsWatched) {
  TErrorHandler Errors;
  TPluginCollection Collection(Errors, nullptr);
  TInprocPluginServer Server(Collection);
  QlPluginServer* Face = Server.Face();
  EXPECT_EQ(Face->Table->WatchDescriptor(Face, 7, &TReady::First, nullptr), 0);
}

}  // namespace
}  // namespace quillon
