/*
 * Derives the output name, the default languages and the dictionary ID from the index file's name,
 * then runs the dictd importer into a publication writer that also gets the two dictd templates as
 * streams. The writer is committed only after the import returns, and the header language is set
 * between those two steps. LanguagesOfName reads the last two dash-separated parts of the name and
 * keeps them only when LanguageIdOf accepts both.
 */
#include "publishing/DictdBuild.h"

#include <filesystem>

#include "publishing/DictdTemplates.h"

namespace quillon {

namespace {

// "freedict-eng-deu" names its languages; most other databases do not.
std::pair<std::string, std::string> LanguagesOfName(const std::string& Name) {
  // For "freedict-eng-deu", Last is 12 and Before is 8, giving "eng" and "deu". For "eng-deu",
  // Before is npos and Source starts at 0. A name with no dash, or one that starts with its only
  // dash, yields an empty pair.
  const std::size_t Last = Name.rfind('-');
  if (Last == std::string::npos || Last == 0) return {};
  const std::size_t Before = Name.rfind('-', Last - 1);
  const std::string Source = Name.substr(Before == std::string::npos ? 0 : Before + 1,
                                         Before == std::string::npos ? Last : Last - Before - 1);
  const std::string Target = Name.substr(Last + 1);
  if (LanguageIdOf(Source) == 0 || LanguageIdOf(Target) == 0) return {};
  return {Source, Target};
}

std::string NameOf(const std::string& IndexPath) {
  std::string Name = std::filesystem::path(IndexPath).filename().string();
  // "/data/freedict-eng-deu.index" gives "freedict-eng-deu"; any other suffix is kept whole.
  if (Name.ends_with(".index")) Name.resize(Name.size() - 6);
  return Name;
}

}  // namespace

// Only the file name is kept, so the result is a relative path.
std::string DefaultDictdOutput(const std::string& IndexPath) { return NameOf(IndexPath) + ".qld"; }

TDictdImportCounts BuildFromDictd(const std::string& IndexPath, const std::string& OutPath,
                                  const TDictdBuildOptions& Options,
                                  const TDictdWarningHandler& OnWarning) {
  TDictdDatabase Database(IndexPath, OnWarning);
  TDictdImportOptions Import = Options.Import;
  // Languages are derived only when the caller gave neither; a single given language is left as it
  // stands.
  if (Import.SourceLanguage.empty() && Import.TargetLanguage.empty())
    std::tie(Import.SourceLanguage, Import.TargetLanguage) = LanguagesOfName(NameOf(IndexPath));
  TPublicationWriter Writer(OutPath, Options.Publication);
  Writer.Header().SetDictionaryID(Utf8ToAnsi(NameOf(IndexPath)));
  // Our design: the importer's fragments are styled by these pages.
  for (const char* Name : {"LongArt.tpl", "ShortArt.tpl"})
    Writer.AddStream(AnsiString(std::string_view(Name)), DictdTemplate(Name).Bytes());
  const TDictdImportCounts Counts = TDictdImporter(Database, Writer).Run(Import);
  // The header language is set after the import and only for a nonzero option.
  if (Options.Language != 0) Writer.Header().SetLanguage(Options.Language);
  Writer.Commit();
  return Counts;
}

}  // namespace quillon
