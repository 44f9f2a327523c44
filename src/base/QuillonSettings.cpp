/*
 * Implements the settings store: each getter or setter finds its row in a static table (section,
 * key, type, default kind), works out the default, and passes a lambda to Read or Write, which run
 * it against the registry-backed ini view and send a damaged file through Recover. Per-dictionary
 * reads prefer the store's own section and otherwise the preset ini beside the program, loaded on
 * first use. Each successful write calls Changed, which notifies the listeners at once or, between
 * BeginUpdate and EndUpdate, once at the end. CreateQuillonSettings and MachineDataPath open the
 * per-user and machine-wide files.
 */
#include "base/QuillonSettings.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "platform/IniText.h"
#include "platform/Stream.h"

namespace quillon {
namespace {

// Type picks how DefaultStr and DefaultInt convert a row's default; Kind picks whether that
// default is fixed or computed at each call.
enum class TSettingType { Bool, Int, Str };
enum class TDefaultKind { Plain, InProgramFolder, InterfaceLanguage, HelpPath };

constexpr const char* SettingsKey = "Software\\Quillon\\Settings\\";
// Prefix of per-dictionary sections in both the store and the preset file; DictSection prepends
// it, so ID "abc" gives "Dictionary:abc".
constexpr const char* DictionaryPrefix = "Dictionary:";

// The interface language as a Windows language identifier, from the locale variables
// the way the C library picks them; 1033 (US English) when nothing fits.
std::int32_t LanguageFromEnvironment() {
  // The first non-empty variable wins in this order; a variable set to an empty string counts as
  // unset.
  std::string Locale;
  for (const char* Name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* Value = std::getenv(Name);
    if (Value != nullptr && Value[0] != '\0') {
      Locale = Value;
      break;
    }
  }
  // Drops the codeset and modifier: "pt_BR.UTF-8" becomes "pt_BR"; with neither '.' nor '@',
  // find_first_of gives npos and substr keeps the whole string.
  Locale = Locale.substr(0, Locale.find_first_of(".@"));
  // The language is lowered and the region raised, so "pt_br" and "PT_BR" both give "pt" and "BR";
  // without '_' the region is empty.
  const std::string Language = AsciiLower(Locale.substr(0, Locale.find('_')));
  const std::string Region =
      Locale.find('_') == std::string::npos ? "" : AsciiUpper(Locale.substr(Locale.find('_') + 1));
  struct TEntry {
    const char* Language;
    const char* Region;  // empty: any region
    std::int32_t Id;
  };
  static const TEntry Table[] = {
      {"en", "GB", 2057}, {"en", "", 1033},   {"nb", "", 1044}, {"no", "", 1044},
      {"nn", "", 2068},   {"da", "", 1030},   {"sv", "", 1053}, {"fi", "", 1035},
      {"de", "", 1031},   {"fr", "", 1036},   {"es", "", 3082}, {"it", "", 1040},
      {"nl", "", 1043},   {"pt", "BR", 1046}, {"pt", "", 2070}, {"pl", "", 1045},
  };
  // The first matching row wins, so each region-specific row must stand before its language's
  // generic row: "pt_BR" stops at 1046, "pt_PT" skips it and takes 2070, and "en_US" passes the GB
  // row and takes 1033.
  for (const TEntry& Entry : Table) {
    if (Language == Entry.Language && (Entry.Region[0] == '\0' || Region == Entry.Region))
      return Entry.Id;
  }
  // Also the result when no variable is set, since the empty language matches no row.
  return 1033;
}

}  // namespace

// One row of the settings table; No ties it to the number of a handle in the header, and only
// DefOf looks rows up.
struct TQuillonSettings::TDef {
  int No;
  const char* Section;  // below the settings key; "" for the key itself
  const char* Key;      // "" for the key's default value
  TSettingType Type;
  std::int32_t Int;  // default of Boolean and integer settings
  const char* Str;   // default of string settings (a name in the program folder for
                     // InProgramFolder)
  TDefaultKind Kind;
};

namespace {

constexpr auto B = TSettingType::Bool;
constexpr auto I = TSettingType::Int;
constexpr auto S = TSettingType::Str;
constexpr auto Plain = TDefaultKind::Plain;

}  // namespace

// The installation's per-dictionary presets: the ini file beside the program. Only
// read, once; section and key names compare without regard to ASCII case.
struct TQuillonSettings::TPresetIni {
  std::map<std::string, std::map<std::string, std::string>> Sections;

