/*
 * Reads one language's settings. Both ini files are loaded, a missing one as an empty stream. The
 * scalar settings come from Default.ini and are then overridden by the language file. The
 * POSEncoding entries of both files are parsed into category flags and added to the tag table. The
 * tagger-tag lookups read the kept ini streams on each call, the language file ahead of
 * Default.ini.
 */
#include "linguistics/LxConfiguration.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "linguistics/WordRules.h"
#include "platform/FileStream.h"

namespace quillon {

namespace {

std::unique_ptr<TMemIniStream> OpenIni(const std::string& Path) {
  // A missing file is no error: the empty stream makes every key read as its default.
  if (::access(Path.c_str(), F_OK) != 0) return std::make_unique<TMemIniStream>(nullptr);
  TFileStream Stream(Path, TFileMode::Read, TFileLock::Shared);
  return std::make_unique<TMemIniStream>(&Stream);
}

const std::pair<const char*, std::uint16_t> CategoryNames[] = {
    {"ABBREVATION", LxCategory::Abbreviation},
    {"ADJECTIVE", LxCategory::Adjective},
    {"ADVERB", LxCategory::Adverb},
    {"CONJ", LxCategory::Conj},
    {"DETERMINER", LxCategory::Determiner},
    {"INTERJECTION", LxCategory::Interjection},
    {"NOUN", LxCategory::Noun},
    {"NUMBER", LxCategory::Number},
    {"PREPOSITION", LxCategory::Preposition},
    {"PRONOUN", LxCategory::Pronoun},
    {"PROPER_NAME", LxCategory::ProperName},
    {"VERB", LxCategory::Verb}};

// Turns "Noun & Proper Name" into Noun | ProperName = 1024 | 16384 = 17408. Each "&" part is
// trimmed, ASCII upper-cased and has its blanks made "_" before matching; unknown or empty parts
// add nothing.
std::uint16_t ParseCategories(const AnsiString& Value) {
  std::uint16_t Flags = 0;
  for (const auto& Part : SplitAt(Value, '&')) {
    std::string Name = AsciiUpper(Trimmed(Part).Bytes());
    std::replace(Name.begin(), Name.end(), ' ', '_');
    for (const auto& [Known, Bits] : CategoryNames) {
      if (Name == Known) Flags |= Bits;
    }
  }
  return Flags;
}

}  // namespace

TLxConfiguration TLxConfiguration::Load(const std::string& LinguistXFolder,
                                        const AnsiString& LinguistXName) {
  const std::string Name = AnsiToUtf8(LinguistXName);
  auto DefaultIni = OpenIni(LinguistXFolder + "/Default.ini");
  auto LanguageIni = OpenIni(LinguistXFolder + "/" + Name + "/" + Name + ".ini");
  return TLxConfiguration(LinguistXName, std::move(DefaultIni), std::move(LanguageIni));
}

TLxConfiguration::TLxConfiguration(AnsiString LinguistXName,
                                   std::unique_ptr<TMemIniStream> DefaultIni,
                                   std::unique_ptr<TMemIniStream> LanguageIni)
    : FLinguistXName(std::move(LinguistXName)),
      FDefaultIni(DefaultIni ? std::move(DefaultIni) : std::make_unique<TMemIniStream>(nullptr)),
      FLanguageIni(LanguageIni ? std::move(LanguageIni) : std::make_unique<TMemIniStream>(nullptr)),
      FTagTable(BuiltInTagTable()) {
  FSubGroups = FDefaultIni->ReadBool("Default", "SubGroups", true);
  FMWT = FDefaultIni->ReadBool("Default", "MWT", true);
  FMinTokens = FDefaultIni->ReadInteger("Default", "MinTokens", 4);
  // Default.ini's value is the fallback here, so a key the language file sets wins.
  FSubGroups = FLanguageIni->ReadBool("Default", "SubGroups", FSubGroups);
  FMWT = FLanguageIni->ReadBool("Default", "MWT", FMWT);
  FMinTokens = FLanguageIni->ReadInteger("Default", "MinTokens", FMinTokens);
  // Default.ini goes first, so its names win over the language file's, and built-in tags win over
  // both.
  for (const auto* Ini : {FDefaultIni.get(), FLanguageIni.get()}) {
    std::vector<AnsiString> Names;
    Ini->ReadSection("POSEncoding", Names);
    for (const auto& Name : Names) {
      // emplace: a name already present keeps its flags.
      FTagTable.emplace(Name.Bytes(), ParseCategories(Ini->ReadString("POSEncoding", Name, "")));
    }
  }
}

// ValueExists lets a key set to an empty value still count, returning empty, which TagsMatch
// treats as matching anything. With no entry in either file, the tag itself is the mapping.
AnsiString TLxConfiguration::TaggerMapping(const std::string& TaggerTag) const {
  const AnsiString Section("tagger-" + FLinguistXName.Bytes());
  AnsiString Key(TaggerTag);
  if (FLanguageIni->ValueExists(Section, Key)) return FLanguageIni->ReadString(Section, Key, "");
  if (FDefaultIni->ValueExists("tagger-default", Key)) {
    return FDefaultIni->ReadString("tagger-default", Key, "");
  }
  return Key;
}

bool TLxConfiguration::LanguageBool(const AnsiString& Section, const std::string& Key,
                                    bool Default) const {
  const AnsiString Name(Key);
  // The language file wins, with Default.ini's value, or Default, as its fallback.
  return FLanguageIni->ReadBool(Section, Name, FDefaultIni->ReadBool(Section, Name, Default));
}

bool TLxConfiguration::NPIgnore(const std::string& TaggerTag) const {
  return LanguageBool("NPIgnore", TaggerTag, false);
}

bool TLxConfiguration::NPAnalyze(const std::string& TaggerTag) const {
  return LanguageBool("NPAnalyze", TaggerTag, true);
}

std::vector<AnsiString> TLxConfiguration::Rules(const std::string& TaggerTag) const {
  const AnsiString Section("Rules:" + TaggerTag);
  // Rules come from the language file only; no RuleCount gives none.
  const std::int32_t Count = FLanguageIni->ReadInteger(Section, "RuleCount", 0);
  std::vector<AnsiString> Out;
  // The keys have two digits.
  for (std::int32_t R = 1; R <= Count && R < 100; ++R) {
    char Key[16];
    // A missing RuleNN reads as empty, so the result has exactly min(Count, 99) entries, and none
    // for a count below 1.
    std::snprintf(Key, sizeof Key, "Rule%.2d", R);
    Out.push_back(FLanguageIni->ReadString(Section, AnsiString(std::string(Key)), ""));
  }
  return Out;
}

}  // namespace quillon
