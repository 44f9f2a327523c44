// capture.qlp loaded as the program loads it, with a server of the test's own, on a real
// X server under openbox: real clients own the primary selection (xclip, xterm) and
// xdotool presses the keys and the mouse buttons.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "capture/X11Capture.h"
#include "quillon/plugin.h"

namespace {

struct TLookup {
  std::string Word;
  std::string Context;
  std::int32_t StartPos;
  std::int32_t X;
  std::int32_t Y;
  QlWindow FocusWin;
};

// The server the test hands the plug-in: it answers from the fields below and records
// the lookups and diagnostics.
struct TTestServer {
  QlPluginServer Server{};
  QlPluginServerTable Table{};
  QlPluginSettings Settings{QL_PLUGIN_SETTINGS_SIZE, 300, 1, 1, 0, 0x407A, 0};
  bool AllowWindow = true;
  std::vector<QlWindow> AskedWindows;
  std::vector<TLookup> Lookups;
  std::vector<std::string> Messages;
  struct TWatch {
    int Fd;
    void (*Func)(void*, QlPluginServer*, std::int32_t);
    void* Data;
  };
  std::map<std::int32_t, TWatch> Watches;
  std::int32_t NextWatch = 1;

  // One server at a time: the one the plug-in calls.
  static TTestServer*& Current() {
    static TTestServer* Server = nullptr;
    return Server;
  }
  static TTestServer& Of(QlPluginServer* /*Server*/) { return *Current(); }

  TTestServer() {
    Current() = this;
    Table.TableSize = sizeof(Table);
    Table.Version = QL_PLUGIN_SERVER_VERSION;
    Table.GetSettings = [](QlPluginServer* S, QlPluginSettings* Out) {
      const std::uint16_t Size =
          Out->Size < QL_PLUGIN_SETTINGS_SIZE ? Out->Size : QL_PLUGIN_SETTINGS_SIZE;
      std::memcpy(Out, &Of(S).Settings, Size);
      Out->Size = Size;
      return static_cast<std::int32_t>(Size);
    };
    Table.Lookup = [](QlPluginServer* S, QlLanguageRef, const char* Word, size_t WordLength,
                      std::int32_t StartPos, const char* Context, size_t ContextLength,
                      std::int32_t X, std::int32_t Y, QlWindow FocusWin) {
      Of(S).Lookups.push_back({std::string(Word, WordLength), std::string(Context, ContextLength),
                               StartPos, X, Y, FocusWin});
      return std::int32_t{1};
    };
    Table.CanLookupInWin = [](QlPluginServer* S, QlWindow Win, std::int32_t, std::int32_t) {
      Of(S).AskedWindows.push_back(Win);
      return static_cast<std::int32_t>(Of(S).AllowWindow);
    };
    Table.DebugMsg = [](QlPluginServer* S, const char* Msg, size_t Length, std::int32_t) {
      Of(S).Messages.emplace_back(Msg, Length);
    };
    Table.WatchDescriptor = [](QlPluginServer* S, std::int32_t Fd,
                               void (*Func)(void*, QlPluginServer*, std::int32_t), void* Data) {
      const std::int32_t Id = Of(S).NextWatch++;
      Of(S).Watches[Id] = {Fd, Func, Data};
      return Id;
    };
    Table.UnwatchDescriptor = [](QlPluginServer* S, std::int32_t Id) { Of(S).Watches.erase(Id); };
    Server.Table = &Table;
    Server.ServerSize = sizeof(Server);
    Server.Version = QL_PLUGIN_SERVER_VERSION;
  }

  // Runs the watches as the program's event loop does, until Done or the time is up.
  bool Pump(const std::function<bool()>& Done, int TimeoutMs) {
    const auto End = std::chrono::steady_clock::now() + std::chrono::milliseconds(TimeoutMs);
    while (!Done()) {
      const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
          End - std::chrono::steady_clock::now());
      if (Left.count() <= 0) return false;
      std::vector<pollfd> Fds;
      std::vector<std::int32_t> Ids;
      for (const auto& [Id, Watch] : Watches) {
        Fds.push_back({Watch.Fd, POLLIN, 0});
        Ids.push_back(Id);
      }
      poll(Fds.data(), Fds.size(), static_cast<int>(std::min<long>(Left.count(), 50)));
      for (std::size_t Index = 0; Index < Fds.size(); ++Index) {
        // A callback may end a watch, its own or another.
        const auto Watch = Watches.find(Ids[Index]);
        if ((Fds[Index].revents & POLLIN) != 0 && Watch != Watches.end())
          Watch->second.Func(Watch->second.Data, &Server, Watch->second.Fd);
      }
    }
    return true;
  }
};

