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

// Text as UTF-8: kept when it is valid UTF-8, otherwise read as ISO 8859-1 (the
// databases that do not declare UTF-8 are ASCII or Latin-1).
std::string DictdTextToUtf8(std::string Text);

}  // namespace quillon
