/*
 * Loads an article template into the ini store and renders its TEMPLATESTART page by running the
 * steps in a fixed order: article fields, settings values, query loops, XML loops, downloaded
 * URLs, then a translation and XSL pass over the whole page under the name "@TEMPLATESTART". Each
 * step pair (W and code-page) calls one private template, and field values go through Steps
 * (translate, XSL, modifier). Errors collect in FErrors; those recorded by Load survive every
 * render through FLoadErrors, later ones are dropped when the next Render starts. Parsed rule sets
 * stay in FRuleCache until the next successful Load or SetSuffixes.
 */
#include "articles/TemplateManager.h"

#include <type_traits>

#include "articles/Entities.h"
#include "articles/RuleExpression.h"
#include "articles/TemplatePlaceholders.h"
#include "articles/TemplateSources.h"
#include "articles/TemplateXsl.h"
#include "articles/TextCase.h"
#include "base/ErrorHandler.h"
#include "platform/Exceptions.h"
#include "storage/TextLines.h"

namespace quillon {

namespace {

// The one-character text put between prefix and suffix to form the name of captured text in
// TranslateCaptured.
const AnsiString Wildcard(1, WildcardChar);

// Names holding the wildcard character are capture names; TranslateIn gives them no fallback to
// the "*" entry.
bool HasWildcard(const AnsiString& Name) { return Name.find(WildcardChar) != AnsiString::npos; }

}  // namespace

TTemplateManager::TTemplateManager(std::int32_t FormatVersion) : FFormatVersion(FormatVersion) {}

TTemplateManager::~TTemplateManager() = default;

void TTemplateManager::SetSuffixes(const AnsiString& Value) {
  FSuffixes = Value;
  // Cached rule lists include the sections of each suffix, so a new suffix list has to reparse
  // them.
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
  // Errors and the saved count are reset before any check, so a failed Load leaves only its own
  // messages.
  FErrors.clear();
  FLoadErrors = 0;
  FBaseFolder =
      BaseFolder.ends_with('\\') ? BaseFolder.substr(0, BaseFolder.size() - 1) : BaseFolder;
  // Data is replaced before the text is checked, so it changes even when the load fails and the
  // previous sections stay.
  FData = std::move(Data);

  std::string Text = TemplateText.Bytes();
  const std::string ParamHead = Cmd("PRM:").Bytes();
  // Parameters are numbered from 1 in the order given: "a;b" puts "a" for Cmd("PRM:1>") and "b"
  // for Cmd("PRM:2>"), and a trailing ";" adds an empty third.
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
  // A leftover parameter placeholder is cut out up to its ">"; At is not advanced because the
  // erase shifts the following text onto it. An opening with no ">" after it ends the removal and
  // stays in the text.
  for (std::size_t At = Text.find(ParamHead); At != std::string::npos;
       At = Text.find(ParamHead, At)) {
    const std::size_t Close = Text.find('>', At + ParamHead.size());
    if (Close == std::string::npos) break;
    Text.erase(At, Close - At + 1);
  }

  const std::vector<AnsiString> Lines = SplitLines(Text);
  bool Failed = false;
  // Both checks run, so a text lacking both gets two messages.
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
  // Only a valid text replaces the sections, and the rule cache goes with them because its lists
  // were parsed from the old sections.
  if (!Failed) {
    SetStrings(Lines);
    FRuleCache.clear();
  }
  // The query callback is taken whatever the outcome of the checks.
  FOnOpenQuery = std::move(OnOpenQuery);
  // Render truncates Errors back to this count, which keeps the load errors in every render's
  // results.
  FLoadErrors = FErrors.size();
  return !Failed;
}

std::int32_t TTemplateManager::Render(WideString& Html) {
  FErrors.resize(FLoadErrors);
  AnsiString Page;
  // Without a TEMPLATESTART section the page is empty; each line ends in CR LF, and the reserve
  // counts those two bytes per line.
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
    // Exceptions of other types are not caught here and leave Render.
    try {
      Body();
    } catch (const EQuillonException& E) {
      AddError(E.what());
    }
  };
  std::int32_t Result = 0;
  // Result is set only by this first step; later steps report through Errors alone.
  Step([&] { Result = InsertFieldsW(FData, Html, {}); });