// The plug-in library as the program holds it: initialised, given the server, and let
// go of through OnServerQuit and qlPluginFinalize.
class TLoadedPlugin {
 public:
  explicit TLoadedPlugin(TTestServer& Server) : FServer(Server) {
    FLibrary = dlopen(QUILLON_BIN_DIR "/Plugins/capture.qlp", RTLD_NOW | RTLD_LOCAL);
    if (FLibrary == nullptr) {
      ADD_FAILURE() << dlerror();
      return;
    }
    auto* Initialize =
        reinterpret_cast<QlPluginInitializeFunc>(dlsym(FLibrary, QL_PLUGIN_INITIALIZE_NAME));
    auto* SetServer = reinterpret_cast<QlPluginSetPluginServerFunc>(
        dlsym(FLibrary, QL_PLUGIN_SET_PLUGIN_SERVER_NAME));
    if (Initialize == nullptr || SetServer == nullptr) {
      ADD_FAILURE() << "an export is missing";
      return;
    }
    std::int32_t Flags = 0;
    QlPluginId Id{};
    char Description[QL_PLUGIN_DESCRIPTION_SIZE] = {};
    EXPECT_NE(Initialize(&Server.Settings, &Flags, &Id, Description, sizeof(Description)), 0);
    EXPECT_EQ(Flags, static_cast<std::int32_t>(QL_PLUGIN_INPROCESS | QL_PLUGIN_KEEP_LOADED));
    EXPECT_NE(std::string(Description), "");
    SetServer(&Server.Server);
  }
  ~TLoadedPlugin() {
    if (FLibrary == nullptr) return;
    if (FServer.Server.OnServerQuit != nullptr)
      FServer.Server.OnServerQuit(FServer.Server.OnServerQuitData, &FServer.Server);
    if (auto* Finalize =
            reinterpret_cast<QlPluginFinalizeFunc>(dlsym(FLibrary, QL_PLUGIN_FINALIZE_NAME)))
      Finalize();
    dlclose(FLibrary);
  }
  TLoadedPlugin(const TLoadedPlugin&) = delete;
  TLoadedPlugin& operator=(const TLoadedPlugin&) = delete;

 private:
  TTestServer& FServer;
  void* FLibrary = nullptr;
};

void Shell(const std::string& Command) { ASSERT_EQ(std::system(Command.c_str()), 0) << Command; }

// xclip serves the selection from the background until another program takes it.
void OwnPrimary(const std::string& Text) {
  Shell("printf '%s' '" + Text + "' | xclip -selection primary -i");
}

TEST(CapturePluginTest, TheHotKeyLooksUpThePrimarySelectionAtThePointer) {
  TTestServer Server;
  TLoadedPlugin Plugin(Server);
  ASSERT_FALSE(Server.Watches.empty()) << "the plug-in watches no display connection";
  OwnPrimary("houses");
  Shell("xdotool mousemove 300 200");
  Server.Pump([] { return false; }, 200);
  Shell("xdotool key ctrl+F11");
  ASSERT_TRUE(Server.Pump([&] { return !Server.Lookups.empty(); }, 5000));
  const TLookup& Lookup = Server.Lookups.front();
  EXPECT_EQ(Lookup.Word, "houses");
  EXPECT_EQ(Lookup.Context, "");
  EXPECT_EQ(Lookup.X, 300);
  EXPECT_EQ(Lookup.Y, 200);
  // xclip's window owns the selection: it is where the word was captured.
  EXPECT_NE(Lookup.FocusWin, 0U);
  ASSERT_EQ(Server.AskedWindows.size(), 1U);
  EXPECT_EQ(Server.AskedWindows.front(), Lookup.FocusWin);

  // More than a word: the word and its sentence; with Caps Lock on the key still works.
  OwnPrimary("The houses were red. And more");
  Shell("xdotool key Caps_Lock ctrl+F11 Caps_Lock");
  ASSERT_TRUE(Server.Pump([&] { return Server.Lookups.size() == 2; }, 5000));
  EXPECT_EQ(Server.Lookups[1].Word, "The");
  EXPECT_EQ(Server.Lookups[1].Context, "The houses were red.");
}

TEST(CapturePluginTest, AHugeSelectionIsReadInPartForItsFirstWordAndSentence) {
  TTestServer Server;
  TLoadedPlugin Plugin(Server);
  // A megabyte of "houses" lines: the start of it is read, the word and a sentence cut
  // short are looked up.
  Shell("yes houses | head -c 1000000 | xclip -selection primary -i");
  Server.Pump([] { return false; }, 200);
  Shell("xdotool key ctrl+F11");
  ASSERT_TRUE(Server.Pump([&] { return !Server.Lookups.empty(); }, 5000));
  EXPECT_EQ(Server.Lookups.front().Word, "houses");
  EXPECT_LE(Server.Lookups.front().Context.size(), 1024U);
  EXPECT_EQ(Server.Lookups.front().Context.substr(0, 13), "houses houses");
}