  // Reads the whole file in one pass into lower-cased maps; the object is kept even when reading
  // failed, so the failure is reported once.
  TPresetIni(const std::filesystem::path& File, TErrorHandler& Errors) {
    std::map<std::string, std::string>* Section = nullptr;
    const auto Take = [&](const TIniLine& Line) {
      if (Line.Kind == TIniLine::TKind::Section) {
        // A repeated section header reopens the same map, so its keys merge with the earlier ones.
        Section = &Sections[AsciiLower(Line.Name)];
      } else if (Line.Kind == TIniLine::TKind::Value && Section != nullptr) {
        std::string_view Value = Line.Value;
        // Strips one pair of matching quotes: "\"12\"" and "'12'" both give 12, while a lone or
        // mismatched quote stays in the value.
        if (Value.size() >= 2 && (Value.front() == '"' || Value.front() == '\'') &&
            Value.back() == Value.front())
          Value = Value.substr(1, Value.size() - 2);
        // emplace keeps the first of duplicate keys in a section.
        Section->emplace(AsciiLower(Line.Name), std::string(Value));
      }
    };
    try {
      // Opened without waiting and refused unless a regular file: a named pipe in its
      // place must not hold the program.
      ReadIniFile(File, TIniLayout::Trimmed, Take, ";#");
    } catch (const EFileError& Error) {
      // The presets only fill gaps; without them the built-in defaults apply.
      Sections.clear();
      // The third argument is the severity, 0 here; the cleared map makes every later preset
      // lookup return its default.
      EQuillonException Report(ErrorCode::SettingsRead, "", 0, "TQuillonSettings.Presets",
                               std::string("The preset file cannot be read (") + Error.what() +
                                   "); the defaults are used.");
      Errors.HandleError(Report, true);
    }
  }

