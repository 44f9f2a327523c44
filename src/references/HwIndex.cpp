/*
 * Keeps one merged headword list per language on disk, with an XML record of what each list was
 * built from. Load fills FLanguages from HwIndex.ini. NeedsUpdate then attaches the sources whose
 * .swx word lists exist to their languages, and marks a language Dirty when its active sources
 * differ from the IDs it last merged. Rebuild calls BuildLanguage for the dirty languages, which
 * merges the word lists, derives the letter index and writes the .swh archive; Save then rewrites
 * the record. In this code LangReferences is filled only by NeedsUpdate, so a build finds sources
 * only after NeedsUpdate has run.
 */
#include "references/HwIndex.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "index/AccentTranslator.h"
#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "references/Reference.h"
#include "references/ReferenceCollection.h"
#include "storage/WordArchive.h"

namespace quillon {

namespace {

constexpr const char* RecordName = "HwIndex.ini";
// Upper bound handed to ReadWholeFile for the record: 16 * 1024 * 1024 = 16,777,216 bytes,
// computed in 64 bits.
constexpr std::int64_t MaxRecordSize = std::int64_t{16} * 1024 * 1024;

// Letters that start a letter's run: a-z and the Latin-1 letters. The control codes
// 128-150 are left out: no XML element can be named after them.
bool IsIndexLetter(char16_t C) {
  // C is one UTF-16 code unit, so only the first 256 code points can pass; a word starting with
  // any other character gets no entry in the letter index.
  return (C >= u'a' && C <= u'z') || (C >= 192 && C <= 255 && C != 215 && C != 247);
}

// Works on bytes, so the UTF-8 sequences of non-ASCII characters, whose bytes are all 128 or more,
// pass through unchanged; the escaped set covers element text and the double-quoted attributes
// Save writes.
std::string XmlEscape(std::string_view Text) {
  std::string Out;
  for (const char C : Text) {
    switch (C) {
      case '<':
        Out += "&lt;";
        break;
      case '>':
        Out += "&gt;";
        break;
      case '&':
        Out += "&amp;";
        break;
      case '"':
        Out += "&quot;";
        break;
      default:
        Out += C;
    }
  }
  return Out;
}

// xmlNodeGetContent returns the text of the node and all its descendants in a buffer the caller
// releases with xmlFree; a null result becomes an empty string.
std::string Content(xmlNode* Node) {
  xmlChar* Text = xmlNodeGetContent(Node);
  std::string Result = Text != nullptr ? reinterpret_cast<const char*>(Text) : "";
  xmlFree(Text);
  return Result;
}

// Returns nullopt, not an empty string, for an absent attribute, so Load can skip a Language
// element that has no LangID at all.
std::optional<std::string> Attribute(xmlNode* Node, const char* Name) {
  xmlChar* Value = xmlGetProp(Node, reinterpret_cast<const xmlChar*>(Name));
  if (Value == nullptr) return std::nullopt;
  std::string Result = reinterpret_cast<const char*>(Value);
  xmlFree(Value);
  return Result;
}

bool Named(xmlNode* Node, const char* Name) {
  return Node->type == XML_ELEMENT_NODE &&
         xmlStrcmp(Node->name, reinterpret_cast<const xmlChar*>(Name)) == 0;
}

// std::stol skips leading blanks and stops at the first non-digit, so "12px" gives 12; text with
// no number, or one outside the range of long, throws and yields 0.
std::int32_t ToInt(const std::string& Text) {
  try {
    return static_cast<std::int32_t>(std::stol(Text));
  } catch (const std::exception&) {
    return 0;
  }
}

// Plain code-unit comparison; the words are lower-cased before sorting, and sort, unique and
// set_union in MergeWords must all use this one order.
bool LowerLess(const WideString& A, const WideString& B) { return A < B; }

}  // namespace

std::string DefaultHeadwordFolder() {
  // A non-empty QUILLON_CACHE_DIR is taken even when relative, while XDG_CACHE_HOME and HOME are
  // used only when they begin with '/'.
  if (const char* Own = std::getenv("QUILLON_CACHE_DIR"); Own != nullptr && Own[0] != '\0')
    return (std::filesystem::path(Own) / "headwords").string();
  if (const char* Cache = std::getenv("XDG_CACHE_HOME"); Cache != nullptr && Cache[0] == '/')
    return (std::filesystem::path(Cache) / "quillon" / "headwords").string();
  if (const char* Home = std::getenv("HOME"); Home != nullptr && Home[0] == '/')
    return (std::filesystem::path(Home) / ".cache" / "quillon" / "headwords").string();
  return {};
}

std::vector<THwSource> HwSources(const TReferenceCollection& References) {
  std::vector<THwSource> Sources;
  for (std::int32_t I = 0; I < References.Count(); ++I) {
    const TReference& Reference = References[I];
    const AnsiString Id = Reference.GetDictionaryID();
    // A reference without a file name or a DictionaryID is left out. The path joins the folder of
    // the reference's file with the UTF-8 form of the ID: a file "/pub/a.dat" with ID "EN1" gives
    // "/pub/EN1.swx".
    if (Reference.FileName().empty() || Id.empty()) continue;
    const std::filesystem::path Folder = std::filesystem::path(Reference.FileName()).parent_path();
    Sources.push_back({Id, Reference.GetLanguage(), Reference.Active(),
                       (Folder / (AnsiToUtf8(Id) + ".swx")).string()});
  }
  return Sources;
}

THwIndex::THwIndex(std::string Folder, std::string Password)
    : FFolder(std::move(Folder)), FPassword(std::move(Password)) {}

std::string THwIndex::RecordPath() const {
  return (std::filesystem::path(FFolder) / RecordName).string();
}

std::string THwIndex::ListPath(const TLangIndex& Language) const {
  // A caption is a language's name; keep it from naming another folder.
  std::string Name = AnsiToUtf8(Language.Caption);
  std::replace(Name.begin(), Name.end(), '/', '_');
  // Example: caption "A/B" gives "A_B.swh"; an empty caption for language 9 gives "_9.swh".
  if (Name.empty() || Name == "." || Name == "..") Name = "_" + std::to_string(Language.Id);
  return (std::filesystem::path(FFolder) / (Name + ".swh")).string();
}

bool THwIndex::Load() {
  std::string Bytes;
  const std::string Path = RecordPath();
  try {
    // A false return from ReadWholeFile makes Load return false with FLanguages untouched; a read
    // error is turned into an EqlFileException naming the file.
    if (!ReadWholeFile(Path, Bytes, MaxRecordSize)) return false;
  } catch (const EFileError& Error) {
    Raise<EqlFileException>(
        ErrorCode::InvalidFormat, "THwIndex.Load",
        FormatOne("Invalid headword index '%s'", DisplayPath(Path)) + ": " + Error.what(),
        DisplayPath(Path));
  }
  // XML_PARSE_NONET keeps the parser from fetching anything over the network, and the two other
  // flags silence libxml2's error and warning output; the unique_ptr frees the document on every
  // exit, the Raise below included.
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> Doc(
      xmlReadMemory(Bytes.data(), static_cast<int>(Bytes.size()), RecordName, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
      xmlFreeDoc);
  if (Doc == nullptr)
    Raise<EqlFileException>(ErrorCode::InvalidFormat, "THwIndex.Load",
                            FormatOne("Invalid headword index '%s'", DisplayPath(Path)) +
                                ": it is no well-formed XML document",
                            DisplayPath(Path));
  // Cleared only after the document parsed, so a malformed record leaves the languages of an
  // earlier Load in place; FLastLang changes only when a LastLang element is present.
  FLanguages.clear();
  xmlNode* Root = xmlDocGetRootElement(Doc.get());
  if (Root == nullptr || !Named(Root, "HwIndex")) return false;
  for (xmlNode* Child = Root->children; Child != nullptr; Child = Child->next) {
    if (Named(Child, "LastLang")) FLastLang = Utf8ToAnsi(Content(Child));
    if (!Named(Child, "Languages")) continue;
    // Any element child of Languages with a LangID attribute becomes a language, whatever its
    // name; a missing Caption gives an empty caption and a missing or non-numeric HeadwordCount
    // gives 0.
    for (xmlNode* Node = Child->children; Node != nullptr; Node = Node->next) {
      if (Node->type != XML_ELEMENT_NODE) continue;
      const auto Id = Attribute(Node, "LangID");
      if (!Id) continue;
      auto Language = std::make_unique<TLangIndex>();
      Language->Id = ToInt(*Id);
      Language->Caption = Utf8ToAnsi(Attribute(Node, "Caption").value_or(""));
      Language->HeadwordCount = ToInt(Attribute(Node, "HeadwordCount").value_or("0"));
      for (xmlNode* Part = Node->children; Part != nullptr; Part = Part->next) {
        for (xmlNode* Item = Part->children; Item != nullptr; Item = Item->next) {
          if (Named(Part, "References") && Named(Item, "Reference"))
            Language->ReferenceIDs.push_back(Utf8ToAnsi(Content(Item)));
          if (Named(Part, "LetterIndex") && Item->type == XML_ELEMENT_NODE) {
            // The element's name is the letter, as Save writes it, and only its first UTF-16 code
            // unit is kept; its text is the position, so <b>3</b> gives ('b', 3).
            const WideString Letter = Utf8ToWide(reinterpret_cast<const char*>(Item->name));
            if (!Letter.empty())
              Language->LetterIndex.emplace_back(Letter[0], ToInt(Content(Item)));
          }
        }
      }
      FLanguages.push_back(std::move(Language));
    }
  }
  return true;
}

bool THwIndex::NeedsUpdate(const std::vector<THwSource>& Sources,
                           const std::function<AnsiString(std::int32_t)>& CaptionOf) {
  bool Result = false;
  // LangReferences is rebuilt from scratch on each call, so calling NeedsUpdate twice does not
  // accumulate sources.
  for (auto& Language : FLanguages) Language->LangReferences.clear();
  for (const THwSource& Source : Sources) {
    std::error_code Error;
    // The error_code overload reports failures without throwing. A source whose list is not a
    // regular file is ignored; if it was merged before, it is missing from Active below and its
    // language becomes dirty.
    if (!std::filesystem::is_regular_file(Source.WordListPath, Error)) continue;
    TLangIndex* Language = FindByLanguage(Source.Language);
    if (Language == nullptr) {
      auto Made = std::make_unique<TLangIndex>();
      Made->Id = Source.Language;
      Made->Caption = CaptionOf ? CaptionOf(Source.Language) : AnsiString();
      Made->Dirty = true;
      Language = Made.get();
      FLanguages.push_back(std::move(Made));
      Result = true;
    }
    auto& Refs = Language->LangReferences;
    // When two sources share a DictionaryID in one language, the first one, with its Active flag,
    // is kept.
    if (std::none_of(Refs.begin(), Refs.end(),
                     [&](const THwSource& R) { return R.DictionaryID == Source.DictionaryID; }))
      Refs.push_back(Source);
  }
  // A list holds exactly the active sources' words: one newly active, made inactive or
  // gone makes it out of date.
  for (auto& Language : FLanguages) {
    std::set<AnsiString> Active;
    for (const THwSource& Source : Language->LangReferences)
      if (Source.Active) Active.insert(Source.DictionaryID);
    // Compared as sets, so order and repeats in ReferenceIDs do not matter. Example: ReferenceIDs
    // {A, B} with only A present and active gives {A} != {A, B}, so the language is dirty. Dirty
    // set earlier is never cleared here, only by BuildLanguage.
    const std::set<AnsiString> Merged(Language->ReferenceIDs.begin(), Language->ReferenceIDs.end());
    if (Active != Merged) Language->Dirty = true;
    Result = Result || Language->Dirty;
  }
  return Result;
}

// Merged must already be sorted by LowerLess without repeats, as every list this function returns
// is. Example: Merged {and, cat} with Words {Cat, bee, BEE} gives Lower {bee, cat} and the result
// {and, bee, cat}.
void THwIndex::MergeWords(std::vector<WideString>& Merged, const std::vector<WideString>& Words) {
  std::vector<WideString> Lower;
  Lower.reserve(Words.size());
  // Lower-cased within the code page: characters it lacks become question marks.
  for (const WideString& Word : Words) Lower.push_back(LowerCaseW(AnsiToWide(WideToAnsi(Word))));
  std::sort(Lower.begin(), Lower.end(), LowerLess);
  Lower.erase(std::unique(Lower.begin(), Lower.end()), Lower.end());
  std::vector<WideString> Joined;
  Joined.reserve(Merged.size() + Lower.size());
  // A word found in both ranges is taken once, from Merged; the elements are moved, so both inputs
  // are left unspecified until Merged is replaced below.
  std::set_union(std::make_move_iterator(Merged.begin()), std::make_move_iterator(Merged.end()),
                 std::make_move_iterator(Lower.begin()), std::make_move_iterator(Lower.end()),
                 std::back_inserter(Joined), LowerLess);
  Merged = std::move(Joined);
}

std::size_t THwIndex::FirstNotBefore(const TWordList& List, const WideString& Text) {
  // Text is lower-cased because the merged lists hold lower-cased words; the search covers the
  // whole list.
  return List.LowerBound(0, List.Count(), LowerCaseW(Text));
}

void THwIndex::BuildLanguage(TLangIndex& Language,
                             const std::function<void(const std::exception&)>& OnError) {
  // Rebuilt from the active sources that were merged or threw; one for which ReadWordArchive
  // returns no list is skipped before being recorded, so the next NeedsUpdate finds this language
  // dirty again.
  Language.ReferenceIDs.clear();
  std::vector<WideString> Merged;
  for (const THwSource& Source : Language.LangReferences) {
    if (!Source.Active) continue;
    try {
      const auto Words = ReadWordArchive(Source.WordListPath, FPassword);
      if (!Words) continue;
      MergeWords(Merged, *Words);
    } catch (const EQuillonException& Error) {
      // Only EQuillonException is caught and reported; any other exception leaves BuildLanguage,
      // and Rebuild, with Dirty still set.
      if (OnError) OnError(Error);
    }
    // Recorded even when unreadable: the list is not rebuilt at every start for it.
    Language.ReferenceIDs.push_back(Source.DictionaryID);
  }
  Language.LetterIndex.clear();
  char16_t Last = 0;
  // Merged is sorted, so words sharing a first code unit are adjacent and an entry starts wherever
  // that unit changes. Example: {1st, apple, axe, bee} gives (a, 1) and (b, 3); '1' is no index
  // letter and gets none.
  for (std::size_t I = 0; I < Merged.size(); ++I) {
    if (Merged[I].empty()) continue;
    const char16_t C = Merged[I][0];
    if (C != Last && IsIndexLetter(C)) {
      Last = C;
      Language.LetterIndex.emplace_back(C, static_cast<std::int32_t>(I));
    }
  }
  Language.HeadwordCount = static_cast<std::int32_t>(Merged.size());
  std::filesystem::create_directories(FFolder);
  WriteWordArchive(ListPath(Language), Merged, FPassword);
  // Cleared only after the archive was written, so a failed write leaves the language dirty for
  // the next run.
  Language.Dirty = false;
}

void THwIndex::Rebuild(bool Force, const std::function<void(int, int)>& Progress,
                       const std::function<void(const std::exception&)>& OnError) {
  const int Total = static_cast<int>(FLanguages.size());
  int Done = 0;
  for (auto& Language : FLanguages) {
    if (Force || Language->Dirty) BuildLanguage(*Language, OnError);
    // Called for every language, rebuilt or not, so the last call is (Total, Total).
    if (Progress) Progress(++Done, Total);
  }
  // Reached only when every build succeeded; an exception from BuildLanguage leaves before the
  // record is rewritten.
  Save();
}

void THwIndex::Save() const {
  // With no languages nothing is written, so an existing record on disk stays as it is.
  if (FLanguages.empty()) return;
  std::string Xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HwIndex>\n  <LastLang>" +
                    XmlEscape(AnsiToUtf8(FLastLang)) + "</LastLang>\n  <Languages>\n";
  for (const auto& Language : FLanguages) {
    Xml += "    <Language LangID=\"" + std::to_string(Language->Id) + "\" Caption=\"" +
           XmlEscape(AnsiToUtf8(Language->Caption)) + "\" HeadwordCount=\"" +
           std::to_string(Language->HeadwordCount) + "\">\n";
    // Empty References and LetterIndex blocks are left out; Load reads their absence as empty
    // lists.
    if (!Language->ReferenceIDs.empty()) {
      Xml += "      <References>\n";
      for (const AnsiString& Id : Language->ReferenceIDs)
        Xml += "        <Reference>" + XmlEscape(AnsiToUtf8(Id)) + "</Reference>\n";
      Xml += "      </References>\n";
    }
    if (!Language->LetterIndex.empty()) {
      Xml += "      <LetterIndex>\n";
      for (const auto& [Letter, Position] : Language->LetterIndex) {
        // The letter becomes the element name in UTF-8: ('a', 0) is written as <a>0</a>, which
        // Load turns back into the same pair.
        const std::string Name = WideToUtf8(std::u16string(1, Letter));
        Xml.append("        <").append(Name).append(">").append(std::to_string(Position));
        Xml.append("</").append(Name).append(">\n");
      }
      Xml += "      </LetterIndex>\n";
    }
    Xml += "    </Language>\n";
  }
  Xml += "  </Languages>\n</HwIndex>\n";
  std::filesystem::create_directories(FFolder);
  WriteFileAtomically(RecordPath(), Xml);
}

TLangIndex* THwIndex::CurrentLanguage() const {
  if (FLastLang.empty()) return nullptr;
  // Matches by Caption and returns the first such language, so two languages with one caption
  // resolve to the earlier one.
  for (const auto& Language : FLanguages)
    if (Language->Caption == FLastLang) return Language.get();
  return nullptr;
}

TLangIndex* THwIndex::FindByLanguage(std::int32_t Id) const {
  for (const auto& Language : FLanguages)
    if (Language->Id == Id) return Language.get();
  return nullptr;
}

bool THwIndex::LoadWords(const TLangIndex& Language, TWordList& List) const {
  // Reset first, so List is empty when this returns false or when ReadWordList throws.
  List = TWordList();
  auto Words = ReadWordList(ListPath(Language), FPassword);
  if (!Words) return false;
  List = std::move(*Words);
  return true;
}

}  // namespace quillon
