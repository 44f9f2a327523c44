#include "articles/TemplateManager.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <type_traits>

#include "articles/Entities.h"
#include "articles/RuleExpression.h"
#include "articles/TemplateDownloader.h"
#include "articles/TextCase.h"
#include "articles/XslTransform.h"
#include "base/ErrorHandler.h"
#include "platform/Exceptions.h"
#include "storage/TextLines.h"

namespace quillon {

namespace {

const AnsiString Wildcard(1, WildcardChar);

// Where What (of at least two units) first lies in Text at or after From, npos when
// nowhere. Every page is searched for template commands ("<#...") several times, and a
// plain search of UTF-16 text steps unit by unit; this one looks for What's second
// unit ('#' in a command, far rarer in pages than '<') with memchr over the bytes.
std::size_t FindWide(const WideString& Text, std::u16string_view What, std::size_t From = 0) {
  if (What.size() < 2 || From >= Text.size()) return Text.find(What, From);
  const char16_t Key = What[1];
  const auto* Bytes = reinterpret_cast<const unsigned char*>(Text.data());
  const std::size_t End = Text.size() * 2;
  // The byte of Key that comes first in memory.
  const unsigned char Lead = std::endian::native == std::endian::little
                                 ? static_cast<unsigned char>(Key & 0xFF)
                                 : static_cast<unsigned char>(Key >> 8);
  std::size_t At = (From + 1) * 2;
  while (At < End) {
    const void* Hit = std::memchr(Bytes + At, Lead, End - At);
    if (Hit == nullptr) break;
    const auto Byte = static_cast<std::size_t>(static_cast<const unsigned char*>(Hit) - Bytes);
    if (Byte % 2 == 0 && Text[Byte / 2] == Key &&
        std::u16string_view(Text).substr(Byte / 2 - 1).starts_with(What))
      return Byte / 2 - 1;
    At = Byte + 1;
  }
  return WideString::npos;
}

std::size_t FindText(const WideString& Text, const WideString& What, std::size_t From = 0) {
  return FindWide(Text, What, From);
}
std::size_t FindText(const std::string& Text, const std::string& What, std::size_t From = 0) {
  return Text.find(What, From);
}

AnsiString Cmd(std::string_view Rest) {
  std::string Text = "<";
  Text += CommandChar;
  Text += Rest;
  return AnsiString(std::move(Text));
}

// Markers in both text forms.
template <class S>
S Marker(const AnsiString& Text);
template <>
std::string Marker<std::string>(const AnsiString& Text) {
  return Text.Bytes();
}
template <>
std::u16string Marker<std::u16string>(const AnsiString& Text) {
  return AnsiToWide(Text);
}

AnsiString ToAnsi(const std::string& Text) { return AnsiString(Text); }
AnsiString ToAnsi(const std::u16string& Text) { return WideToAnsi(Text); }
template <class S>
S FromAnsi(const AnsiString& Text);
template <>
std::string FromAnsi<std::string>(const AnsiString& Text) {
  return Text.Bytes();
}
template <>
std::u16string FromAnsi<std::u16string>(const AnsiString& Text) {
  return AnsiToWide(Text);
}

bool ParseDecimal(std::string_view Text, std::int64_t& Value) {
  if (Text.empty()) return false;
  const char* First = Text.data();
  const char* Last = Text.data() + Text.size();
  if (*First == '+') ++First;
  const auto [End, Error] = std::from_chars(First, Last, Value);
  return Error == std::errc() && End == Last && First != Last;
}

bool HasWildcard(const AnsiString& Name) { return Name.find(WildcardChar) != AnsiString::npos; }

// A loop construct found in a page: Start … End (end tag included).
template <class S>
struct TLoop {
  std::size_t Start = 0;
  std::size_t End = 0;
  AnsiString Name;
  std::int64_t Count = -1;  // no limit
  S Head, Body, Foot;
};

// Finds the next construct StartTag … ">" … EndTag at or after From.
template <class S>
bool FindLoop(const S& Text, const S& StartTag, const S& EndTag, std::size_t From, TLoop<S>& Loop) {
  const std::size_t Start = Text.find(StartTag, From);
  if (Start == S::npos) return false;
  const auto Close = Text.find(static_cast<typename S::value_type>('>'), Start + StartTag.size());
  if (Close == S::npos) return false;
  const std::size_t EndAt = Text.find(EndTag, Close + 1);
  if (EndAt == S::npos) return false;
  const AnsiString Argument =
      ToAnsi(Text.substr(Start + StartTag.size(), Close - Start - StartTag.size()));
  const std::size_t Semi = Argument.find(';');
  Loop.Name = Argument.substr(0, Semi);
  Loop.Count = -1;
  if (Semi != AnsiString::npos) {
    std::int64_t Count = 0;
    if (ParseDecimal(Argument.View().substr(Semi + 1), Count)) Loop.Count = Count;
  }
  const S Inner = Text.substr(Close + 1, EndAt - Close - 1);
  const S HeadTag = Marker<S>(Cmd("/HEAD>"));
  const S FootTag = Marker<S>(Cmd("FOOT>"));
  std::size_t BodyStart = 0;
  Loop.Head.clear();
  if (const std::size_t H = Inner.find(HeadTag); H != S::npos) {
    Loop.Head = Inner.substr(0, H);
    BodyStart = H + HeadTag.size();
  }
  std::size_t BodyEnd = Inner.size();
  Loop.Foot.clear();
  if (const std::size_t F = Inner.find(FootTag, BodyStart); F != S::npos) {
    Loop.Foot = Inner.substr(F + FootTag.size());
    BodyEnd = F;
  }
  Loop.Body = Inner.substr(BodyStart, BodyEnd - BodyStart);
  Loop.Start = Start;
  Loop.End = EndAt + EndTag.size();
  return true;
}

// Expands every construct with a body through Rows(Loop, Output), in one pass: the
// output of a construct is not scanned again. Returns their count.
template <class S, class F>
std::int32_t ExpandConstructs(S& Text, const AnsiString& StartTag, const AnsiString& EndTag,
                              F Rows) {
  const S Start = Marker<S>(StartTag);
  const S End = Marker<S>(EndTag);
  std::int32_t Count = 0;
  std::size_t From = 0;
  TLoop<S> Loop;
  S Result;
  while (FindLoop(Text, Start, End, From, Loop)) {
    Result.append(Text, From, Loop.Start - From);
    if (Loop.Body.empty()) {
      Result.append(Text, Loop.Start, Loop.End - Loop.Start);
    } else {
      Rows(Loop, Result);
      CheckRenderedSize(Result.size(), "TTemplateManager.ExpandLoops");
      ++Count;
    }
    From = Loop.End;
  }
  if (From == 0) return Count;
  Result.append(Text, From, S::npos);
  Text = std::move(Result);
  return Count;
}

}  // namespace

TTemplateManager::TTemplateManager(std::int32_t FormatVersion) : FFormatVersion(FormatVersion) {}

TTemplateManager::~TTemplateManager() = default;

void TTemplateManager::SetSuffixes(const AnsiString& Value) {
  FSuffixes = Value;
  FRuleCache.clear();
}

void TTemplateManager::AddError(std::string Message, std::int32_t HResult) {
  FErrors.push_back({std::move(Message), HResult});
}

void TTemplateManager::ReportRule(const std::exception& E) {
  AddError(E.what());
  if (FErrorHandler != nullptr) FErrorHandler->HandleError(E, true);
}

bool TTemplateManager::Load(TTemplateData Data, const AnsiString& TemplateText,
                            const AnsiString& Params, TOpenQuery OnOpenQuery,
                            const AnsiString& BaseFolder) {
  FErrors.clear();
  FLoadErrors = 0;
  FBaseFolder =
      BaseFolder.ends_with('\\') ? BaseFolder.substr(0, BaseFolder.size() - 1) : BaseFolder;
  FData = std::move(Data);

  std::string Text = TemplateText.Bytes();
  const std::string ParamHead = Cmd("PRM:").Bytes();
  if (!Params.empty()) {
    std::size_t Index = 1;
    std::size_t From = 0;
    while (true) {
      const std::size_t Semi = Params.find(';', From);
      const std::string Param =
          Params.Bytes().substr(From, Semi == AnsiString::npos ? std::string::npos : Semi - From);
      ReplaceAll(Text, ParamHead + std::to_string(Index) + ">", Param, false);
      ++Index;
      if (Semi == AnsiString::npos) break;
      From = Semi + 1;
    }
  }
  for (std::size_t At = Text.find(ParamHead); At != std::string::npos;
       At = Text.find(ParamHead, At)) {
    const std::size_t Close = Text.find('>', At + ParamHead.size());
    if (Close == std::string::npos) break;
    Text.erase(At, Close - At + 1);
  }

  const std::vector<AnsiString> Lines = SplitLines(Text);
  bool Failed = false;
  if (Lines.empty() || !SameTextAscii(Lines.front().View(), "//VORA-TEMPLATE")) {
    AddError("Invalid template - header missing");
    Failed = true;
  }
  bool HasStart = false;
  for (const auto& Line : Lines)
    if (SameTextAscii(Line.View(), "[TEMPLATESTART]")) {
      HasStart = true;
      break;
    }
  if (!HasStart) {
    AddError("Invalid template - [TEMPLATESTART] - section missing");
    Failed = true;
  }
  if (!Failed) {
    SetStrings(Lines);
    FRuleCache.clear();
  }
  FOnOpenQuery = std::move(OnOpenQuery);
  FLoadErrors = FErrors.size();
  return !Failed;
}

std::int32_t TTemplateManager::Render(WideString& Html) {
  FErrors.resize(FLoadErrors);
  AnsiString Page;
  if (const auto* Lines = SectionStrings("TEMPLATESTART")) {
    std::size_t Size = 0;
    for (const auto& Line : *Lines) Size += Line.size() + 2;
    Page.reserve(Size);
    for (const auto& Line : *Lines) {
      Page += Line;
      Page.append("\r\n", 2);
    }
  }
  Html = AnsiToWide(Page);
  // A step that would make too much text is recorded and skipped; the page goes on
  // from what the steps before made.
  const auto Step = [this](const auto& Body) {
    try {
      Body();
    } catch (const EQuillonException& E) {
      AddError(E.what());
    }
  };
  std::int32_t Result = 0;
  Step([&] { Result = InsertFieldsW(FData, Html, {}); });

  std::vector<TNamedValue> Registry;
  std::vector<TQueryEntry> Queries;
  std::vector<TXmlEntry> Xml;
  std::vector<TUrlEntry> Urls;
  Step([&] {
    if (ReadRegistry(Registry) > 0) InsertRegistry(Registry, Html);
  });
  // Loops without rows are removed too, so no template command is left in the page.
  Step([&] {
    if (OpenQueries(Queries) > 0 || FindWide(Html, AnsiToWide(Cmd("LOOP;"))) != WideString::npos)
      ExpandLoops(Queries, Html);
  });
  Step([&] {
    if (ReadXmlSources(Xml) > 0 || FindWide(Html, AnsiToWide(Cmd("LOOPXML;"))) != WideString::npos)
      ExpandXmlLoops(Xml, Html);
  });
  Step([&] {
    if (DownloadUrls(Urls, Registry, Xml) > 0) InsertUrls(Urls, Html);
  });
  Step([&] {
    if (IsUnicode()) {
      TranslateW("@TEMPLATESTART", Html);
      TransformXslW("@TEMPLATESTART", Html);
    } else {
      AnsiString Text = RepairUtf8(WideToAnsi(Html));
      Translate("@TEMPLATESTART", Text);
      TransformXsl("@TEMPLATESTART", Text);
      Html = AnsiToWide(Text);
    }
  });
  if (Result == 0) Result = static_cast<std::int32_t>(FErrors.size());
  return Result;
}

// --- fields -------------------------------------------------------------------------

namespace {

struct TFieldSpec {
  bool Applies = false;
  AnsiString Spec;
  AnsiString Name;
  AnsiString TranslationName;
  AnsiString Modifier;
};

TFieldSpec ParseField(const AnsiString& Inner, const AnsiString& Prefix) {
  TFieldSpec Field;
  const std::size_t Colon = Inner.find(':');
  Field.Spec = Inner.substr(0, Colon);
  if (Colon != AnsiString::npos) Field.Modifier = Inner.substr(Colon + 1);
  const std::size_t Dot = Field.Spec.find('.');
  if (!Prefix.empty()) {
    if (Dot == AnsiString::npos || !SameText(Field.Spec.substr(0, Dot), Prefix)) return Field;
    Field.Name = Field.Spec.substr(Dot + 1);
  } else {
    if (Dot != AnsiString::npos) return Field;
    Field.Name = Field.Spec;
  }
  const std::size_t Blank = Field.Name.find(' ');
  if (Blank != AnsiString::npos) {
    Field.TranslationName = Field.Name.substr(Blank + 1);
    Field.Name = Field.Name.substr(0, Blank);
  }
  Field.Applies = true;
  return Field;
}

// The value of field Name in Value; false when the placeholder does not apply.
bool LookupField(const TTemplateData& Value, const AnsiString& Name, WideString& Out) {
  if (const auto* Array = std::get_if<std::vector<WideString>>(&Value)) {
    std::int64_t Index = 0;
    if (!ParseDecimal(Name.View(), Index)) Index = 0;
    Out = Index >= 0 && static_cast<std::size_t>(Index) < Array->size()
              ? (*Array)[static_cast<std::size_t>(Index)]
              : WideString();
    return true;
  }
  if (const auto* Rows = std::get_if<std::shared_ptr<TTemplateRecordset>>(&Value)) {
    if (!*Rows) return false;
    Out = (*Rows)->FieldValue(Name);
    return true;
  }
  if (Name != "*" && Name != "0") return false;
  if (const auto* Text = std::get_if<WideString>(&Value))
    Out = *Text;
  else
    Out.clear();
  return true;
}

// In place: a field's value may be a whole article.
void TrimWide(WideString& Text) {
  std::size_t From = 0;
  std::size_t To = Text.size();
  while (From < To && Text[From] < 33) ++From;
  while (To > From && Text[To - 1] < 33) --To;
  Text.erase(To);
  Text.erase(0, From);
}

// One pass over Text: each Head … ">" placeholder is replaced by what Resolve gives
// for its inner text, or left when it gives nothing; the scan goes on after it.
// Identical placeholders (compared without regard to case) resolve once, and text
// that was set in is never scanned again, so a value holding placeholders cannot
// make the page grow without end.
template <class S, class F>
std::int32_t ReplacePlaceholders(S& Text, const S& Head, F Resolve) {
  std::size_t Pos = FindText(Text, Head);
  if (Pos == S::npos) return 0;
  std::map<S, std::optional<S>> Known;
  S Out(Text, 0, Pos);
  std::int32_t Count = 0;
  while (true) {
    const std::size_t Open = FindText(Text, Head, Pos);
    if (Open == S::npos) break;
    const auto Close = Text.find(static_cast<typename S::value_type>('>'), Open + Head.size());
    if (Close == S::npos) break;
    Out.append(Text, Pos, Open - Pos);
    const S Placeholder = Text.substr(Open, Close - Open + 1);
    S Key;
    if constexpr (std::is_same_v<S, std::string>)
      Key = FoldAnsi(Placeholder);
    else
      Key = FoldWide(Placeholder);
    auto Found = Known.find(Key);
    if (Found == Known.end())
      Found =
          Known.emplace(Key, Resolve(Text.substr(Open + Head.size(), Close - Open - Head.size())))
              .first;
    if (Found->second) {
      Out += *Found->second;
      CheckRenderedSize(Out.size(), "TTemplateManager.InsertFields");
      ++Count;
    } else {
      Out += Placeholder;
    }
    Pos = Close + 1;
  }
  Out.append(Text, Pos, S::npos);
  Text = std::move(Out);
  return Count;
}

}  // namespace

std::int32_t TTemplateManager::InsertFieldsW(const TTemplateData& Value, WideString& Text,
                                             const AnsiString& Prefix) {
  std::int32_t Result = 0;
  ReplacePlaceholders(Text, WideString(u"<#"), [&](const WideString& Inner) {
    return FieldValue<WideString>(Value, WideToAnsi(Inner), Prefix, Result);
  });
  return Result;
}

std::int32_t TTemplateManager::InsertFields(const TTemplateData& Value, AnsiString& Text,
                                            const AnsiString& Prefix) {
  std::int32_t Result = 0;
  std::string Work = std::move(Text).Bytes();
  ReplacePlaceholders(Work, std::string("<#"), [&](const std::string& Inner) {
    return FieldValue<std::string>(Value, AnsiString(Inner), Prefix, Result);
  });
  Text = AnsiString(std::move(Work));
  return Result;
}

template <class S>
std::optional<S> TTemplateManager::FieldValue(const TTemplateData& Value, const AnsiString& Inner,
                                              const AnsiString& Prefix, std::int32_t& Result) {
  const TFieldSpec Field = ParseField(Inner, Prefix);
  if (!Field.Applies) return std::nullopt;
  WideString Found;
  try {
    if (!LookupField(Value, Field.Name, Found)) return std::nullopt;
  } catch (const std::exception& E) {
    if (Result == 0) Result = TemplateFailure;
    AddError(std::string("Field insert error - ") + E.what());
    return std::nullopt;
  }
  const AnsiString& Translation =
      Field.TranslationName.empty() ? Field.Spec : Field.TranslationName;
  if constexpr (std::is_same_v<S, WideString>) {
    if (IsUnicode()) {
      TrimWide(Found);
      TranslateW(Translation, Found);
      TransformXslW(Translation, Found);
      ApplyModifierW(Found, Field.Modifier);
      return Found;
    }
  }
  AnsiString Narrow = WideToAnsi(Found);
  Translate(Translation, Narrow);
  TransformXsl(Translation, Narrow);
  ApplyModifier(Narrow, Field.Modifier);
  if constexpr (std::is_same_v<S, WideString>)
    return AnsiToWide(Narrow);
  else
    return std::move(Narrow).Bytes();
}

namespace {

// The modifiers of both text paths: "C" lower case, "U" upper case, "Ln" the first n
// characters, "Rn" the last n; anything else leaves Value alone.
template <class S, class LowerFn, class UpperFn>
void ApplyModifierTo(S& Value, const AnsiString& Modifier, LowerFn Lower, UpperFn Upper) {
  if (Modifier.empty() || Value.empty()) return;
  const char Letter = static_cast<char>(AsciiUpper(Modifier.View().substr(0, 1))[0]);
  std::int64_t N = 0;
  const bool HasN = ParseDecimal(Modifier.View().substr(1), N);
  switch (Letter) {
    case 'C':
      Value = Lower(Value);
      break;
    case 'U':
      Value = Upper(Value);
      break;
    case 'L':
      if (HasN && N >= 1 && static_cast<std::size_t>(N) < Value.size())
        Value.resize(static_cast<std::size_t>(N));
      break;
    case 'R':
      if (HasN && N >= 1 && static_cast<std::size_t>(N) < Value.size())
        Value.erase(0, Value.size() - static_cast<std::size_t>(N));
      break;
    default:
      break;
  }
}

}  // namespace

void TTemplateManager::ApplyModifierW(WideString& Value, const AnsiString& Modifier) {
  ApplyModifierTo(
      Value, Modifier, [](const WideString& Text) { return WideLowerCase(Text); },
      [](const WideString& Text) { return WideUpperCase(Text); });
}

void TTemplateManager::ApplyModifier(AnsiString& Value, const AnsiString& Modifier) {
  ApplyModifierTo(
      Value, Modifier, [](const AnsiString& Text) { return AnsiLowerCase(Text); },
      [](const AnsiString& Text) { return AnsiUpperCase(Text); });
}

// --- settings values ------------------------------------------------------------------

std::int32_t TTemplateManager::ReadRegistry(std::vector<TNamedValue>& List) {
  List.clear();
  const auto* Lines = SectionStrings("REGISTRY");
  if (Lines == nullptr) return 0;
  static constexpr std::pair<const char*, TRegistryRoot> Roots[] = {
      {"HKEY_CLASSES_ROOT", TRegistryRoot::ClassesRoot},
      {"HKEY_CURRENT_USER", TRegistryRoot::CurrentUser},
      {"HKEY_LOCAL_MACHINE", TRegistryRoot::LocalMachine},
      {"HKEY_USERS", TRegistryRoot::Users},
      {"HKEY_CURRENT_CONFIG", TRegistryRoot::CurrentConfig},
      {"HKEY_DYN_DATA", TRegistryRoot::DynData},
  };
  for (const auto& Line : *Lines) {
    const TNameValue Split = SplitNameValue(Line);
    std::string_view Spec = Split.Value;
    TRegistryRoot Root = TRegistryRoot::LocalMachine;
    for (const auto& [Name, Value] : Roots) {
      const std::string_view Head(Name);
      if (Spec.size() >= Head.size() && SameTextAscii(Spec.substr(0, Head.size()), Head)) {
        Root = Value;
        const std::size_t Slash = Spec.find('\\');
        Spec = Slash == std::string_view::npos ? std::string_view() : Spec.substr(Slash + 1);
        break;
      }
    }
    const std::size_t Semi = Spec.find(';');
    const AnsiString KeyPath(Spec.substr(0, Semi));
    const AnsiString ValueName(Semi == std::string_view::npos ? std::string_view()
                                                              : Spec.substr(Semi + 1));
    // Only the program's own keys: a publication must not read other settings.
    std::string_view Key = KeyPath.View();
    while (!Key.empty() && Key.front() == '\\') Key.remove_prefix(1);
    const bool Own = (Root == TRegistryRoot::CurrentUser || Root == TRegistryRoot::LocalMachine) &&
                     (SameTextAscii(Key, "Software\\Quillon") ||
                      (Key.size() > 17 && SameTextAscii(Key.substr(0, 17), "Software\\Quillon\\")));
    AnsiString Value;
    if (!Own) {
      AddError("Registry value outside the program's settings refused: " +
               AnsiToUtf8(AnsiString(Split.Value)));
    } else if (FSettings != nullptr) {
      try {
        if (auto Read = FSettings->ReadValue(Root, AnsiString(Key), ValueName))
          Value = std::move(*Read);
      } catch (const EQuillonException&) {
        // Any failure to read gives the empty value.
      }
    }
    std::string Bytes = Value.Bytes();
    ReplaceAll(Bytes, "$CDROM$", FBaseFolder.View(), false);
    List.push_back({AnsiString(Split.Name), AnsiString(std::move(Bytes))});
  }
  return static_cast<std::int32_t>(List.size());
}

template <class S>
std::int32_t TTemplateManager::InsertRegistryIn(const std::vector<TNamedValue>& List, S& Text) {
  return ReplacePlaceholders(Text, Marker<S>(Cmd("REG;")), [&](const S& Inner) {
    const AnsiString Name = ToAnsi(Inner);
    for (const auto& Entry : List)
      if (SameText(Entry.Name, Name)) return std::optional<S>(FromAnsi<S>(Entry.Value));
    return std::optional<S>(S());
  });
}

std::int32_t TTemplateManager::InsertRegistry(const std::vector<TNamedValue>& List,
                                              WideString& Text) {
  return InsertRegistryIn(List, Text);
}

// --- queries and XML sources ------------------------------------------------------------

std::int32_t TTemplateManager::OpenQueries(std::vector<TQueryEntry>& List) {
  List.clear();
  const auto* Lines = SectionStrings("QUERY");
  if (Lines == nullptr) return 0;
  std::int32_t Count = 0;
  for (const auto& Line : *Lines) {
    const TNameValue Split = SplitNameValue(Line);
    TQueryEntry Entry{AnsiString(Split.Name), AnsiString(Split.Value), nullptr};
    if (FOnOpenQuery) {
      WideString Query = AnsiToWide(Entry.Text);
      InsertFieldsW(FData, Query, {});
      Entry.Text = WideToAnsi(Query);
      Entry.Rows = FOnOpenQuery(*this, Entry.Text);
      if (Entry.Rows)
        ++Count;
      else
        AddError("Error opening query - " + AnsiToUtf8(Entry.Text));
    }
    List.push_back(std::move(Entry));
  }
  return Count;
}

std::int32_t TTemplateManager::ExpandLoops(const std::vector<TQueryEntry>& List, WideString& Text) {
  return ExpandConstructs(Text, Cmd("LOOP;"), Cmd("ENDLOOP>"),
                          [&](const TLoop<WideString>& Loop, WideString& Out) {
                            const TQueryEntry* Entry = nullptr;
                            for (const auto& E : List)
                              if (SameText(E.Name, Loop.Name)) {
                                Entry = &E;
                                break;
                              }
                            if (Entry == nullptr || !Entry->Rows) return;
                            std::int64_t Row = 0;
                            const TTemplateData Rows = Entry->Rows;
                            while ((Loop.Count < 0 || Row < Loop.Count) && !Entry->Rows->Eof()) {
                              if (Row == 0) Out += Loop.Head;
                              AnsiString Body = WideToAnsi(Loop.Body);
                              InsertFields(Rows, Body, Loop.Name);
                              Out += AnsiToWide(Body);
                              Entry->Rows->MoveNext();
                              ++Row;
                            }
                            if (Row > 0) Out += Loop.Foot;
                          });
}

std::vector<AnsiString> TTemplateManager::ExtractElements(const AnsiString& Text,
                                                          const AnsiString& TagList) {
  std::vector<std::string> Tags;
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
    if (In[StartEnd - 1] == '/') {
      Items.emplace_back();
      Pos = StartEnd + 1;
      continue;
    }
    const std::size_t EndTag = In.find("</" + *BestTag + ">", StartEnd + 1);
    if (EndTag == std::string::npos) break;
    Items.emplace_back(In.substr(StartEnd + 1, EndTag - StartEnd - 1));
    Pos = EndTag + BestTag->size() + 3;
  }
  return Items;
}

