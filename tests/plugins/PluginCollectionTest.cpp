/*
 * Loads real probe plug-in libraries from a temporary plug-in folder into TPluginCollection and
 * checks what both sides saw. The probes report through qlTestPluginRecord, which this program
 * exports, into the shared Recorded list. Each line starts with the probe form's name, and LinesOf
 * picks out one probe's lines. Every collection that Load builds is wired to fakes for windows,
 * lookups and the event loop, so a test decides when posted work runs and when watches fire. The
 * tests cover the whole server interface, how flags choose the controller kind and the library's
 * lifetime, refusals of unsafe files and folders, many kept libraries, and an automation client
 * that outlives the collection.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/QuillonSettings.h"
#include "plugins/PluginCollection.h"
#include "support/RecordingPresenter.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string>& Recorded() {
  // A function-local static exists before the first plug-in calls in, whatever the order of static
  // initialisation.
  static std::vector<std::string> Lines;
  return Lines;
}

}  // namespace

// Where the probe plug-ins write what they see (found by name, the program exports it;
// the name is the C interface's style).
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" __attribute__((visibility("default"))) void qlTestPluginRecord(const char* Line) {
  // Copies the text into a std::string, so the entry stays valid after the probe returns or its
  // library is unloaded.
  Recorded().emplace_back(Line);
}

namespace quillon {
namespace {

// The second argument is the name's length: quillon.test.run has 16 characters, just as nobody
// later has 6.
const std::uint32_t RunEvent = qlPluginEventNumber("quillon.test.run", 16);

// Windows 1000 (main) and 1001 (its child) are the program's; 2001 is a child of 2000.
class TFakeWindows final : public TPluginWindows {
 public:
  // Maps each known child to its top window and treats every other window as its own top.
  std::uint64_t TopLevelWindow(std::uint64_t Window) override {
    if (Window == 1001) return 1000;
    if (Window == 2001) return 2000;
    return Window;
  }
  // Only 1000 is the program's own, so window 2000 and its child count as another program's.
  bool IsOwnWindow(std::uint64_t Top) override { return Top == 1000; }
  std::string WindowClass(std::uint64_t Window) override {
    // Only window 3000 has a class name, and it is the toolbar that CanLookupInWin refuses.
    return Window == 3000 ? "ToolbarWindow32" : "";
  }
  std::uint64_t MainWindow() override { return 1000; }
  std::uint64_t ConfigWindow() override { return 1002; }
  void CancelLookup(std::int32_t LookupId, bool CloseImmediately) override {
    // Records each cancellation so the test can check that the probe's call arrived with its
    // arguments.
    Cancelled.emplace_back(LookupId, CloseImmediately);
  }
  std::vector<std::pair<std::int32_t, bool>> Cancelled;
};

// Queues posted work and watches until the test runs them.
class TFakeEventLoop final : public TPluginEventLoop {
 public:
  // Nothing runs on Post; work waits in Posted until RunPosted.
  void Post(std::function<void()> Work) override { Posted.push_back(std::move(Work)); }
  std::unique_ptr<TWatch> Watch(int Fd, std::function<void()> Ready) override {
    // Live is shared between the entry and the returned handle. Destroying the handle clears it,
    // so FireWatches skips a watch its owner has ended even though the entry stays in Watches.
    auto Live = std::make_shared<bool>(true);
    Watches.push_back({Fd, std::move(Ready), Live});
    struct THandle final : TWatch {
      std::shared_ptr<bool> Live;
      explicit THandle(std::shared_ptr<bool> L) : Live(std::move(L)) {}
      ~THandle() override { *Live = false; }
    };
    return std::make_unique<THandle>(Live);
  }
  void RunPosted() {
    // Posted is moved out first, so work posted while these run waits for the next RunPosted
    // instead of growing the vector being looped over.
    const auto Works = std::move(Posted);
    // A moved-from vector is valid but unspecified, so it is cleared to be surely empty.
    Posted.clear();
    for (const auto& Work : Works) Work();
  }
  // Calls every live watch once (as if its descriptor were readable).
  void FireWatches() {
    // Loops over a copy, since a Ready callback may add watches while the loop runs.
    const auto Current = Watches;
    for (const auto& Watch : Current)
      if (*Watch.Live) Watch.Ready();
  }
  std::size_t LiveWatches() const {
    return static_cast<std::size_t>(std::count_if(Watches.begin(), Watches.end(),
                                                  [](const TEntry& Entry) { return *Entry.Live; }));
  }
  struct TEntry {
    int Fd;
    std::function<void()> Ready;
    std::shared_ptr<bool> Live;
  };
  std::vector<std::function<void()>> Posted;
  std::vector<TEntry> Watches;
};

class TFakeLookups final : public TPluginLookups {
 public:
  std::int32_t Lookup(const TLookupRequest& Request) override {
    Requests.push_back(Request);
    // Records the request and answers with lookup id 42, which the probe reports back as slot1
    // id=42.
    return 42;
  }
  std::int32_t CountDictionaries(const TLookupRequest& Request) override {
    Requests.push_back(Request);
    // Answers 1 for any dictionary and 3 otherwise, matching the probe's slot13 count=3 any=1
    // line.
    return Request.Scope == TLookupScope::AnyDictionary ? 1 : 3;
  }
  std::vector<std::uint8_t> ChooseLanguages(const WideString& Sample, const AnsiString& Url,
                                            const AnsiString& Codes) override {
    // Joins the three arguments with | in UTF-8, so one string comparison checks them all. The
    // language 9 it returns shows up later in the lookup's Languages.
    Chosen.push_back(WideToUtf8(Sample) + "|" + AnsiToUtf8(Url) + "|" + AnsiToUtf8(Codes));
    return {9};
  }
  std::vector<TLookupRequest> Requests;
  std::vector<std::string> Chosen;
};

// Whether a file at Path is mapped into this process.
bool Mapped(const fs::path& Path) {
  std::ifstream Maps("/proc/self/maps");
  // Each line of /proc/self/maps ends with the mapped file's path, so a suffix match on the
  // canonical path finds a mapping. canonical throws if the file does not exist.
  const std::string Wanted = fs::canonical(Path).string();
  std::string Line;
  while (std::getline(Maps, Line))
    if (Line.size() >= Wanted.size() &&
        Line.compare(Line.size() - Wanted.size(), Wanted.size(), Wanted) == 0)
      return true;
  return false;
}

std::vector<std::string> LinesOf(const std::string& Plugin) {
  std::vector<std::string> Lines;
  for (const std::string& Line : Recorded())
    if (Line.rfind(Plugin + " ", 0) == 0) Lines.push_back(Line.substr(Plugin.size() + 1));
  return Lines;
}

bool Contains(const std::vector<std::string>& Lines, const std::string& Line) {
  return std::find(Lines.begin(), Lines.end(), Line) != Lines.end();
}

class PluginCollectionTest : public ::testing::Test {
 protected:
  PluginCollectionTest() {
    // Recorded is shared by every test in the process, so it is emptied for each one.
    Recorded().clear();
    FErrors.SetPresenter(test::Lend(FPresenter));
    FSettings = std::make_unique<TQuillonSettings>(
        "Software\\Quillon\\Settings\\", std::make_unique<TRegistryStore>(FTemp / "settings.reg"),
        FTemp / "quillon", FErrors);
    fs::create_directory(FPlugins);
    // The mode create_directory gives depends on the umask, and 0775 is refused by the collection,
    // as the folder test shows, so 0755 is set explicitly.
    fs::permissions(FPlugins, fs::perms(0755));
  }

  // Copies the probe's Form into the plug-in folder as Name (mode 0755).
  fs::path Install(const std::string& Form, const std::string& Name) {
    fs::path Target = FPlugins / Name;
    // overwrite_existing lets a file be installed again under the same name without failing.
    fs::copy_file(fs::path(QUILLON_PROBE_PLUGINS) / (Form + ".qlp"), Target,
                  fs::copy_options::overwrite_existing);
    // A file that others may write is refused, so the copy is given 0755.
    fs::permissions(Target, fs::perms(0755));
    return Target;
  }

  std::unique_ptr<TPluginCollection> Load() {
    auto Collection = std::make_unique<TPluginCollection>(FErrors, FSettings.get());
    // The services are set before Initialize loads the plug-ins, because the probe's init line
    // already reports the main and config windows.
    Collection->SetWindows(&FWindows);
    Collection->SetLookups(&FLookups);
    Collection->SetEventLoop(&FLoop);
    Collection->Initialize(FPlugins, {});
    return Collection;
  }

  static std::vector<std::string> Names(const TPluginCollection& Collection) {
    std::vector<std::string> Result;
    for (const auto& Controller : Collection.Controllers())
      Result.push_back(Controller->FileName());
    return Result;
  }

  // Whether one skipped entry names Name and holds Why.
  static bool SkippedFor(const TPluginCollection& Collection, const std::string& Name,
                         const std::string& Why) {
    return std::any_of(
        Collection.Skipped().begin(), Collection.Skipped().end(), [&](const std::string& Line) {
          // An entry must start with "Name: " and contain Why somewhere in it.
          return Line.rfind(Name + ": ", 0) == 0 && Line.find(Why) != std::string::npos;
        });
  }

  // FTemp is declared first, so it is destroyed last, after the settings that keep their files
  // inside it.
  test::TTempDir FTemp;
  fs::path FPlugins = FTemp / "Plugins";
  test::TRecordingPresenter FPresenter;
  TErrorHandler FErrors;
  std::unique_ptr<TQuillonSettings> FSettings;
  TFakeWindows FWindows;
  TFakeLookups FLookups;
  TFakeEventLoop FLoop;
};

TEST_F(PluginCollectionTest, ProbeCallsEveryServerSlotAndReceivesEveryEvent) {
  const fs::path File = Install("flags9", "probe.qlp");
  auto Collection = Load();
  ASSERT_EQ(Names(*Collection), std::vector<std::string>{"probe.qlp"});
  // Only an in-process controller has the server that the test raises an invoke on and later
  // queries.
  auto& Controller = dynamic_cast<TqlInProcPluginController&>(*Collection->Controllers()[0]);
  // Lists one line per loaded plug-in, each ended with CR LF.
  EXPECT_EQ(Collection->LoadedPlugins(), "probe.qlp Probe flags9\r\n");

  TApplicationMessage Run;
  Run.Msg = RunEvent;
  Run.LParam = 5;
  Run.WParam = 6;
  Run.Time = 7;
  Run.MouseX = 8;
  Run.MouseY = 9;
  // Dispatching RunEvent is what sets the probe going through its slots, as the recorded lines
  // after its message line show.
  EXPECT_TRUE(Collection->DispatchApplicationMessage(Run));
  // Runs the work and fires the watch the probe set up while handling RunEvent. The posted and
  // ready lines come from these two calls.
  FLoop.RunPosted();
  FLoop.FireWatches();
  EXPECT_EQ(FLoop.LiveWatches(), 0u) << "the probe ended its watch from inside it";
  TApplicationMessage ToMain;
  ToMain.Window = 1000;
  ToMain.Msg = 0x80000001u;  // registered while the slots ran
  // Window 1000 is the main window, so a message to it reaches the probe, which registered this
  // number.
  EXPECT_TRUE(Collection->DispatchApplicationMessage(ToMain)) << "the main window's event";
  TApplicationMessage Elsewhere = Run;
  Elsewhere.Window = 5;
  EXPECT_FALSE(Collection->DispatchApplicationMessage(Elsewhere)) << "another window's event";
  EXPECT_FALSE(Collection->DispatchEvent("quillon.test.unknown"));
  TApplicationMessage Unknown = Run;
  Unknown.Msg = qlPluginEventNumber("nobody", 6);
  EXPECT_FALSE(Collection->DispatchApplicationMessage(Unknown));
  // The invoke and the two setting changes each add one line at the end of Expected. Pinning the
  // article turns want from 1 to 0 while delay stays 250.
  Controller.Server().RaiseInvoke(1, 2);
  FSettings->Set(Setting::LookupDelay, 250);
  FSettings->SetArticlePinned(true);

  // The plug-in's side: what it received.
  const std::vector<std::string> Expected = {
      "init size=18 delay=0 double=1 want=1 hotkey=0x407a main=1000 copydata=1002 descsize=260",
      "server table=1 version=1 size=1",
      "message data=1 sender=1 msg=" + std::string([] {
        char Text[16];
        // %#x prints RunEvent in hex with a 0x prefix, as the probe does. Sixteen chars hold 0x,
        // eight digits and the end.
        std::snprintf(Text, sizeof Text, "%#x", RunEvent);
        return std::string(Text);
      }()) +
          " l=5 w=6 time=7 at=8,9",
      "slot0 ref=1",
      "slot1 id=42",
      "slot2",
      // Size 10: Size, delay, DoubleClick, WantLookups; bytes 8 and 9 zero, 10 on untouched.
      "slot3 answer=10 bytes=0a00 00000000 01 01 0000 eeee",
      "slot4-5",
      "slot6",
      "slot7 own=0 other=1",
      "slot8 length=5 text=Hel",
      "slot9-10",
      "slot11",
      "slot12 answer=0",
      "slot13 count=3 any=1",
      "slot14",
      "slot15 answer=1",
      "slot16 watch=1",
      "posted data=1 sender=1",
      "ready data=1 sender=1 fd=1 byte=x",
      "slot17",
      "message data=1 sender=1 msg=0x80000001 l=0 w=0 time=0 at=-1,-1",
      "invoke data=1 sender=1 a=1 b=2",
      "settings data=1 sender=1 size=18 want=1 delay=250",
      "settings data=1 sender=1 size=18 want=0 delay=250",
  };
  EXPECT_EQ(LinesOf("flags9"), Expected);

  // The program's side: what the operations did.
  ASSERT_EQ(FLookups.Chosen, std::vector<std::string>{"the house|http://example.org/|en"});
  ASSERT_EQ(FLookups.Requests.size(), 3u);
  const TLookupRequest& Lookup = FLookups.Requests[0];
  EXPECT_EQ(Lookup.Word, u"houses");
  EXPECT_EQ(Lookup.Context, u"The houses stand");
  EXPECT_EQ(Lookup.CursorPos, 4);
  EXPECT_EQ(Lookup.Languages, std::vector<std::uint8_t>{9});
  EXPECT_EQ(Lookup.Origin.X, 10);
  EXPECT_EQ(Lookup.Origin.Y, 20);
  EXPECT_EQ(Lookup.Origin.FocusWindow, 77u);
  EXPECT_EQ(Lookup.Caller, TLookupCaller::PlugIn);
  EXPECT_EQ(FLookups.Requests[1].Scope, TLookupScope::CountDictionaries);
  EXPECT_FALSE(FLookups.Requests[1].AddToHistory);
  EXPECT_EQ(FLookups.Requests[2].Scope, TLookupScope::AnyDictionary);
  // The probe cancelled lookup 7 and asked for immediate closing.
  EXPECT_EQ(FWindows.Cancelled, (std::vector<std::pair<std::int32_t, bool>>{{7, true}}));
  TInprocPluginServer& Server = Controller.Server();
  EXPECT_TRUE(Server.HasMessage(0x80000001u));
  EXPECT_FALSE(Server.HasMessage(0x80000002u));
  EXPECT_TRUE(Server.ControlsWindow(99));
  EXPECT_FALSE(Server.ControlsWindow(98));
  // A window the probe controls is closed to every other plug-in, open to the probe.
  EXPECT_TRUE(Collection->CanLookupInWin(99, &Server, 0, 0));
  EXPECT_FALSE(Collection->CanLookupInWin(99, nullptr, 0, 0));
  EXPECT_FALSE(Collection->CanLookupInWin(3000, &Server, 0, 0)) << "a toolbar";
  EXPECT_TRUE(Collection->CanLookupInWin(0, &Server, 0, 0));
  // No error reached the presenter during any of this.
  EXPECT_TRUE(FPresenter.Texts.empty());

  Recorded().clear();
  // Destroying the collection sends quit, then finalize because flags9 has flag 8, and then
  // unloads the library.
  Collection.reset();
  EXPECT_EQ(LinesOf("flags9"),
            (std::vector<std::string>{"quit data=1 sender=1 posted=1", "finalize"}));
  EXPECT_FALSE(Mapped(File));
  // What the probe posted while it quit is dropped: its library is gone.
  ASSERT_EQ(FLoop.Posted.size(), 1u);
  FLoop.RunPosted();
  EXPECT_EQ(Recorded().size(), 2u) << "nothing of the probe ran after its quit";
}

// KeptLoaded means the library stays mapped after loading; Finalized means a finalize line appears
// when the collection goes.
struct TFlagsCase {
  const char* Form;
  const char* Controller;
  bool KeptLoaded;
  bool Finalized;
};

TEST_F(PluginCollectionTest, FlagsChooseTheControllerAndTheLibrarysLifetime) {
  // An in-process plug-in without flag 8 holds its server: its library stays until the
  // server is gone, but it is not finalised.
  const TFlagsCase Cases[] = {
      {"flags0", "plain", false, false},      {"flags1", "in-process", true, false},
      {"flags4", "automation", false, false}, {"flags5", "automation", false, false},
      {"flags8", "plain", true, true},        {"flags9", "in-process", true, true},
  };
  std::map<std::string, fs::path> Files;
  for (const TFlagsCase& Case : Cases)
    Files[Case.Form] = Install(Case.Form, std::string(Case.Form) + ".qlp");
  auto Collection = Load();
  ASSERT_EQ(Collection->Controllers().size(), std::size(Cases));
  for (std::size_t I = 0; I < std::size(Cases); ++I) {
    const TFlagsCase& Case = Cases[I];
    SCOPED_TRACE(Case.Form);
    TqlPluginController* Controller = Collection->Controllers()[I].get();
    EXPECT_EQ(Controller->FileName(), std::string(Case.Form) + ".qlp");
    // The kind is found by trying each controller subclass in turn, with plain as the fallback.
    const char* Kind =
        dynamic_cast<TqlInProcPluginController*>(Controller) != nullptr       ? "in-process"
        : dynamic_cast<TqlAutomationPluginController*>(Controller) != nullptr ? "automation"
                                                                              : "plain";
    EXPECT_STREQ(Kind, Case.Controller);
    EXPECT_EQ(Mapped(Files[Case.Form]), Case.KeptLoaded);
    EXPECT_EQ(Controller->HoldsLibrary(), Case.KeptLoaded);
  }
  QlPluginId Id{};
  std::fill(std::begin(Id.Bytes), std::end(Id.Bytes), 5);
  // Controllers()[3] is flags5, whose id has every byte 5. flags4's id has every byte 4, as the
  // automation test uses.
  EXPECT_EQ(Collection->FindAutomationController(Id), Collection->Controllers()[3].get());
  Recorded().clear();
  Collection.reset();
  for (const TFlagsCase& Case : Cases) {
    SCOPED_TRACE(Case.Form);
    EXPECT_EQ(Contains(LinesOf(Case.Form), "finalize"), Case.Finalized);
    EXPECT_FALSE(Mapped(Files[Case.Form]));
  }
  // The last loaded goes first; its quit comes before its finalisation.
  EXPECT_EQ(Recorded().front(), "flags9 quit data=1 sender=1 posted=1");
  EXPECT_EQ(Recorded().at(1), "flags9 finalize");
  // flags1 also hears quit but, without flag 8, gets no finalize line.
  EXPECT_TRUE(Contains(LinesOf("flags1"), "quit data=1 sender=1 posted=1"));
}

TEST_F(PluginCollectionTest, RefusedPluginsAreReportedByNameAndTheRestLoad) {
  Install("flags9", "good.qlp");
  Install("flags0", "UPPER.QLP");
  Install("longdesc", "longdesc.qlp");
  Install("noserver", "noserver.qlp");
  Install("noinit", "noinit.qlp");
  Install("declines", "declines.qlp");
  // .qlpx is not the plug-in extension, so it is neither loaded nor skipped; the size check on
  // Skipped relies on that.
  Install("flags0", "ignored.qlpx");
  // A regular file that is not a library. Its refusal carries the loader's message, which is
  // checked only for naming the file.
  test::WriteFileBytes(FPlugins / "text.qlp", "not a shared object\n");
  fs::permissions(FPlugins / "text.qlp", fs::perms(0644));
  fs::permissions(Install("flags0", "writable.qlp"), fs::perms(0666));
  // A link is refused even though it points to a good plug-in.
  fs::create_symlink(FPlugins / "good.qlp", FPlugins / "link.qlp");
  ASSERT_EQ(mkfifo((FPlugins / "pipe.qlp").c_str(), 0600), 0);
  fs::create_directory(FPlugins / "folder.qlp");
  const bool Root = geteuid() == 0;
  if (Root) {
    // Only root can give the file away, so this case exists only then.
    ASSERT_EQ(chown(Install("flags0", "other.qlp").c_str(), 65534, 65534), 0);
  }

  auto Collection = Load();
  // UPPER.QLP loads, so the extension match ignores case, and it sorts before the lowercase names.
  EXPECT_EQ(Names(*Collection),
            (std::vector<std::string>{"UPPER.QLP", "good.qlp", "longdesc.qlp", "noserver.qlp"}));
  // A description without a closing zero ends with its buffer.
  EXPECT_EQ(Collection->Controllers()[2]->Description(),
            std::string(QL_PLUGIN_DESCRIPTION_SIZE, 'x'));

  struct TRefusal {
    const char* Name;
    const char* Why;
  };
  std::vector<TRefusal> Refusals = {
      {"declines.qlp", "declined to initialise"},
      {"folder.qlp", "is a folder"},
      {"link.qlp", "symbolic link"},
      {"noinit.qlp", "Can't find function 'qlPluginInitialize' in noinit.qlp"},
      {"noserver.qlp", "Can't find function 'qlPluginSetPluginServer' in noserver.qlp"},
      {"pipe.qlp", "is a named pipe"},
      {"text.qlp", "text.qlp"},
      {"writable.qlp", "others may write to it"},
  };
  if (Root) Refusals.push_back({"other.qlp", "belongs to another user"});
  for (const TRefusal& Refusal : Refusals)
    EXPECT_TRUE(SkippedFor(*Collection, Refusal.Name, Refusal.Why)) << Refusal.Name;
  EXPECT_EQ(Collection->Skipped().size(), Refusals.size());
  // Each but the declining one was shown, naming the file.
  EXPECT_EQ(FPresenter.Texts.size(), Refusals.size() - 1);
  for (const TRefusal& Refusal : Refusals) {
    if (std::string(Refusal.Name) == "declines.qlp") continue;
    EXPECT_TRUE(std::any_of(
        FPresenter.Texts.begin(), FPresenter.Texts.end(),
        [&](const std::string& Text) { return Text.find(Refusal.Name) != std::string::npos; }))
        << Refusal.Name;
  }
}

TEST_F(PluginCollectionTest, AnUntrustedFolderLoadsNothingAndIsNamed) {
  Install("flags9", "good.qlp");
  struct TFolderCase {
    const char* Name;
    fs::perms Mode;
    uid_t Owner;  // 0: left as it is
    const char* Why;
  };
  std::vector<TFolderCase> Cases = {
      {"writable by all", fs::perms(0777), 0, "others may write to it"},
      {"writable by its group", fs::perms(0775), 0, "others may write to it"}};
  // Only root can give the folder to someone else (the CI runs as root).
  if (geteuid() == 0)
    Cases.push_back({"another user's", fs::perms(0755), 65534, "belongs to another user"});
  for (const TFolderCase& Case : Cases) {
    SCOPED_TRACE(Case.Name);
    // The folder's own mode decides: good.qlp inside is fine, yet nothing loads.
    fs::permissions(FPlugins, Case.Mode);
    if (Case.Owner != 0) {
      ASSERT_EQ(chown(FPlugins.c_str(), Case.Owner, Case.Owner), 0);
    }
    // Cleared so that each case counts only its own message.
    FPresenter.Texts.clear();
    auto Collection = Load();
    EXPECT_TRUE(Collection->Controllers().empty());
    ASSERT_EQ(Collection->Skipped().size(), 1u);
    EXPECT_NE(Collection->Skipped()[0].find(FPlugins.string()), std::string::npos);
    EXPECT_NE(Collection->Skipped()[0].find(Case.Why), std::string::npos);
    EXPECT_EQ(FPresenter.Texts.size(), 1u);
    if (Case.Owner != 0) {
      // The folder is handed back so that the next case and the temporary folder's cleanup can
      // work on it.
      ASSERT_EQ(chown(FPlugins.c_str(), geteuid(), getegid()), 0);
    }
  }
  // Recorded stays empty across every case, so none of good.qlp's code ran.
  EXPECT_TRUE(Recorded().empty()) << "nothing of the folder ran";
}

TEST_F(PluginCollectionTest, AMissingFolderLoadsNothingQuietly) {
  // A folder that does not exist is not an error: nothing is skipped or shown.
  fs::remove(FPlugins);
  auto Collection = Load();
  EXPECT_TRUE(Collection->Controllers().empty());
  EXPECT_TRUE(Collection->Skipped().empty());
  EXPECT_TRUE(FPresenter.Texts.empty());
}

TEST_F(PluginCollectionTest, EachOfAThousandKeptPluginsIsItsOwnLibrary) {
  // Kept libraries once all came back as the first: the loader knew each by the same
  // descriptor path.
  for (int I = 0; I < 1000; ++I) {
    char Name[32];
    // %04d gives p0000 to p0999, a thousand different names for one form.
    std::snprintf(Name, sizeof Name, "p%04d.qlp", I);
    Install("flags1", Name);
  }
  auto Collection = Load();
  EXPECT_EQ(Collection->Controllers().size(), 1000u);
  Recorded().clear();
  Collection.reset();
  // A thousand separate quit lines show that each kept library received its own call and none
  // stood in for another.
  EXPECT_EQ(
      std::count(Recorded().begin(), Recorded().end(), "flags1 quit data=1 sender=1 posted=1"),
      1000);
  EXPECT_FALSE(Mapped(FPlugins / "p0000.qlp"));
}

TEST_F(PluginCollectionTest, AnAutomationClientHearsOfTheQuitOnceAndOutlivesTheCollection) {
  Install("flags4", "auto.qlp");
  auto Collection = Load();
  QlPluginId Id{};
  std::fill(std::begin(Id.Bytes), std::end(Id.Bytes), 4);
  TqlAutomationPluginController* Controller = Collection->FindAutomationController(Id);
  ASSERT_NE(Controller, nullptr);
  // Client is a server bound to the collection and connected to the automation controller. It is
  // declared before Collection is reset, so it outlives it.
  TAutPluginServer Client(*Collection);
  Controller->Connect(Client);
  int Quits = 0;
  // Captureless lambdas convert to the plain function pointers the C interface takes; the Data
  // pointer carries the counter.
  Client.Face()->OnServerQuit = [](void* Data, QlPluginServer*) { ++*static_cast<int*>(Data); };
  Client.Face()->OnServerQuitData = &Quits;
  Client.RegisterPluginMessage(RunEvent);
  Client.Face()->OnPluginMessage = [](void* Data, QlPluginServer*, std::uint32_t, std::int64_t,
                                      std::int64_t, std::uint32_t, std::int32_t,
                                      std::int32_t) { ++*static_cast<int*>(Data); };
  int Messages = 0;
  Client.Face()->OnPluginMessageData = &Messages;
  TApplicationMessage Run;
  Run.Msg = RunEvent;
  EXPECT_TRUE(Collection->DispatchApplicationMessage(Run));
  EXPECT_EQ(Messages, 1);
  // Client hears exactly one quit and loses its controller.
  Collection.reset();
  EXPECT_EQ(Quits, 1);
  EXPECT_EQ(Client.Controller(), nullptr);
  // Without the collection the server answers as one without services.
  QlPluginSettings Settings{};
  Settings.Size = sizeof Settings;
  // Without the collection, GetSettings still answers 18, the size in the probe's init and
  // settings lines, and Lookup answers -1.
  EXPECT_EQ(Client.Face()->Table->GetSettings(Client.Face(), &Settings), 18);
  EXPECT_EQ(Client.Face()->Table->Lookup(Client.Face(), 0, "a", 1, 0, "", 0, 0, 0, 0), -1);
}

}  // namespace
}  // namespace quillon
