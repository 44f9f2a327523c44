#pragma once
// Builds a 2.2 publication from a dictd database through the dictd importer and the
// publication writer, with our own long and short templates (DictdTemplates.h).

#include <cstdint>
#include <string>

#include "publishing/DictdDatabase.h"
#include "publishing/DictdImporter.h"
#include "publishing/PublicationWriter.h"

namespace quillon {

struct TDictdBuildOptions {
  // Description and languages. Languages left empty are taken from a database named
  // like "freedict-eng-deu" (the last two parts, when they are language codes).
  TDictdImportOptions Import;
  // Header Language; 0: from the source language.
  std::int32_t Language = 0;
  TPublicationOptions Publication;  // 2.2 compound product publication by default
};

// The publication path a database gets when none is given: NAME.qld in the current
// folder, NAME being the index file's name without ".index".
std::string DefaultDictdOutput(const std::string& IndexPath);

// Imports the database at IndexPath (NAME.index beside NAME.dict.dz or NAME.dict) into
// the publication at OutPath. Malformed index lines go to OnWarning with their line
// number and are skipped. Raises what the database, the importer and the writer raise;
// on failure nothing is written at OutPath.
TDictdImportCounts BuildFromDictd(const std::string& IndexPath, const std::string& OutPath,
                                  const TDictdBuildOptions& Options,
                                  const TDictdWarningHandler& OnWarning);

}  // namespace quillon
