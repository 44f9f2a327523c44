#pragma once
// quillon-pub build: writes a publication from a tab-separated file or a dictd database.
// Kept apart from the option parsing, which hands it the values it found.

#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>

namespace quillon::pub {

struct TBuildArguments {
  std::string From;            // "tab" or "dictd"
  std::string Input;           // the tab file, or the dictd NAME.index
  std::string Out;             // required for tab; dictd: NAME.qld in the current folder when empty
  std::string Format = "2.2";  // 1.0, 1.2, 2.0, 2.1 or 2.2
  std::string Container = "compound";  // folder or compound
  bool User = false;
  std::string Id;
  std::optional<std::int32_t> Language;
  std::string Description;
};

// The FormatVersion of a --format value; nullopt for any other text.
std::optional<std::int32_t> FormatVersionOf(const std::string& Format);

// Runs the build. A summary line goes to Out; skipped dictd index lines and failures
// go to Err ("quillon-pub: FILE, line N: ..."). Returns the exit status: 0, 1 when
// the input is bad or the publication cannot be written (nothing is written then), 2
// for a wrong argument value. SIGINT, SIGTERM and SIGHUP stop the build where the writer
// looks (platform/Interruption.h): the temporary folder is removed, the target is left as
// it was, and the caller then ends the process by the signal (EndByInterruption).
int RunBuild(const TBuildArguments& Arguments, std::ostream& Out, std::ostream& Err);

}  // namespace quillon::pub