  // Both names are lowered, so case never matters; a missing section, a missing key or text that
  // is not an integer gives Default.
  std::int32_t ReadInteger(std::string_view Section, std::string_view Key,
                           std::int32_t Default) const {
    const auto S = Sections.find(AsciiLower(Section));
    if (S == Sections.end()) return Default;
    const auto V = S->second.find(AsciiLower(Key));
    if (V == S->second.end()) return Default;
    return ParseInteger(V->second).value_or(Default);
  }
};

// Linear search of the table; an unknown number raises ValueNotSet naming the caller's Place.
const TQuillonSettings::TDef& TQuillonSettings::DefOf(int No, const char* Place) {
  static const TDef Table[] = {
      {Setting::Sleep.No(), "Default", "Sleep", B, 0, "", Plain},
      {Setting::Active.No(), "Default", "Active", B, 1, "", Plain},
      {Setting::Hotkey.No(), "Default", "Hotkey", I, 16506, "", Plain},  // Ctrl+F11
      {Setting::LookupDelay.No(), "Default", "LookupDelay", I, 0, "", Plain},
      {Setting::Docking.No(), "Default", "Docking", B, 1, "", Plain},
      {Setting::DoubleClick.No(), "Default", "DoubleClick", I, 1, "", Plain},
      {Setting::AutoPopup.No(), "Default", "AutoPopup", B, 0, "", Plain},
      {Setting::MaxHits.No(), "Default", "MaxHits", I, 125, "", Plain},
      {Setting::ViewerWidth.No(), "Default", "ViewerWidth", I, 253, "", Plain},
      {Setting::TaskBar.No(), "Default", "TaskBar", B, 1, "", Plain},
      {Setting::UserRefDir.No(), "Default", "UserRefDir", S, 0, "", Plain},
      {Setting::TextSize.No(), "Default", "TextSize", I, 10, "", Plain},
      {Setting::BackgroundColor.No(), "Default", "BackgroundColor", I, 0xFFFFFF, "",
       Plain},  // 0x00BBGGRR
      {Setting::GUILanguage.No(), "Language", "GUILanguage", I, 1033, "",
       TDefaultKind::InterfaceLanguage},
      {Setting::LanguageInit.No(), "Language", "LanguageInit", S, 0, "LangConf.ini",
       TDefaultKind::InProgramFolder},
      {Setting::LanguageLimit.No(), "Language", "LanguageLimit", I, 12, "", Plain},
      {Setting::DictActive.No(), "", "Active", B, 1, "", Plain},
      {Setting::DictOrder.No(), "", "Order", I, 0, "", Plain},
      {Setting::DictLogActive.No(), "", "LogActive", B, 0, "", Plain},
      {Setting::SpellcheckLang.No(), "", "SpellcheckLang", S, 0, "american.adm", Plain},
      {Setting::UseSpellCheck.No(), "", "UseSpellCheck", B, 0, "", Plain},
      {Setting::MissingLXDontAsk.No(), "Dialogs", "MissingLXDontAsk", B, 0, "", Plain},
      // The LinguistX folder is the unnamed value of the subkey, so that an
      // installation sets it by giving that subkey a default value.
      {Setting::LinguistXPath.No(), "LinguistX", "", S, 0, "lx", TDefaultKind::InProgramFolder},
      {Setting::HelpLocal.No(), "Help", "Local", B, 1, "", Plain},
      {Setting::HelpPath.No(), "Help", "Path", S, 0, "Help", TDefaultKind::HelpPath},
      {Setting::WebSite.No(), "Help", "WebSite", S, 0, "https://quillon.org/", Plain},
      {Setting::WordListPassword.No(), "Headwords", "Password", S, 0, "kulvat", Plain},
  };
  for (const TDef& Def : Table) {
    if (Def.No == No) return Def;
  }
  Raise(ErrorCode::ValueNotSet, Place, "Unknown setting number " + std::to_string(No));
}

// The preset file is the program path with ".ini" as extension: "/opt/q/quillon" gives
// "/opt/q/quillon.ini". Open runs last, once every member is set.
TQuillonSettings::TQuillonSettings(std::string_view RegistryPath, TRegistryStore& Store,
                                   std::filesystem::path ProgramFile, TErrorHandler& Errors)
    : FErrors(Errors),
      FStore(Store),
      FIni(Store, RegistryPath),
      FProgramFile(std::move(ProgramFile)) {
  FPresetFile = FProgramFile;
  FPresetFile.replace_extension(".ini");
  Open();
}

// FStore and FIni bind to *FOwnedStore, which works because FOwnedStore is declared before both in
// the class and so is already moved in.
TQuillonSettings::TQuillonSettings(std::string_view RegistryPath,
                                   std::unique_ptr<TRegistryStore> Store,
                                   std::filesystem::path ProgramFile, TErrorHandler& Errors)
    : FErrors(Errors),
      FOwnedStore(std::move(Store)),
      FStore(*FOwnedStore),
      FIni(*FOwnedStore, RegistryPath),
      FProgramFile(std::move(ProgramFile)) {
  FPresetFile = FProgramFile;
  FPresetFile.replace_extension(".ini");
  Open();
}

TQuillonSettings::~TQuillonSettings() = default;

// Refreshing through Read sends a damaged file met at start-up through Recover; the 0 is only a
// throwaway result type.
void TQuillonSettings::Open() {
  Read("TQuillonSettings.Create", 0, [&] {
    FStore.Refresh();
    return 0;
  });
}

bool TQuillonSettings::Recover(const ERegistryFormatError& Error, const char* Place) {
  // A damaged file found while the last one is being reported is left for later.
  if (FRecovering) return false;
  // Guards re-entry: reporting calls the error handler, which may call GetErrorShown on this
  // object; a second format error met meanwhile returns false and that read gets its default.
  FRecovering = true;
  std::optional<std::filesystem::path> Aside;
  std::string Problem;
  try {
    // When setting aside fails, FDetached is set for good: every later Read returns its default
    // and every Write raises without touching the store.
    Aside = FStore.SetDamagedFileAside();
  } catch (const ERegistryError& E) {
    Problem = E.what();
    FDetached = true;
  }
  if (Aside || FDetached) {
    std::string Message = "The settings file " + Error.File() + " is damaged";
    if (Error.Line() > 0) Message += " at line " + std::to_string(Error.Line());
    Message += ": " + Error.Reason() + ".";
    if (Aside) {
      Message += " It was kept as " + Aside->string() + "; the defaults are used.";
    } else {
      Message += " It could not be set aside (" + Problem +
                 "); the defaults are used and changes are not saved.";
    }
    EQuillonException Report(ErrorCode::SettingsRead, "", 0, Place, Message);
    FErrors.HandleError(Report, true);
  }
  // Otherwise another process set the file aside (and reported it) meanwhile.
  FRecovering = false;
  // True after a successful set-aside and also when nothing was set aside here, so the caller
  // tries its body once more; false only when detached or re-entered.
  return !FDetached;
}

template <class T, class F>
T TQuillonSettings::Read(const char* Place, T Default, F Body) {
  // Attempt 0 meets a format error, Recover sets the file aside and returns true, and attempt 1
  // runs Body again; a second format error returns Default without another Recover. Any other
  // registry error raises SettingsRead instead of falling back.
  for (int Attempt = 0;; ++Attempt) {
    if (FDetached) return Default;
    try {
      return Body();
    } catch (const ERegistryFormatError& Error) {
      if (Attempt > 0 || !Recover(Error, Place)) return Default;
    } catch (const ERegistryError& Error) {
      Raise(ErrorCode::SettingsRead, Place, Error.what());
    }
  }
}

// Mirrors Read but never falls back: a detached store, a repeated format error or any other
// registry error raises SettingsWrite, so callers never reach Changed after a failed write.
template <class F>
void TQuillonSettings::Write(const char* Place, F Body) {
  for (int Attempt = 0;; ++Attempt) {
    if (FDetached)
      Raise(ErrorCode::SettingsWrite, Place,
            "The settings file " + FStore.File().string() +
                " is damaged and could not be set aside; changes are not saved.");
    try {
      Body();
      return;
    } catch (const ERegistryFormatError& Error) {
      if (Attempt > 0 || !Recover(Error, Place))
        Raise(ErrorCode::SettingsWrite, Place, Error.what());
    } catch (const ERegistryError& Error) {
      Raise(ErrorCode::SettingsWrite, Place, Error.what());
    }
  }
}

// Fixed defaults come from the row; the other kinds are computed at each call, from the program
// folder, the HelpLocal setting or the locale.
std::string TQuillonSettings::DefaultStr(int No) {
  const TDef& Def = DefOf(No, "TQuillonSettings.DefaultStr");
  const auto InProgramFolder = [&](const char* Name) {
    std::filesystem::path Folder = FProgramFile.parent_path();
    // A bare program name has an empty parent; "." keeps the result relative to the current
    // folder, so "lx" becomes "./lx".
    if (Folder.empty()) Folder = ".";
    return (Folder / Name).string();
  };
  switch (Def.Kind) {
    case TDefaultKind::InProgramFolder:
      return InProgramFolder(Def.Str);
    case TDefaultKind::HelpPath:
      // Reads HelpLocal through the store, so this default follows the current value of that
      // setting.
      return GetBool(Setting::HelpLocal.No()) ? InProgramFolder(Def.Str)
                                              : std::string(RemoteHelpAddress);
    case TDefaultKind::InterfaceLanguage:
      return std::to_string(LanguageFromEnvironment());
    case TDefaultKind::Plain:
      break;
  }
  // Plain rows: string rows give their text, the others their integer in decimal, so MaxHits gives
  // "125".
  return Def.Type == TSettingType::Str ? std::string(Def.Str) : std::to_string(Def.Int);
}

// The interface language comes from the locale, numeric rows give their Int, and string rows parse
// their text default, 0 when it is not an integer.
std::int32_t TQuillonSettings::DefaultInt(const TDef& Def) {
  if (Def.Kind == TDefaultKind::InterfaceLanguage) return LanguageFromEnvironment();
  if (Def.Type != TSettingType::Str) return Def.Int;
  return ParseInteger(DefaultStr(Def.No)).value_or(0);
}

// Empty for the dictionary rows, whose section comes from DictSection instead.
std::string TQuillonSettings::SectionOf(const TDef& Def) const { return Def.Section; }

std::string TQuillonSettings::DictSection(std::string_view DictionaryID) const {
  return DictionaryPrefix + std::string(DictionaryID);
}

bool TQuillonSettings::GetBool(int No) {
  const TDef& Def = DefOf(No, "TQuillonSettings.GetBool");
  // Any nonzero default reads as true.
  const bool Default = DefaultInt(Def) != 0;
  return Read("TQuillonSettings.GetBool", Default,
              [&] { return FIni.ReadBool(SectionOf(Def), Def.Key, Default); });
}

// Changed runs only when Write returned, that is, when the value reached the store.
void TQuillonSettings::SetBool(int No, bool Value) {
  const TDef& Def = DefOf(No, "TQuillonSettings.SetBool");
  Write("TQuillonSettings.SetBool", [&] { FIni.WriteBool(SectionOf(Def), Def.Key, Value); });
  Changed();
}

std::int32_t TQuillonSettings::GetInt(int No) {
  const TDef& Def = DefOf(No, "TQuillonSettings.GetInt");
  const std::int32_t Default = DefaultInt(Def);
  return Read("TQuillonSettings.GetInt", Default,
              [&] { return FIni.ReadInteger(SectionOf(Def), Def.Key, Default); });
}

void TQuillonSettings::SetInt(int No, std::int32_t Value) {
  const TDef& Def = DefOf(No, "TQuillonSettings.SetInt");
  Write("TQuillonSettings.SetInt", [&] { FIni.WriteInteger(SectionOf(Def), Def.Key, Value); });
  Changed();
}

std::string TQuillonSettings::GetStr(int No) {
  const TDef& Def = DefOf(No, "TQuillonSettings.GetStr");
  const std::string Default = DefaultStr(No);
  return Read("TQuillonSettings.GetStr", Default,
              [&] { return FIni.ReadString(SectionOf(Def), Def.Key, Default); });
}

void TQuillonSettings::SetStr(int No, std::string_view Value) {
  const TDef& Def = DefOf(No, "TQuillonSettings.SetStr");
  Write("TQuillonSettings.SetStr", [&] { FIni.WriteString(SectionOf(Def), Def.Key, Value); });
  Changed();
}

// The default is always 1 whatever the row's Int; the row gives only the section and key.
std::int32_t TQuillonSettings::GetFlag(int No) {
  const TDef& Def = DefOf(No, "TQuillonSettings.GetFlag");
  return Read("TQuillonSettings.GetFlag", 1,
              [&] { return FIni.ReadInteger(SectionOf(Def), Def.Key, 1); });
}

void TQuillonSettings::SetFlag(int No, bool Value) {
  const TDef& Def = DefOf(No, "TQuillonSettings.SetFlag");
  Write("TQuillonSettings.SetFlag",
        [&] { FIni.WriteInteger(SectionOf(Def), Def.Key, Value ? 1 : 0); });
  Changed();
}

// Built on first use and kept, even when empty after a failed read.
const TQuillonSettings::TPresetIni& TQuillonSettings::Presets() {
  if (!FPresets) FPresets = std::make_unique<TPresetIni>(FPresetFile, FErrors);
  return *FPresets;
}

std::int32_t TQuillonSettings::ReadDictInt(std::string_view DictionaryID, const TDef& Def,
                                           std::int32_t Default, const char* Place) {
  const std::string Section = DictSection(DictionaryID);
  return Read(Place, Default, [&] {
    // Once the store has the section, a key missing there gets Default, not the preset; the
    // presets count only while the whole section is absent.
    if (FIni.SectionExists(Section)) return FIni.ReadInteger(Section, Def.Key, Default);
    return Presets().ReadInteger(Section, Def.Key, Default);
  });
}

void TQuillonSettings::WriteDict(std::string_view DictionaryID, const TDef& Def, std::int32_t Value,
                                 bool AsBool, const char* Place) {
  const std::string Section = DictSection(DictionaryID);
  Write(Place, [&] {
    if (AsBool) {
      FIni.WriteBool(Section, Def.Key, Value != 0);
    } else {
      FIni.WriteInteger(Section, Def.Key, Value);
    }
  });
  Changed();
}

bool TQuillonSettings::GetDictBool(std::string_view DictionaryID, int No) {
  const TDef& Def = DefOf(No, "TQuillonSettings.GetDictBool");
  // The default is brought to 0 or 1 before the lookup, and any nonzero stored value reads as
  // true.
  return ReadDictInt(DictionaryID, Def, DefaultInt(Def) != 0 ? 1 : 0,
                     "TQuillonSettings.GetDictBool") != 0;
}

void TQuillonSettings::SetDictBool(std::string_view DictionaryID, int No, bool Value) {
  WriteDict(DictionaryID, DefOf(No, "TQuillonSettings.SetDictBool"), Value ? 1 : 0, true,
            "TQuillonSettings.SetDictBool");
}

std::int32_t TQuillonSettings::GetDictInt(std::string_view DictionaryID, int No) {
  const TDef& Def = DefOf(No, "TQuillonSettings.GetDictInt");
  return ReadDictInt(DictionaryID, Def, DefaultInt(Def), "TQuillonSettings.GetDictInt");
}

void TQuillonSettings::SetDictInt(std::string_view DictionaryID, int No, std::int32_t Value) {
  WriteDict(DictionaryID, DefOf(No, "TQuillonSettings.SetDictInt"), Value, false,
            "TQuillonSettings.SetDictInt");
}

std::string TQuillonSettings::AnsiCodePageName() {
  const std::string Default = "windows-1252";
  return Read("TQuillonSettings.AnsiCodePageName", Default,
              [&] { return FIni.ReadString("Default", "CodePage", Default); });
}

// Goes through Read, so a damaged file met while the error handler asks is handled under the
// re-entry guard; the key is the code in decimal, 22801 giving "22801".
bool TQuillonSettings::GetErrorShown(std::int32_t Code) {
  return Read("TQuillonSettings.GetErrorShown", true,
              [&] { return FIni.ReadBool("LogError", std::to_string(Code), true); });
}

void TQuillonSettings::SetErrorShown(std::int32_t Code, bool Value) {
  Write("TQuillonSettings.SetErrorShown",
        [&] { FIni.WriteBool("LogError", std::to_string(Code), Value); });
  Changed();
}

void TQuillonSettings::SetArticlePinned(bool Value) {
  // Kept in memory only, with no Write, yet listeners are told as after a write.
  FArticlePinned = Value;
  Changed();
}

TQuillonSettings::TListenerId TQuillonSettings::AddListener(TListener Listener) {
  // Ids start at 1 and only grow, so a removed id is never handed out again.
  const TListenerId Id = FNextListenerId++;
  FListeners.emplace_back(Id, std::move(Listener));
  return Id;
}

void TQuillonSettings::RemoveListener(TListenerId Id) {
  // An unknown or already removed id removes nothing.
  std::erase_if(FListeners, [&](const auto& Entry) { return Entry.first == Id; });
}

void TQuillonSettings::Changed() {
  if (FUpdating) {
    FPending = true;
  } else {
    NotifyListeners();
  }
}

void TQuillonSettings::BeginUpdate() { FUpdating = true; }

void TQuillonSettings::EndUpdate() {
  // The hold is a plain flag: with nested BeginUpdate calls, the first EndUpdate ends it and
  // notifies.
  FUpdating = false;
  if (FPending) Changed();
}

void TQuillonSettings::NotifyListeners() {
  // A copy: a listener may add or remove listeners while it runs.
  const auto Listeners = FListeners;
  // Because of the copy, a listener removed during this round still runs in it, and one added runs
  // from the next round on; empty functions are skipped.
  for (const auto& Entry : Listeners) {
    if (Entry.second) Entry.second(*this);
  }
  // Cleared after the round, so EndUpdate notifies again only after a fresh change made while
  // notifications were held.
  FPending = false;
}

std::unique_ptr<TQuillonSettings> CreateQuillonSettings(const std::filesystem::path& ProgramFile,
                                                        TErrorHandler& Errors,
                                                        TRegistryStore::TMode Mode) {
  std::filesystem::path File;
  try {
    // Failing to find the user file, such as when there is no home folder, becomes a SettingsRead
    // error.
    File = TRegistryStore::DefaultUserFile();
  } catch (const ERegistryError& Error) {
    Raise(ErrorCode::SettingsRead, "CreateQuillonSettings", Error.what());
  }
  // Settings name folders to read publications from and programs to open: settings
  // that another user could have written are not read at all.
  if (const auto Reason = UnsafeFolderReason(FolderOf(File)))
    throw EQuillonException(ErrorCode::UnsafeFolder, *Reason, 2, "CreateQuillonSettings",
                            FormatErrorText(ErrorCode::UnsafeFolder, *Reason));
  // The store is created here and owned by the settings, opened in the requested mode.
  return std::make_unique<TQuillonSettings>(
      SettingsKey, std::make_unique<TRegistryStore>(File, Mode), ProgramFile, Errors);
}

std::optional<std::string> MachineDataPath(TErrorHandler& Errors,
                                           const std::filesystem::path& MachineFile) {
  // Opened read-only, so the machine-wide file is never written.
  TRegistryStore Store(MachineFile, TRegistryStore::TMode::ReadOnly);
  try {
    const auto Value = Store.ReadValue("\\Software\\Quillon\\", "DataPath");
    // A missing value, a value of another kind and an empty string all give nullopt.
    if (!Value || Value->Kind != TRegistryValueKind::String || Value->Text.empty())
      return std::nullopt;
    return Value->Text;
  } catch (const ERegistryError& Error) {
    // A damaged or unreadable file is reported and then read as no value, never raised to the
    // caller.
    EQuillonException Report(ErrorCode::SettingsRead, "", 0, "MachineDataPath", Error.what());
    Errors.HandleError(Report, true);
    return std::nullopt;
  }
}

}  // namespace quillon
