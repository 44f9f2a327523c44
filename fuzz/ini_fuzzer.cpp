// In-memory ini files: any bytes must load, answer lookups, and write out lines that
// load back to the same content.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "storage/MemIniStream.h"
#include "storage/VexMemIniFile.h"

using namespace quillon;

namespace {

// Reads every section and key as text, integer and flag, then checks that the written lines load
// back to the same lines and that a key written under one case reads back under another.
void Exercise(TVexMemIniFile& Ini) {
  std::vector<AnsiString> Sections;
  Ini.ReadSections(Sections);
  for (const auto& Section : Sections) {
    std::vector<AnsiString> Names;
    Ini.ReadSection(Section, Names);
    for (const auto& Name : Names) {
      (void)Ini.ReadString(Section, Name, "");
      (void)Ini.ReadInteger(Section, Name, 0);
      (void)Ini.ReadBool(Section, Name, false);
    }
    (void)Ini.SectionText(Section);
  }
  // The input itself is not compared, since loading may reshape garbage; the lines written once
  // must load back to the same lines.
  const std::vector<AnsiString> Written = Ini.GetStrings();
  TVexMemIniFile Again;
  Again.SetStrings(Written);
  if (Again.GetStrings() != Written) __builtin_trap();
  if (!Sections.empty()) {
    Ini.WriteString(Sections.front(), "Key", "Value");
    // Reading "key" after writing "Key" requires names to be matched regardless of case.
    if (Ini.ReadString(Sections.front(), "key", "") != "Value") __builtin_trap();
    Ini.DeleteKey(Sections.front(), "Key");
    Ini.EraseSection(Sections.back());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
  try {
    TVexMemIniFile Ini;
    Ini.SetText(Text);
    Exercise(Ini);
    // The same bytes go through the stream-backed reader, which Exercise accepts as a
    // TVexMemIniFile.
    TMemoryStream Stream{std::string(Text)};
    TMemIniStream Forgiving(&Stream);
    Exercise(Forgiving);
  } catch (const EQuillonException&) {
  }
  return 0;
}