  // These lists outlive their steps because DownloadUrls builds addresses from the settings values
  // and XML sources read earlier.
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
    // DownloadUrls counts every URL line, fetched or not, so failed addresses still reach
    // InsertUrls and their fallback text.
    if (DownloadUrls(Urls, Registry, Xml) > 0) InsertUrls(Urls, Html);
  });
  Step([&] {
    // The final pass works on the whole page; the code-page path narrows the page, runs RepairUtf8
    // over it, and widens the result again.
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
  // Result stays zero unless a field lookup raised in the field step, so the return is zero for a
  // clean render and otherwise the number of errors, load errors included.
  if (Result == 0) Result = static_cast<std::int32_t>(FErrors.size());
  return Result;
}

// --- fields and modifiers -------------------------------------------------------------

std::int32_t TTemplateManager::InsertFieldsW(const TTemplateData& Value, WideString& Text,
                                             const AnsiString& Prefix) {
  return InsertFieldsIn(Value, Text, Prefix);
}

std::int32_t TTemplateManager::InsertFields(const TTemplateData& Value, AnsiString& Text,
                                            const AnsiString& Prefix) {
  // Code-page text is worked on as its plain bytes and moved back afterwards, so placeholders are
  // replaced byte by byte.
  std::string Work = std::move(Text).Bytes();
  const std::int32_t Result = InsertFieldsIn(Value, Work, Prefix);
  Text = AnsiString(std::move(Work));
  return Result;
}

template <class S>
std::int32_t TTemplateManager::InsertFieldsIn(const TTemplateData& Value, S& Text,
                                              const AnsiString& Prefix) {
  std::int32_t Result = 0;
  // Field placeholders open with the literal "<#"; the callback answers each inner text and gives
  // nothing for those this call does not handle. Result is shared by every callback, so one failed
  // lookup marks the whole call.
  ReplacePlaceholders(Text, S(TTextForm<S>::FromAnsi("<#")), [&](const S& Inner) {
    return FieldValue<S>(Value, TTextForm<S>::ToAnsi(Inner), Prefix, Result);
  });
  return Result;
}

template <class S>
std::optional<S> TTemplateManager::FieldValue(const TTemplateData& Value, const AnsiString& Inner,
                                              const AnsiString& Prefix, std::int32_t& Result) {
  // With Prefix "Q", the inner text "Q.Title Heads:upper" looks up Title, translates under "Heads"
  // and applies the modifier "upper"; "Q.Title" alone translates under "Q.Title".
  const TFieldSpec Field = ParseField(Inner, Prefix);
  if (!Field.Applies) return std::nullopt;
  WideString Found;
  try {
    // A recordset raises for an unknown field: the message is recorded, the first failure sets
    // Result to TemplateFailure, and the placeholder gets no value.
    if (!LookupField(Value, Field.Name, Found)) return std::nullopt;
  } catch (const std::exception& E) {
    if (Result == 0) Result = TemplateFailure;
    AddError(std::string("Field insert error - ") + E.what());
    return std::nullopt;
  }
  const AnsiString& Translation =
      Field.TranslationName.empty() ? Field.Spec : Field.TranslationName;
  // A page of the UTF-16 path takes its fields in UTF-16, trimmed; every other text
  // takes them through the code page, as they stand.
  if constexpr (TTextForm<S>::Wide) {
    if (IsUnicode()) {
      TrimControls(Found);
      return Steps(Translation, std::move(Found), Field.Modifier);
    }
  }
  return TTextForm<S>::FromAnsi(Steps(Translation, WideToAnsi(Found), Field.Modifier));
}

WideString TTemplateManager::Steps(const AnsiString& Name, WideString Value,
                                   const AnsiString& Modifier) {
  // Translation comes before XSL and the modifier comes last, so a modifier works on the
  // transformed text; the code-page overload keeps the same order.
  TranslateW(Name, Value);
  TransformXslW(Name, Value);
  ApplyModifierW(Value, Modifier);
  return Value;
}

AnsiString TTemplateManager::Steps(const AnsiString& Name, AnsiString Value,
                                   const AnsiString& Modifier) {
  Translate(Name, Value);
  TransformXsl(Name, Value);
  ApplyModifier(Value, Modifier);
  return Value;
}

void TTemplateManager::ApplyModifierW(WideString& Value, const AnsiString& Modifier) {
  ApplyModifierTo(Value, Modifier);
}

void TTemplateManager::ApplyModifier(AnsiString& Value, const AnsiString& Modifier) {
  std::string Work = std::move(Value).Bytes();
  ApplyModifierTo(Work, Modifier);
  Value = AnsiString(std::move(Work));
}

// --- settings values --------------------------------------------------------------------

std::int32_t TTemplateManager::ReadRegistry(std::vector<TNamedValue>& List) {
  // The list is cleared first, so a template without REGISTRY also hands DownloadUrls an empty
  // list.
  List.clear();
  const auto* Lines = SectionStrings("REGISTRY");
  if (Lines == nullptr) return 0;
  // FSettings may be nullptr; ReadSettingsValues is given FErrors and can add to it directly.
  List = ReadSettingsValues(*Lines, FSettings, FBaseFolder, FErrors);
  return static_cast<std::int32_t>(List.size());
}

std::int32_t TTemplateManager::InsertRegistry(const std::vector<TNamedValue>& List,
                                              WideString& Text) {
  return InsertNamedValues(Text, List);
}

// --- queries and XML sources ------------------------------------------------------------

std::int32_t TTemplateManager::OpenQueries(std::vector<TQueryEntry>& List) {
  List.clear();
  const auto* Lines = SectionStrings("QUERY");
  if (Lines == nullptr) return 0;
  std::int32_t Count = 0;
  for (const auto& Line : *Lines) {
    const TNameValue Split = SplitNameValue(Line);
    // Each line is name=text, and the entry is kept even when no query opens, so loops naming it
    // find it and write nothing.
    TQueryEntry Entry{AnsiString(Split.Name), AnsiString(Split.Value), nullptr};
    // Without a callback no query opens and the count stays zero.
    if (FOnOpenQuery) {
      WideString Query = AnsiToWide(Entry.Text);
      // Article fields in the query text are filled before the host opens it, and the filled text
      // is what an error message shows.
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
                            const TQueryEntry* Entry = FindNamed(List, Loop.Name);
                            if (Entry == nullptr || !Entry->Rows) return;
                            std::int64_t Row = 0;
                            const TTemplateData Rows = Entry->Rows;
                            // The recordset's cursor is shared by every loop of the same name: a
                            // first loop with count 2 over five rows leaves a second one starting
                            // at row 3. A negative count means no limit.
                            while ((Loop.Count < 0 || Row < Loop.Count) && !Entry->Rows->Eof()) {
                              // Head and foot are written only when at least one row was, so a
                              // loop without rows leaves nothing.
                              if (Row == 0) Out += Loop.Head;
                              AnsiString Body = WideToAnsi(Loop.Body);
                              // Each row answers the body's fields that carry the loop's name as
                              // prefix, such as "<#Orders.Total>" in loop Orders; the body makes
                              // one round trip through the code page per row.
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
  return quillon::ExtractElements(Text, TagList);
}

std::int32_t TTemplateManager::ReadXmlSources(std::vector<TXmlEntry>& List) {
  List.clear();
  const auto* Lines = SectionStrings("XML");
  if (Lines == nullptr) return 0;
  std::int32_t Count = 0;
  for (const auto& Line : *Lines) {
    const TNameValue Split = SplitNameValue(Line);
    // The value is a tag list, the wildcard character, then the XML text; both sides must be
    // non-empty, or else the entry has no elements and is not counted.
    TXmlEntry Entry{AnsiString(Split.Name), {}};
    const std::size_t Marker = Split.Value.find(WildcardChar);
    if (Marker != std::string_view::npos && Marker > 0 && Marker + 1 < Split.Value.size()) {
      AnsiString Source(Split.Value.substr(Marker + 1));
      // Article fields in the XML text are filled before its elements are cut out.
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
  using Form = TTextForm<S>;
  // Each element becomes the whole data of one pass as a single string, so inside loop Items the
  // body reads it as "<#Items.*>" or "<#Items.0>", and any other name does not apply. S is the
  // std::string of an address's bytes when called from DownloadUrls.
  return ExpandConstructs(Text, Cmd("LOOPXML;"), Cmd("ENDLOOPXML>"),
                          [&](const TLoop<S>& Loop, S& Out) {
                            const TXmlEntry* Entry = FindNamed(List, Loop.Name);
                            if (Entry == nullptr) return;
                            std::int64_t Row = 0;
                            for (const auto& Element : Entry->Elements) {
                              if (Loop.Count >= 0 && Row >= Loop.Count) break;
                              if (Row == 0) Out += Loop.Head;
                              AnsiString Body = Form::ToAnsi(Loop.Body);
                              InsertFields(TTemplateData(AnsiToWide(Element)), Body, Loop.Name);
                              Out += Form::FromAnsi(Body);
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
  return quillon::RepairUtf8(Text);
}

std::int32_t TTemplateManager::DownloadUrls(std::vector<TUrlEntry>& List,
                                            const std::vector<TNamedValue>& Registry,
                                            const std::vector<TXmlEntry>& Xml) {
  List.clear();
  const auto* Lines = SectionStrings("URL");
  if (Lines == nullptr) return 0;
  for (const auto& Line : *Lines) {
    const TNameValue Split = SplitNameValue(Line);
    // Each address is built in passes: article fields in the code page first, then settings values
    // and XML loops in its UTF-8 bytes.
    AnsiString Url(Split.Value);
    InsertFields(FData, Url, {});
    // The address travels as UTF-8 bytes; RepairUtf8 then gives the Latin letters
    // back their single code-page bytes.
    std::string Bytes = AnsiToUtf8(Url);
    // These passes are skipped when the earlier steps read nothing.
    if (!Registry.empty()) InsertNamedValues(Bytes, Registry);
    if (!Xml.empty()) ExpandXmlLoopsIn(Xml, Bytes);
    Url = RepairUtf8(AnsiString(std::move(Bytes)));
    TUrlEntry Entry{AnsiString(Split.Name), {}, false};
    bool Ok = false;
    // FDownloader is passed as set and may be nullptr; Ok alone decides whether the content is
    // used.
    WideString Content = DownloadText(FDownloader, Url, Ok);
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
      Text, AnsiToWide(Cmd("URL:")), [&](const WideString& Inner) -> std::optional<WideString> {
        const TUrlSpec Url = ParseUrlPlaceholder(WideToAnsi(Inner));
        if (!Url.Applies) return std::nullopt;
        const TUrlEntry* Entry = FindNamed(List, Url.Name);
        // A name missing from [URL] is recorded and its placeholder gets no value.
        if (Entry == nullptr) {
          AddError(FormatOne("URL '%s' not found in [URL]", AnsiToUtf8(Url.Name)));
          return std::nullopt;
        }
        WideString Value = Entry->Content;
        if (Entry->Failed) {
          // The template's own text for a page it could not fetch.
          Value = AnsiToWide(ReadString("URLFALLBACK", Url.Name, ""));
        } else {
          TranslateW(Url.Translation, Value);
          TransformXslW(Url.Translation, Value);
        }
        // Fetched and fallback text both take the modifier, though only fetched text is translated
        // and transformed.
        ApplyModifierW(Value, Url.Modifier);
        return Value;
      });
}

// --- translation ------------------------------------------------------------------------

const TRuleList& TTemplateManager::RulesOf(const AnsiString& Set) {
  // The cache key is the folded name, so set names that fold alike share one entry.
  const std::string Key = FoldAnsi(Set.View());
  auto& Slot = FRuleCache[Key];
  if (Slot) return *Slot;
  // The slot is filled before parsing, so a set whose rules were reported is still cached and not
  // parsed again.
  Slot = std::make_unique<TRuleList>();
  const auto Report = [this](const std::exception& E) { ReportRule(E); };
  if (const auto* Lines = SectionStrings(Set)) ParseRules(*Lines, *Slot, Report);
  std::size_t From = 0;
  // Suffix sections named "Set-suffix" are appended in list order: Set "HEAD" with suffixes
  // "de,,fr" reads HEAD, HEAD-de and HEAD-fr, skipping the empty item; a trailing comma yields one
  // empty item and ends the loop.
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

template <class S>
void TTemplateManager::TranslateIn(const AnsiString& Name, S& Text) {
  // The set is the value of the entry Name in the TRANSLATION section.
  AnsiString Set = ReadString("TRANSLATION", Name, "");
  // The entity pass of the UTF-16 path runs before the rules of its set.
  if constexpr (std::is_same_v<S, WideString>)
    if (Set == "ENDTRANS") ApplyEndTrans(Text);
  // A plain name without an entry falls back to the "*" entry.
  if (Set.empty() && !HasWildcard(Name)) Set = ReadString("TRANSLATION", "*", "");
  // A set that names no section does nothing, even when an entry gave it.
  if (Set.empty() || SectionStrings(Set) == nullptr) return;
  const auto Report = [this](const std::exception& E) { ReportRule(E); };
  if constexpr (std::is_same_v<S, WideString>)
    ApplyRulesW(RulesOf(Set), Text, *this, Report);
  else
    ApplyRules(RulesOf(Set), Text, *this, Report);
}

void TTemplateManager::Translate(const AnsiString& Name, AnsiString& Text) {
  TranslateIn(Name, Text);
}

void TTemplateManager::TranslateW(const AnsiString& Name, WideString& Text) {
  TranslateIn(Name, Text);
}

void TTemplateManager::TranslateCaptured(AnsiString& Text, const AnsiString& Prefix,
                                         const AnsiString& Suffix) {
  // Past the limit the text is left as it is; the guard's destructor lowers the depth even when a
  // step throws.
  if (FCaptureDepth >= MaxCaptureDepth) return;
  ++FCaptureDepth;
  struct TDepth {
    int& Depth;
    ~TDepth() { --Depth; }
  } Guard{FCaptureDepth};
  // Joining prefix and suffix with the wildcard forms a capture name, which never falls back to
  // the "*" entry.
  const AnsiString Name = Prefix + Wildcard + Suffix;
  Translate(Name, Text);
  TransformXsl(Name, Text);
}

// --- XSL --------------------------------------------------------------------------------

void TTemplateManager::TransformXslW(const AnsiString& Name, WideString& Text) {
  // When TransformXslWith reports that it did not handle Name, the DOM-based transform is tried;
  // the code-page overload does the same.
  if (!TransformXslWith(*this, Name, Text, FErrors)) TransformDomXslW(Name, Text);
}

void TTemplateManager::TransformXsl(const AnsiString& Name, AnsiString& Text) {
  if (!TransformXslWith(*this, Name, Text, FErrors)) TransformDomXsl(Name, Text);
}

void TTemplateManager::TransformDomXslW(const AnsiString& Name, WideString& Text) {
  TransformDomXslWith(*this, Name, Text, FErrors);
}

void TTemplateManager::TransformDomXsl(const AnsiString& Name, AnsiString& Text) {
  TransformDomXslWith(*this, Name, Text, FErrors);
}

}  // namespace quillon