std::int32_t TTemplateManager::ReadXmlSources(std::vector<TXmlEntry>& List) {
  List.clear();
  const auto* Lines = SectionStrings("XML");
  if (Lines == nullptr) return 0;
  std::int32_t Count = 0;
  for (const auto& Line : *Lines) {
    const TNameValue Split = SplitNameValue(Line);
    TXmlEntry Entry{AnsiString(Split.Name), {}};
    const std::size_t Marker = Split.Value.find(WildcardChar);
    if (Marker != std::string_view::npos && Marker > 0 && Marker + 1 < Split.Value.size()) {
      AnsiString Source(Split.Value.substr(Marker + 1));
      InsertFields(FData, Source, {});
      Entry.Elements = ExtractElements(Source, AnsiString(Split.Value.substr(0, Marker)));
      ++Count;
    }
    List.push_back(std::move(Entry));
  }
  return Count;
}

template <class S>
std::int32_t TTemplateManager::ExpandXmlLoopsIn(const std::vector<TXmlEntry>& List, S& Text) {
  return ExpandConstructs(Text, Cmd("LOOPXML;"), Cmd("ENDLOOPXML>"),
                          [&](const TLoop<S>& Loop, S& Out) {
                            const TXmlEntry* Entry = nullptr;
                            for (const auto& E : List)
                              if (SameText(E.Name, Loop.Name)) {
                                Entry = &E;
                                break;
                              }
                            if (Entry == nullptr) return;
                            std::int64_t Row = 0;
                            for (const auto& Element : Entry->Elements) {
                              if (Loop.Count >= 0 && Row >= Loop.Count) break;
                              if (Row == 0) Out += Loop.Head;
                              AnsiString Body = ToAnsi(Loop.Body);
                              InsertFields(TTemplateData(AnsiToWide(Element)), Body, Loop.Name);
                              Out += FromAnsi<S>(Body);
                              ++Row;
                            }
                            if (Row > 0) Out += Loop.Foot;
                          });
}

