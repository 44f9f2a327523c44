#pragma once
// The settings of one language's analysis, read from two ini files of the linguistic
// folder: Default.ini, which every language shares, and NAME/NAME.ini (NAME the
// language's LinguistXName), which overrides it. A missing file reads as empty, so a
// missing file or key gives the default.
//
//   [Default]        SubGroups (true), MWT (true), MinTokens (4); both files
//   [POSEncoding]    tag name = category names joined by "&"; both files, added to the
//                    built-in tag table (a name already present keeps its flags)
//   [NPAnalyze]      tagger tag = lemmatise such tokens inside a group (true); both files
//   [NPIgnore]       tagger tag = drop such tokens from the normalised group (false); both
//   [Rules:TAG]      RuleCount, Rule01 ... rewrite rules of tokens tagged TAG; language file
//   [tagger-NAME]    tagger tag = analysis-tag alternatives ("Noun|Prop"); language file,
//   [tagger-default]   else Default.ini's tagger-default, else the tagger tag itself
//
// Immutable once made; safe to read from any thread.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "linguistics/AnalysisDecoding.h"
#include "platform/Text.h"
#include "storage/MemIniStream.h"

namespace quillon {

// What the analysis needs of a configured language.
struct TLxLanguage {
  AnsiString Name;           // display name, the Argument of failures
  AnsiString LinguistXName;  // name of the linguistic data
};

class TLxConfiguration final {
 public:
  // Reads LinguistXFolder/Default.ini and LinguistXFolder/NAME/NAME.ini, opened for
  // shared reading. Raises what reading an existing file raises (EqlFileException and
  // the stream errors of the family).
  static TLxConfiguration Load(const std::string& LinguistXFolder, const AnsiString& LinguistXName);
  // Over ini files already read; a null one reads as empty.
  TLxConfiguration(AnsiString LinguistXName, std::unique_ptr<TMemIniStream> DefaultIni,
                   std::unique_ptr<TMemIniStream> LanguageIni);

  // The grouper also reports sub-groups.
  bool SubGroups() const { return FSubGroups; }
  // The tagger joins multi-word terms.
  bool MWT() const { return FMWT; }
  // The smallest sentence, in tokens, that gets the phrase analysis.
  std::int32_t MinTokens() const { return FMinTokens; }
  // The built-in tags with the POSEncoding entries of both files.
  const TLxTagTable& TagTable() const { return FTagTable; }

  // The analysis-tag alternatives of a tagger tag, "|"-separated.
  AnsiString TaggerMapping(const std::string& TaggerTag) const;
  // Tokens so tagged are dropped from a group's normalised text.
  bool NPIgnore(const std::string& TaggerTag) const;
  // Tokens so tagged are lemmatised inside a group.
  bool NPAnalyze(const std::string& TaggerTag) const;
  // The rewrite rules of tokens so tagged, in order (at most 99).
  std::vector<AnsiString> Rules(const std::string& TaggerTag) const;

 private:
  bool LanguageBool(const AnsiString& Section, const std::string& Key, bool Default) const;

  AnsiString FLinguistXName;
  std::unique_ptr<TMemIniStream> FDefaultIni;
  std::unique_ptr<TMemIniStream> FLanguageIni;
  bool FSubGroups = true;
  bool FMWT = true;
  std::int32_t FMinTokens = 4;
  TLxTagTable FTagTable;
};

}  // namespace quillon
