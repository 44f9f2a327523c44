#pragma once
// A read-mostly ini file loaded from any stream, for configuration files written by
// hand (the language configuration, the linguistic kit's ini files). Unlike
// TVexMemIniFile it forgives layout: lines, section names, key names and values are
// trimmed of blanks and control characters, so "Key = Value" is the key "Key".
// Sections in brackets, Name=Value lines, names and sections matched without regard
// to case; lines before the first section and lines starting with ';' are ignored.

#include "platform/Stream.h"
#include "storage/VexMemIniFile.h"

namespace quillon {

class TMemIniStream final : public TVexMemIniFile {
 public:
  // Reads Stream (not owned, not kept) from its current position to its end; with no
  // stream the ini is empty. Raises EqlFileException 22003 when more than MaxTextSize
  // bytes remain. Errors of the stream propagate.
  explicit TMemIniStream(TStream* Stream);
  // Loads already read text (the same rules).
  explicit TMemIniStream(std::string_view Text);

  // The ini has no file behind it: changes stay in memory and this does nothing.
  void UpdateFile() override {}
};

}  // namespace quillon
