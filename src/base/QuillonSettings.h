#pragma once
// The settings store: every user setting lives in the per-user registry store below
// one key ("Software\Quillon\Settings\") and is addressed by a typed handle
// (Setting::MaxHits) whose number fixes its section, key name and default (the table
// in QuillonSettings.cpp) and whose type fixes how it is read and written. Per-
// dictionary settings live in sections "Dictionary:" + DictionaryID and fall back to
// the installation's presets in the ini file beside the program. Every write goes to
// the store at once and then notifies the listeners, unless notifications are held.
//
// Failures: a damaged settings file (on opening or later) is reported through
// the error handler given to the store as an EQuillonException with code 22801 whose message
// names the file and line; the file is set aside under a "<file>.damaged-..." name and
// the store carries on with the defaults. Other failures raise EQuillonException:
// 22801 when reading fails, 22802 when writing fails. When even setting the damaged
// file aside fails, reads give the defaults and writes raise 22802. A settings file
// that is not a regular file (a named pipe) counts as damaged; a preset file that
// cannot be read or is not a regular file is reported with 22801 and left out.
//
// Only one thread uses a settings object; listeners run synchronously inside the
// write that caused them.

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/ErrorHandler.h"
#include "platform/RegistryIniFile.h"
#include "platform/RegistryStore.h"
#include "platform/Text.h"

namespace quillon {

// An integer the program uses as a Boolean: read as its value (default 1), written as
// 0 or 1.
struct TFlag {};

// A numbered setting and the type of its value. The number fixes the section, key name
// and default (the table in QuillonSettings.cpp); the type fixes which getter and
// setter apply, so reading or writing a setting as another type does not compile.
template <class T>
class TSetting {
 public:
  constexpr explicit TSetting(int No) : FNo(No) {}
  constexpr int No() const { return FNo; }

 private:
  int FNo;
};

// A per-dictionary setting: kept in the section "Dictionary:" + the dictionary's ID.
template <class T>
class TDictSetting {
 public:
  constexpr explicit TDictSetting(int No) : FNo(No) {}
  constexpr int No() const { return FNo; }

 private:
  int FNo;
};

namespace Setting {
inline constexpr TSetting<bool> Sleep{0};
inline constexpr TSetting<bool> Active{1};
inline constexpr TSetting<std::int32_t> Hotkey{5};
inline constexpr TSetting<std::int32_t> LookupDelay{6};
inline constexpr TSetting<bool> Docking{7};
inline constexpr TSetting<TFlag> DoubleClick{9};
inline constexpr TSetting<bool> AutoPopup{10};
inline constexpr TSetting<std::int32_t> MaxHits{11};
inline constexpr TSetting<std::int32_t> ViewerWidth{12};
inline constexpr TSetting<bool> TaskBar{15};
inline constexpr TSetting<std::string> UserRefDir{16};
inline constexpr TSetting<std::int32_t> TextSize{17};
inline constexpr TSetting<std::int32_t> BackgroundColor{18};  // 0x00BBGGRR
inline constexpr TSetting<std::int32_t> GUILanguage{22};      // a Windows language identifier
inline constexpr TSetting<std::string> LanguageInit{24};
inline constexpr TSetting<std::int32_t> LanguageLimit{25};
inline constexpr TDictSetting<bool> DictActive{30};
inline constexpr TDictSetting<std::int32_t> DictOrder{34};
inline constexpr TDictSetting<bool> DictLogActive{35};
inline constexpr TSetting<std::string> SpellcheckLang{36};
inline constexpr TSetting<bool> UseSpellCheck{37};
inline constexpr TSetting<bool> MissingLXDontAsk{44};
inline constexpr TSetting<std::string> LinguistXPath{60};
inline constexpr TSetting<bool> HelpLocal{70};
inline constexpr TSetting<std::string> HelpPath{71};
inline constexpr TSetting<std::string> WebSite{72};  // the product's web site
// The password of the headword word-list archives.
inline constexpr TSetting<std::string> WordListPassword{73};
}  // namespace Setting

// The help address used when help is not local.
inline constexpr const char* RemoteHelpAddress = "https://quillon.invalid/help/";

class TQuillonSettings : public TErrorSwitches {
 public:
  using TListener = std::function<void(TQuillonSettings&)>;
  using TListenerId = std::size_t;