TEST(CapturePluginTest, NoLookupWhenTheViewerWantsNoneOrTheWindowIsRefused) {
  struct TCase {
    const char* Name;
    std::uint8_t WantLookups;
    bool AllowWindow;
    // Whether the plug-in got as far as asking about the window.
    std::size_t Asked;
  };
  const TCase Cases[] = {{"pinned or asleep", 0, true, 0},
                         {"the program's own window", 1, false, 1}};
  for (const TCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    TTestServer Server;
    Server.Settings.WantLookups = Case.WantLookups;
    Server.AllowWindow = Case.AllowWindow;
    TLoadedPlugin Plugin(Server);
    OwnPrimary("houses");
    Server.Pump([] { return false; }, 200);
    Shell("xdotool key ctrl+F11");
    EXPECT_FALSE(Server.Pump([&] { return !Server.Lookups.empty(); }, 1000));
    EXPECT_EQ(Server.AskedWindows.size(), Case.Asked);
  }
}

// The program's own text selected (in its search field, its article): the selection's
// owner is a window of the program's X client, though none of its top-level windows.
TEST(CapturePluginTest, ASelectionTheProgramOwnsIsNotLookedUp) {
  TTestServer Server;
  xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
  ASSERT_EQ(xcb_connection_has_error(Connection), 0);
  const auto Owner = [Connection] {
    xcb_get_selection_owner_reply_t* Reply = xcb_get_selection_owner_reply(
        Connection, xcb_get_selection_owner(Connection, XCB_ATOM_PRIMARY), nullptr);
    const std::uint32_t Window = Reply != nullptr ? Reply->owner : 0;
    std::free(Reply);
    return Window;
  };
  const std::uint32_t Before = Owner();
  OwnPrimary("houses");
  // xclip takes the selection from the background, after the command returned.
  std::uint32_t Now = Owner();
  for (int Try = 0; Try < 100 && (Now == Before || Now == 0); ++Try) {
    Server.Pump([] { return false; }, 20);
    Now = Owner();
  }
  xcb_disconnect(Connection);
  ASSERT_NE(Now, Before);
  // xclip stands for the program: its main window is another window of xclip's client.
  Server.Settings.MainHwnd = Now + 1;
  TLoadedPlugin Plugin(Server);
  Server.Pump([] { return false; }, 200);
  Shell("xdotool key ctrl+F11");
  EXPECT_FALSE(Server.Pump([&] { return !Server.Lookups.empty(); }, 1000));
  // Another program's selection is looked up as ever.
  Server.Settings.MainHwnd = 0;
  Shell("xdotool key ctrl+F11");
  EXPECT_TRUE(Server.Pump([&] { return !Server.Lookups.empty(); }, 5000));
}

TEST(CapturePluginTest, AHotKeyAnotherProgramHoldsIsReportedAndTheRestWorks) {
  // Another client holds Ctrl+F11 first.
  auto Holder = quillon::capture::TX11Capture::Open(nullptr, {});
  ASSERT_NE(Holder, nullptr);
  ASSERT_EQ(Holder->GrabKey({0xFFC8, quillon::capture::XModifier::Control}, 1),
            quillon::capture::TGrabResult::Grabbed);
  TTestServer Server;
  TLoadedPlugin Plugin(Server);
  ASSERT_EQ(Server.Messages.size(), 1U);
  EXPECT_NE(Server.Messages.front().find("held by another program"), std::string::npos)
      << Server.Messages.front();
  EXPECT_FALSE(Server.Watches.empty());
}

TEST(CapturePluginTest, AWordDoubleClickedInXtermIsLookedUpAfterTheDelay) {
  TTestServer Server;
  TLoadedPlugin Plugin(Server);
  const std::string PidFile = testing::TempDir() + "capture-xterm.pid";
  Shell(
      "xterm -geometry 40x4+0+0 -title capture-xterm -e sh -c 'echo houses; sleep 60' & "
      "echo $! >" +
      PidFile);
  Shell("xdotool search --sync --onlyvisible --name capture-xterm >/dev/null");
  Server.Pump([] { return false; }, 500);
  // A single press and a drag select nothing to look up.
  Shell(
      "xdotool search --onlyvisible --name capture-xterm windowactivate --sync mousemove "
      "--window %1 12 8 click 1");
  EXPECT_FALSE(Server.Pump([&] { return !Server.Lookups.empty(); }, 800));
  const auto Start = std::chrono::steady_clock::now();
  Shell(
      "xdotool search --onlyvisible --name capture-xterm mousemove --window %1 12 8 "
      "click --repeat 2 --delay 60 1");
  ASSERT_TRUE(Server.Pump([&] { return !Server.Lookups.empty(); }, 5000));
  // LookupDelay is 300 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - Start, std::chrono::milliseconds(250));
  EXPECT_EQ(Server.Lookups.front().Word, "houses");
  EXPECT_NE(Server.Lookups.front().FocusWin, 0U);
  Shell("kill $(cat " + PidFile + ")");
}

}  // namespace
