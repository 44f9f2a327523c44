#pragma once
// Reads a dictd database and writes it through an import sink: metadata first, then
// every article in the order of the text, formatted as HTML.

#include <cstdint>
#include <optional>
#include <string>

#include "publishing/DictdArticleFormatter.h"
#include "publishing/DictdDatabase.h"
#include "publishing/ImportSink.h"

namespace quillon {

struct TDictdImportOptions {
  // Empty: the database's own short description, else its file name.
  std::string Description;
  std::string SourceLanguage;
  std::string TargetLanguage;
  // Unset: judged from the database (DetectDictdStyle).
  std::optional<TDictdStyle> Style;
};

struct TDictdImportCounts {
  std::size_t Entries = 0;
  std::size_t Headwords = 0;
  std::uint64_t SourceBytes = 0;  // article text read
  TDictdStyle Style = TDictdStyle::Generic;
};

class TDictdImporter final {
 public:
  // Neither is owned; both must outlive the importer.
  TDictdImporter(TDictdDatabase& Database, TImportSink& Sink) : FDatabase(Database), FSink(Sink) {}

  // Writes everything. Raises what the database raises for damaged text (the sink then
  // holds a partial import, which the caller discards) and what the sink raises.
  TDictdImportCounts Run(const TDictdImportOptions& Options);

 private:
  TDictdDatabase& FDatabase;
  TImportSink& FSink;
};

// The headword as the article writes it, for an index that lower-cases its keys
// (freedict's "haus" for the article "Haus /haʊs/ ..."): when Headword has no upper-case
// letter and the first line of Article (UTF-8, leading white space skipped) begins with
// the same word in other case, followed by the end of the line or a character that is
// neither a letter nor a digit, that beginning; otherwise Headword unchanged.
std::string HeadwordCaseFromArticle(const std::string& Headword, std::string_view Article);

// Text as UTF-8: kept when it is valid UTF-8, otherwise read as ISO 8859-1 (the
// databases that do not declare UTF-8 are ASCII or Latin-1).
std::string DictdTextToUtf8(std::string Text);

}  // namespace quillon