  // RegistryPath: the key of the settings in Store ("Software\Quillon\Settings\").
  // Store is not owned and must outlive the settings. ProgramFile: the program's own
  // path; its folder gives the defaults of the language file (24), the LinguistX
  // folder (60) and the local help (71), and ProgramFile with the extension ".ini"
  // holds the per-dictionary presets.
  // Opens the store at once: a damaged file is reported to Errors (not owned, must
  // outlive the settings) and set aside (see above); any other failure raises
  // EQuillonException 22801.
  TQuillonSettings(std::string_view RegistryPath, TRegistryStore& Store,
                   std::filesystem::path ProgramFile, TErrorHandler& Errors);
  // The same over a store the settings own.
  TQuillonSettings(std::string_view RegistryPath, std::unique_ptr<TRegistryStore> Store,
                   std::filesystem::path ProgramFile, TErrorHandler& Errors);
  ~TQuillonSettings() override;
  TQuillonSettings(const TQuillonSettings&) = delete;
  TQuillonSettings& operator=(const TQuillonSettings&) = delete;

  // Numbered settings (Setting::...). A number missing from the table raises
  // EQuillonException 22001. A value of another type than the setting's does not
  // compile (no Boolean for an integer, no integer for a Boolean).
  bool Get(TSetting<bool> Which) { return GetBool(Which.No()); }
  std::int32_t Get(TSetting<std::int32_t> Which) { return GetInt(Which.No()); }
  std::string Get(TSetting<std::string> Which) { return GetStr(Which.No()); }
  std::int32_t Get(TSetting<TFlag> Which) { return GetFlag(Which.No()); }
  void Set(TSetting<bool> Which, std::same_as<bool> auto Value) { SetBool(Which.No(), Value); }
  void Set(TSetting<std::int32_t> Which, std::same_as<std::int32_t> auto Value) {
    SetInt(Which.No(), Value);
  }
  void Set(TSetting<std::string> Which, std::string_view Value) { SetStr(Which.No(), Value); }
  void Set(TSetting<TFlag> Which, std::same_as<bool> auto Value) { SetFlag(Which.No(), Value); }

  // Per-dictionary settings. Reads come from the section "Dictionary:" + DictionaryID
  // when it exists, else from the same section of the program's ini file; writes
  // always go to the store.
  bool Get(std::string_view DictionaryID, TDictSetting<bool> Which) {
    return GetDictBool(DictionaryID, Which.No());
  }
  std::int32_t Get(std::string_view DictionaryID, TDictSetting<std::int32_t> Which) {
    return GetDictInt(DictionaryID, Which.No());
  }
  void Set(std::string_view DictionaryID, TDictSetting<bool> Which, std::same_as<bool> auto Value) {
    SetDictBool(DictionaryID, Which.No(), Value);
  }
  void Set(std::string_view DictionaryID, TDictSetting<std::int32_t> Which,
           std::same_as<std::int32_t> auto Value) {
    SetDictInt(DictionaryID, Which.No(), Value);
  }

  // The "do not show again" switches of the error dialog: section "LogError", key the
  // code in decimal, default true.
  bool GetErrorShown(std::int32_t Code) override;
  void SetErrorShown(std::int32_t Code, bool Value) override;

  // The ANSI code page that 8-bit text is in, as an ICU converter name: key "CodePage"
  // of section "Default", default "windows-1252". Applied once at start-up.
  std::string AnsiCodePageName();

  // The viewer's Pin state; kept in memory only, but notifies like a write.
  bool ArticlePinned() const { return FArticlePinned; }
  void SetArticlePinned(bool Value);

  // The option byte plug-in searches pass to the reference collection.
  std::uint8_t PluginSearchOptions() const { return FPluginSearchOptions; }

  // Listeners are called in registration order with the settings object. The id
  // removes the listener again (a window that goes away before the settings).
  TListenerId AddListener(TListener Listener);
  void RemoveListener(TListenerId Id);
  // Called after every write: notifies now, or at EndUpdate while notifications are
  // held.
  virtual void Changed();
  // Hold notifications; EndUpdate notifies once when anything changed meanwhile.
  // The hold is a flag, not a count.
  void BeginUpdate();
  void EndUpdate();
  void NotifyListeners();