std::int32_t TTemplateManager::ExpandXmlLoops(const std::vector<TXmlEntry>& List,
                                              WideString& Text) {
  return ExpandXmlLoopsIn(List, Text);
}

// --- downloads --------------------------------------------------------------------------

AnsiString TTemplateManager::RepairUtf8(const AnsiString& Text) {
  const std::string& In = Text.Bytes();
  std::string Out;
  Out.reserve(In.size());
  for (std::size_t I = 0; I < In.size(); ++I) {
    const auto Byte = static_cast<unsigned char>(In[I]);
    if (I + 1 < In.size()) {
      const auto Next = static_cast<unsigned char>(In[I + 1]);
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

WideString TTemplateManager::DownloadText(const AnsiString& Url, bool& Ok) {
  Ok = false;
  std::string Address = Url.Bytes();
  if (const std::size_t Query = Address.find('?'); Query != std::string::npos)
    Address =
        Address.substr(0, Query + 1) + PercentDecode(std::string_view(Address).substr(Query + 1),
                                                     {.LowerCaseDigits = false, .Nul = false});
  if (FDownloader == nullptr) return {};
  TDownloadResult Result = FDownloader->Download(Address);
  if (!Result.Ok) return AnsiToWide(Utf8ToAnsi(Result.Status));
  Ok = true;
  if (Result.Charset == "utf-8" || Result.Charset == "utf8") return Utf8ToWide(Result.Body);
  return AnsiToWide(AnsiString(std::move(Result.Body)));
}

std::int32_t TTemplateManager::DownloadUrls(std::vector<TUrlEntry>& List,
                                            const std::vector<TNamedValue>& Registry,
                                            const std::vector<TXmlEntry>& Xml) {
  List.clear();
  const auto* Lines = SectionStrings("URL");
  if (Lines == nullptr) return 0;
  for (const auto& Line : *Lines) {
    const TNameValue Split = SplitNameValue(Line);
    AnsiString Url(Split.Value);
    InsertFields(FData, Url, {});
    // The address travels as UTF-8 bytes; RepairUtf8 then gives the Latin letters
    // back their single code-page bytes.
    std::string Bytes = AnsiToUtf8(Url);
    if (!Registry.empty()) InsertRegistryIn(Registry, Bytes);
    if (!Xml.empty()) ExpandXmlLoopsIn(Xml, Bytes);
    Url = RepairUtf8(AnsiString(std::move(Bytes)));
    TUrlEntry Entry{AnsiString(Split.Name), {}, false};
    bool Ok = false;
    WideString Content = DownloadText(Url, Ok);
    if (Ok) {
      Entry.Content = std::move(Content);
    } else {
      Entry.Failed = true;
      AddError(FormatOne("Error downloading url '%s'", AnsiToUtf8(Url)));
    }
    List.push_back(std::move(Entry));
  }
  return static_cast<std::int32_t>(List.size());
}

std::int32_t TTemplateManager::InsertUrls(const std::vector<TUrlEntry>& List, WideString& Text) {
  return ReplacePlaceholders(
      Text, AnsiToWide(Cmd("URL:")), [&](const WideString& Wide) -> std::optional<WideString> {
        const AnsiString Inner = WideToAnsi(Wide);
        const std::size_t Colon = Inner.find(':');
        const AnsiString Spec = Inner.substr(0, Colon);
        const AnsiString Modifier =
            Colon == AnsiString::npos ? AnsiString() : Inner.substr(Colon + 1);
        if (Spec.empty()) return std::nullopt;
        const std::size_t Blank = Spec.find(' ');
        const AnsiString Name = Spec.substr(0, Blank);
        const AnsiString Translation = Blank == AnsiString::npos ? Spec : Spec.substr(Blank + 1);
        const TUrlEntry* Entry = nullptr;
        for (const auto& E : List)
          if (SameText(E.Name, Name)) {
            Entry = &E;
            break;
          }
        if (Entry == nullptr) {
          AddError(FormatOne("URL '%s' not found in [URL]", AnsiToUtf8(Name)));
          return std::nullopt;
        }
        WideString Value = Entry->Content;
        if (Entry->Failed) {
          // The template's own text for a page it could not fetch.
          Value = AnsiToWide(ReadString("URLFALLBACK", Name, ""));
        } else {
          TranslateW(Translation, Value);
          TransformXslW(Translation, Value);
        }
        ApplyModifierW(Value, Modifier);
        return Value;
      });
}

// --- translation ------------------------------------------------------------------------

AnsiString TTemplateManager::RuleSetFor(const AnsiString& Name) const {
  AnsiString Set = ReadString("TRANSLATION", Name, "");
  if (Set.empty() && !HasWildcard(Name)) Set = ReadString("TRANSLATION", "*", "");
  return Set;
}

const TRuleList& TTemplateManager::RulesOf(const AnsiString& Set) {
  const std::string Key = FoldAnsi(Set.View());
  auto& Slot = FRuleCache[Key];
  if (Slot) return *Slot;
  Slot = std::make_unique<TRuleList>();
  const auto Report = [this](const std::exception& E) { ReportRule(E); };
  if (const auto* Lines = SectionStrings(Set)) ParseRules(*Lines, *Slot, Report);
  std::size_t From = 0;
  while (From <= FSuffixes.size() && !FSuffixes.empty()) {
    const std::size_t Comma = FSuffixes.find(',', From);
    const AnsiString Suffix =
        FSuffixes.substr(From, Comma == AnsiString::npos ? AnsiString::npos : Comma - From);
    if (!Suffix.empty())
      if (const auto* Lines = SectionStrings(Set + AnsiString("-") + Suffix))
        ParseRules(*Lines, *Slot, Report);
    if (Comma == AnsiString::npos) break;
    From = Comma + 1;
  }
  return *Slot;
}

void TTemplateManager::Translate(const AnsiString& Name, AnsiString& Text) {
  const AnsiString Set = RuleSetFor(Name);
  if (Set.empty() || SectionStrings(Set) == nullptr) return;
  const auto Report = [this](const std::exception& E) { ReportRule(E); };
  ApplyRules(RulesOf(Set), Text, *this, Report);
}

void TTemplateManager::TranslateW(const AnsiString& Name, WideString& Text) {
  AnsiString Set = ReadString("TRANSLATION", Name, "");
  if (Set == "ENDTRANS") ApplyEndTrans(Text);
  if (Set.empty() && !HasWildcard(Name)) Set = ReadString("TRANSLATION", "*", "");
  if (Set.empty() || SectionStrings(Set) == nullptr) return;
  const auto Report = [this](const std::exception& E) { ReportRule(E); };
  ApplyRulesW(RulesOf(Set), Text, *this, Report);
}

void TTemplateManager::TranslateCaptured(AnsiString& Text, const AnsiString& Prefix,
                                         const AnsiString& Suffix) {
  if (FCaptureDepth >= MaxCaptureDepth) return;
  ++FCaptureDepth;
  struct TDepth {
    int& Depth;
    ~TDepth() { --Depth; }
  } Guard{FCaptureDepth};
  const AnsiString Name = Prefix + Wildcard + Suffix;
  Translate(Name, Text);
  TransformXsl(Name, Text);
}

// --- XSL --------------------------------------------------------------------------------

AnsiString TTemplateManager::XslSectionFor(const AnsiString& Kind, const AnsiString& Name) const {
  AnsiString Section = ReadString(Kind, Name, "");
  if (Section.empty() && Name != "@TEMPLATESTART" && Name != "TEMPLATESTART" && !HasWildcard(Name))
    Section = ReadString(Kind, "*", "");
  return Section;
}

std::string TTemplateManager::ExpandEntities(std::string Result) {
  const auto* Lines = SectionStrings("ENTITIES");
  if (Lines == nullptr || Lines->empty()) return Result;
  // Declared entities are set in as text before parsing, so the parser never needs a
  // document type declaration and no entity can expand another.
  for (const auto& Line : *Lines) {
    const TNameValue Split = SplitNameValue(Line);
    std::string_view Name = Split.Name;
    while (!Name.empty() && static_cast<unsigned char>(Name.front()) <= 32) Name.remove_prefix(1);
    while (!Name.empty() && static_cast<unsigned char>(Name.back()) <= 32) Name.remove_suffix(1);
    if (Name.empty()) continue;
    try {
      ReplaceAll(Result, "&" + AnsiToUtf8(DecodeRuleText(Name)) + ";",
                 AnsiToUtf8(DecodeRuleText(Split.Value)), false);
    } catch (const EQuillonException& E) {
      // Too much text: this entity stays unexpanded and the parser will say so.
      AddError(E.what());
    }
  }
  return Result;
}

namespace {
// The serialiser ends its output with a line break that is not part of the result.
std::string TrimmedOutput(const TXslResult& Result) {
  std::string Output = Result.Output;
  while (!Output.empty() && (Output.back() == '\n' || Output.back() == '\r')) Output.pop_back();
  return Output;
}
}  // namespace

void TTemplateManager::TransformXslW(const AnsiString& Name, WideString& Text) {
  if (Text.empty()) return;
  const AnsiString Section = XslSectionFor("TRANSXSL", Name);
  if (Section.empty() || !SectionExists(Section)) {
    TransformDomXslW(Name, Text);
    return;
  }
  if (HasWildcard(Name)) Text = u"<ROOT>" + Text + u"</ROOT>";
  const TXslResult Result = ApplyXsl(WideToUtf8(Text), AnsiToUtf8(SectionText(Section)));
  if (!Result.Ok()) {
    AddError("Error during XSL transformation - " + Result.Message() + " (TXslTransform): ");
    return;
  }
  Text = Utf8ToWide(TrimmedOutput(Result));
}

void TTemplateManager::TransformXsl(const AnsiString& Name, AnsiString& Text) {
  if (Text.empty()) return;
  const AnsiString Section = XslSectionFor("TRANSXSL", Name);
  if (Section.empty() || !SectionExists(Section)) {
    TransformDomXsl(Name, Text);
    return;
  }
  if (HasWildcard(Name)) Text = AnsiString("<ROOT>") + Text + AnsiString("</ROOT>");
  const TXslResult Result = ApplyXsl(AnsiToUtf8(Text), AnsiToUtf8(SectionText(Section)));
  if (!Result.Ok()) {
    AddError("Error during XSL transformation - " + Result.Message() + " (TXslTransform): ");
    return;
  }
  Text = Utf8ToAnsi(TrimmedOutput(Result));
}

namespace {
template <class S>
void StripSpan(S& Text) {
  const S Open = FromAnsi<S>("<SPAN>");
  const S Close = FromAnsi<S>("</SPAN>");
  if (Text.size() >= Open.size() + Close.size() && Text.starts_with(Open) && Text.ends_with(Close))
    Text = Text.substr(Open.size(), Text.size() - Open.size() - Close.size());
}
}  // namespace

void TTemplateManager::TransformDomXsl(const AnsiString& Name, AnsiString& Text) {
  if (Text.empty()) return;
  const AnsiString Section = XslSectionFor("TRANSDXSL", Name);
  if (Section.empty() || !SectionExists(Section)) return;
  if (HasWildcard(Name)) Text = AnsiString("<ROOT>") + Text + AnsiString("</ROOT>");
  const TXslResult Result =
      ApplyXsl(ExpandEntities(AnsiToUtf8(Text)), AnsiToUtf8(SectionText(Section)));
  if (Result.Stage == TXslResult::TStage::SourceFailed) {
    for (const auto& Message : Result.Messages) AddError(Message);
    return;
  }
  if (!Result.Ok()) {
    AddError("Error during DXSL transformation");
    return;
  }
  std::string Output = TrimmedOutput(Result);
  StripSpan(Output);
  Text = Utf8ToAnsi(Output);
}

void TTemplateManager::TransformDomXslW(const AnsiString& Name, WideString& Text) {
  if (Text.empty()) return;
  const AnsiString Section = XslSectionFor("TRANSDXSL", Name);
  if (Section.empty() || !SectionExists(Section)) return;
  if (HasWildcard(Name)) Text = u"<ROOT>" + Text + u"</ROOT>";
  const WideString ErrorText = u"Error in article";
  const TXslResult Result =
      ApplyXsl(ExpandEntities(WideToUtf8(Text)), AnsiToUtf8(SectionText(Section)));
  if (Result.Stage == TXslResult::TStage::SourceFailed) Text = ErrorText;
  StripSpan(Text);
  if (Result.Stage != TXslResult::TStage::Done) {
    Text = ErrorText;
    return;
  }
  // The processor's output is taken only in UTF-16; a sheet that asks for another
  // output encoding leaves the text as it was.
  const std::string Encoding = AsciiLower(Result.DeclaredEncoding);
  if (!Encoding.empty() && Encoding != "utf-16") return;
  Text = Utf8ToWide(TrimmedOutput(Result));
}

}  // namespace quillon
