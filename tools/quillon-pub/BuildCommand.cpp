/*
 * Turns the build arguments into a publication. It checks the format and container values, fills
 * the shared publication options, sets up interruption handling, and then hands over to the tab
 * importer or the dictd builder according to From. A wrong argument value is written to Err and
 * returns ExitUsage before any input is read. The counts the builder returns make up the one
 * summary line on Out.
 */
#include "BuildCommand.h"

#include <ostream>

#include "PubCommands.h"
#include "platform/Exceptions.h"
#include "platform/Interruption.h"
#include "publishing/DictdBuild.h"
#include "publishing/TabImporter.h"

namespace quillon::pub {

// The major number goes in the upper 16 bits and the minor in the lower, so "2.1" is 0x20001. Only
// these five spellings are accepted: "2.10" or "2" give nullopt.
std::optional<std::int32_t> FormatVersionOf(const std::string& Format) {
  if (Format == "1.0") return 0x10000;
  if (Format == "1.2") return 0x10002;
  if (Format == "2.0") return 0x20000;
  if (Format == "2.1") return 0x20001;
  if (Format == "2.2") return 0x20002;
  return std::nullopt;
}

int RunBuild(const TBuildArguments& Arguments, std::ostream& Out, std::ostream& Err) {
  const auto Version = FormatVersionOf(Arguments.Format);
  if (!Version) {
    Err << "quillon-pub: --format must be 1.0, 1.2, 2.0, 2.1 or 2.2, not '" << Arguments.Format
        << "'\n";
    return ExitUsage;
  }
  // Any other value is refused here, so the conditional below only has to tell folder from
  // compound.
  if (Arguments.Container != "folder" && Arguments.Container != "compound") {
    Err << "quillon-pub: --container must be folder or compound, not '" << Arguments.Container
        << "'\n";
    return ExitUsage;
  }
  TPublicationOptions Publication;
  Publication.FormatVersion = *Version;
  Publication.Container = Arguments.Container == "folder" ? TPublicationContainer::Folder
                                                          : TPublicationContainer::Compound;
  Publication.User = Arguments.User;
  // Interrupted, the writer unwinds and removes its temporary folder; main then ends the
  // process by the signal.
  CatchInterruptions();
  // Each branch returns, so a From that matches neither falls through to the usage error at the
  // end.
  if (Arguments.From == "tab") {
    // Only the tab build needs --out; the dictd branch derives a target name from the input
    // instead.
    if (Arguments.Out.empty()) {
      Err << "quillon-pub: build --from tab needs --out\n";
      return ExitUsage;
    }
    TTabImportOptions Options;
    Options.Publication = Publication;
    Options.DictionaryID = Arguments.Id;
    Options.Description = Arguments.Description;
    // Without --language the language number is 0; the dictd branch does the same.
    Options.Language = Arguments.Language.value_or(0);
    const auto Counts = BuildFromTabFile(Arguments.Input, Arguments.Out, Options);
    Out << "wrote " << Arguments.Out << ": " << Counts.Entries << " headwords, " << Counts.Articles
        << " articles\n";
    return ExitOk;
  }
  if (Arguments.From == "dictd") {
    const std::string Target =
        Arguments.Out.empty() ? DefaultDictdOutput(Arguments.Input) : Arguments.Out;
    TDictdBuildOptions Options;
    Options.Publication = Publication;
    Options.Import.Description = Arguments.Description;
    Options.Language = Arguments.Language.value_or(0);
    std::size_t Skipped = 0;
    // The builder passes each malformed index line to this callback, which counts it and reports
    // its file and line; the build carries on past it.
    const auto Counts =
        BuildFromDictd(Arguments.Input, Target, Options, [&](const TDictdWarning& Warning) {
          ++Skipped;
          Err << "quillon-pub: " << DisplayPath(Warning.File) << ", line " << Warning.Line << ": "
              << Warning.Message << " (skipped)\n";
        });
    Out << "wrote " << Target << ": " << Counts.Entries << " articles, " << Counts.Headwords
        << " headwords";
    // The skipped count is printed only when at least one line was skipped.
    if (Skipped > 0) Out << ", " << Skipped << " index lines skipped";
    Out << '\n';
    return ExitOk;
  }
  Err << "quillon-pub: --from must be tab or dictd, not '" << Arguments.From << "'\n";
  return ExitUsage;
}

}  // namespace quillon::pub