  // The default of a numbered setting as text (for GUILanguage: the interface
  // language of the locale).
  template <class T>
  std::string DefaultStr(TSetting<T> Which) {
    return DefaultStr(Which.No());
  }
  const std::filesystem::path& ProgramFile() const { return FProgramFile; }
  TRegistryStore& Store() const { return FStore; }

 private:
  struct TDef;
  // The numbered settings by number: every getter reads every number of the table, the
  // default converted to the type asked for.
  bool GetBool(int No);
  void SetBool(int No, bool Value);
  std::int32_t GetInt(int No);
  void SetInt(int No, std::int32_t Value);
  std::string GetStr(int No);
  void SetStr(int No, std::string_view Value);
  // An integer used as a Boolean: default 1, written as the integer 0 or 1.
  std::int32_t GetFlag(int No);
  void SetFlag(int No, bool Value);
  bool GetDictBool(std::string_view DictionaryID, int No);
  void SetDictBool(std::string_view DictionaryID, int No, bool Value);
  std::int32_t GetDictInt(std::string_view DictionaryID, int No);
  void SetDictInt(std::string_view DictionaryID, int No, std::int32_t Value);
  std::string DefaultStr(int No);

  struct TPresetIni;
  static const TDef& DefOf(int No, const char* Place);
  std::int32_t DefaultInt(const TDef& Def);
  std::string SectionOf(const TDef& Def) const;
  std::string DictSection(std::string_view DictionaryID) const;
  std::int32_t ReadDictInt(std::string_view DictionaryID, const TDef& Def, std::int32_t Default,
                           const char* Place);
  void WriteDict(std::string_view DictionaryID, const TDef& Def, std::int32_t Value, bool AsBool,
                 const char* Place);
  const TPresetIni& Presets();

  template <class T, class F>
  T Read(const char* Place, T Default, F Body);
  template <class F>
  void Write(const char* Place, F Body);
  void Open();
  // Reports the damaged file and sets it aside; false when it could not be set aside.
  bool Recover(const ERegistryFormatError& Error, const char* Place);

  TErrorHandler& FErrors;
  std::unique_ptr<TRegistryStore> FOwnedStore;
  TRegistryStore& FStore;
  TRegistryIniFile FIni;
  std::filesystem::path FProgramFile;
  std::filesystem::path FPresetFile;
  std::unique_ptr<TPresetIni> FPresets;  // read on first use
  bool FDetached = false;                // the damaged file could not be set aside: defaults only
  bool FRecovering = false;

  bool FArticlePinned = false;
  std::vector<std::pair<TListenerId, TListener>> FListeners;
  TListenerId FNextListenerId = 1;
  bool FUpdating = false;
  bool FPending = false;
  std::uint8_t FPluginSearchOptions = 0;
};

// Opens the per-user settings (TRegistryStore::DefaultUserFile) on the key
// "Software\Quillon\Settings\" for the program at ProgramFile. Raises what the
// constructor raises, EQuillonException 22801 when there is no home folder, and
// EQuillonException 22115 (severity 2, the reason as argument) when the file's folder is
// not the user's own or others may write it (UnsafeFolderReason): nothing is read then.
// A read-only store (Mode) never writes the file: a second engine of one process reads
// the settings the first one keeps.
std::unique_ptr<TQuillonSettings> CreateQuillonSettings(
    const std::filesystem::path& ProgramFile, TErrorHandler& Errors,
    TRegistryStore::TMode Mode = TRegistryStore::TMode::ReadWrite);

// The data folder an installation set for all users: the string value "DataPath" of
// the key "\Software\Quillon\" in the machine-wide store (by default
// TRegistryStore::DefaultMachineFile()), as it stands; nullopt when it is missing or
// empty. A damaged or unreadable machine-wide file is reported to Errors (code 22801,
// the file is left as it is) and reads as no value.
std::optional<std::string> MachineDataPath(
    TErrorHandler& Errors,
    const std::filesystem::path& MachineFile = TRegistryStore::DefaultMachineFile());

}  // namespace quillon
