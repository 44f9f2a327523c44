#pragma once
// Builds a publication from a tab-separated text file: one entry per line, the headword,
// a TAB, then the article text (UTF-8; further TABs belong to the text). Lines whose
// article texts are identical share one article. Empty lines are skipped; a UTF-8 byte
// order mark and a CR before the line feed are ignored.

#include <cstdint>
#include <string>

#include "publishing/PublicationWriter.h"

namespace quillon {

struct TTabImportOptions {
  TPublicationOptions Publication;  // 2.2 compound product publication by default
  std::string DictionaryID;         // empty: the input file's name without extension
  std::string Description;          // empty: the same
  std::int32_t Language = 0;        // header Language (0: not given)
};

struct TTabImportCounts {
  std::size_t Entries = 0;   // headword lines
  std::size_t Articles = 0;  // distinct article texts
};

// Reads File and writes the publication at OutPath (replacing one already there). A bad
// line raises EqlFileException 22003 whose message names the file and the line number
// and says what is wrong (no TAB, an empty headword, text that is not UTF-8, a control
// character in the headword); a missing or unreadable file raises 22105. On any failure
// nothing is written at OutPath.
TTabImportCounts BuildFromTabFile(const std::string& File, const std::string& OutPath,
                                  const TTabImportOptions& Options);

}  // namespace quillon
