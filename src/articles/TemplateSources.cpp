/*
 * Turns template sections into values. Each REGISTRY line is split into a root, a key path and a
 * value name, checked against the program's own key and read through the settings object, and any
 * failure gives an empty value. XML element contents are cut out by plain text search over the
 * bytes. A downloaded page is fetched after its query is percent-decoded, then converted by its
 * declared charset.
 */
#include "articles/TemplateSources.h"

#include <string>
#include <string_view>
#include <utility>

#include "articles/TemplateDownloader.h"
#include "articles/TextCase.h"
#include "platform/Exceptions.h"
#include "storage/TextLines.h"

namespace quillon {

std::vector<TTemplateManager::TNamedValue> ReadSettingsValues(const std::vector<AnsiString>& Lines,
                                                              TTemplateSettings* Settings,
                                                              const AnsiString& BaseFolder,
                                                              TTemplateErrors& Errors) {
  // Root names match as an ASCII case-insensitive prefix of the value part; a line naming none
  // keeps the local machine root and its whole value as the key path.
  static constexpr std::pair<const char*, TRegistryRoot> Roots[] = {
      {"HKEY_CLASSES_ROOT", TRegistryRoot::ClassesRoot},
      {"HKEY_CURRENT_USER", TRegistryRoot::CurrentUser},
      {"HKEY_LOCAL_MACHINE", TRegistryRoot::LocalMachine},
      {"HKEY_USERS", TRegistryRoot::Users},
      {"HKEY_CURRENT_CONFIG", TRegistryRoot::CurrentConfig},
      {"HKEY_DYN_DATA", TRegistryRoot::DynData},
  };
  std::vector<TTemplateManager::TNamedValue> List;
  for (const auto& Line : Lines) {
    const TNameValue Split = SplitNameValue(Line);
    std::string_view Spec = Split.Value;
    TRegistryRoot Root = TRegistryRoot::LocalMachine;
    for (const auto& [Name, Value] : Roots) {
      const std::string_view Head(Name);
      if (Spec.size() >= Head.size() && SameTextAscii(Spec.substr(0, Head.size()), Head)) {
        Root = Value;
        // After a root prefix the key path starts after the first backslash; a root with no
        // backslash leaves an empty path, which then fails the own-key check.
        const std::size_t Slash = Spec.find('\\');
        Spec = Slash == std::string_view::npos ? std::string_view() : Spec.substr(Slash + 1);
        break;
      }
    }
    // Without a semicolon the whole rest is the key path and the value name is empty.
    const std::size_t Semi = Spec.find(';');
    const AnsiString KeyPath(Spec.substr(0, Semi));
    const AnsiString ValueName(Semi == std::string_view::npos ? std::string_view()
                                                              : Spec.substr(Semi + 1));
    // Only the program's own keys: a publication must not read other settings.
    std::string_view Key = KeyPath.View();
    while (!Key.empty() && Key.front() == '\\') Key.remove_prefix(1);
    // The key must equal the program's key or lie below it; 17 is that key's length plus its
    // trailing backslash, so a sibling key that only shares the prefix does not pass.
    const bool Own = (Root == TRegistryRoot::CurrentUser || Root == TRegistryRoot::LocalMachine) &&
                     (SameTextAscii(Key, "Software\\Quillon") ||
                      (Key.size() > 17 && SameTextAscii(Key.substr(0, 17), "Software\\Quillon\\")));
    AnsiString Value;
    // A refused line still adds an entry, so List has one entry per line, in line order.
    if (!Own) {
      Errors.push_back({"Registry value outside the program's settings refused: " +
                        AnsiToUtf8(AnsiString(Split.Value))});
    } else if (Settings != nullptr) {
      try {
        if (auto Read = Settings->ReadValue(Root, AnsiString(Key), ValueName))
          Value = std::move(*Read);
      } catch (const EQuillonException&) {
        // Any failure to read gives the empty value.
      }
    }
    std::string Bytes = Value.Bytes();
    ReplaceAll(Bytes, "$CDROM$", BaseFolder.View(), false);
    List.push_back({AnsiString(Split.Name), AnsiString(std::move(Bytes))});
  }
  return List;
}

std::vector<AnsiString> ExtractElements(const AnsiString& Text, const AnsiString& TagList) {
  std::vector<std::string> Tags;
  // Splits TagList at commas; empty pieces, as in "a,,b" or a trailing comma, are skipped, and
  // blanks stay part of a tag name.
  for (std::size_t From = 0;;) {
    const std::size_t Comma = TagList.find(',', From);
    std::string Tag =
        TagList.Bytes().substr(From, Comma == AnsiString::npos ? std::string::npos : Comma - From);
    if (!Tag.empty()) Tags.push_back(std::move(Tag));
    if (Comma == AnsiString::npos) break;
    From = Comma + 1;
  }
  std::vector<AnsiString> Items;
  const std::string& In = Text.Bytes();
  std::size_t Pos = 0;
  while (!Tags.empty()) {
    std::size_t Best = std::string::npos;
    const std::string* BestTag = nullptr;
    // Takes the earliest start of any tag followed by a blank, ">" or "/>", so "<ab>" does not
    // match tag "a"; on a tie the first tag listed wins.
    for (const auto& Tag : Tags)
      for (const char* Tail : {" ", ">", "/>"}) {
        const std::size_t At = In.find("<" + Tag + Tail, Pos);
        if (At < Best) {
          Best = At;
          BestTag = &Tag;
        }
      }
    if (BestTag == nullptr) break;
    const std::size_t StartEnd = In.find('>', Best);
    if (StartEnd == std::string::npos) break;
    // The start tag ends at the first ">" after it; a "/" just before that gives an empty item and
    // no end tag is sought.
    if (In[StartEnd - 1] == '/') {
      Items.emplace_back();
      Pos = StartEnd + 1;
      continue;
    }
    // The content runs to the first end tag of the same name, exact case; a missing end tag stops
    // the scan and keeps the items found so far.
    const std::size_t EndTag = In.find("</" + *BestTag + ">", StartEnd + 1);
    if (EndTag == std::string::npos) break;
    Items.emplace_back(In.substr(StartEnd + 1, EndTag - StartEnd - 1));
    Pos = EndTag + BestTag->size() + 3;
  }
  return Items;
}

AnsiString RepairUtf8(const AnsiString& Text) {
  const std::string& In = Text.Bytes();
  std::string Out;
  Out.reserve(In.size());
  for (std::size_t I = 0; I < In.size(); ++I) {
    const auto Byte = static_cast<unsigned char>(In[I]);
    if (I + 1 < In.size()) {
      const auto Next = static_cast<unsigned char>(In[I + 1]);
      // Any byte after C3 is taken, e.g. C3 A9 becomes (0xA9 + 0x40) & 0xFF = 0xE9; a lead byte at
      // the very end is copied as it is.
      if (Byte == 0xC3) {
        Out += static_cast<char>((Next + 0x40) & 0xFF);
        ++I;
        continue;
      }
      if (Byte == 0xC5 && (Next == 0x92 || Next == 0x93)) {
        Out += static_cast<char>(Next == 0x92 ? 0x8C : 0x9C);
        ++I;
        continue;
      }
    }
    Out += static_cast<char>(Byte);
  }
  return AnsiString(std::move(Out));
}

WideString DownloadText(TTemplateDownloader* Downloader, const AnsiString& Url, bool& Ok) {
  Ok = false;
  std::string Address = Url.Bytes();
  // Only the part after the first "?" is decoded; lower-case hex digits and "%00" are left as
  // written.
  if (const std::size_t Query = Address.find('?'); Query != std::string::npos)
    Address =
        Address.substr(0, Query + 1) + PercentDecode(std::string_view(Address).substr(Query + 1),
                                                     {.LowerCaseDigits = false, .Nul = false});
  // Without a downloader the result is empty and Ok stays false.
  if (Downloader == nullptr) return {};
  TDownloadResult Result = Downloader->Download(Address);
  if (!Result.Ok) return AnsiToWide(Utf8ToAnsi(Result.Status));
  Ok = true;
  // The charset is compared exactly, so only these two lower-case spellings select UTF-8.
  if (Result.Charset == "utf-8" || Result.Charset == "utf8") return Utf8ToWide(Result.Body);
  return AnsiToWide(AnsiString(std::move(Result.Body)));
}

}  // namespace quillon
