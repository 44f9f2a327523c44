#pragma once
// A publication with many hits for one headword, for tests of answers that grow with them.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "publishing/PublicationWriter.h"

namespace quillon::test {

// Writes a folder publication of language 9, identifier and description Id, holding Count
// articles all under Headword, numbered 1 to Count, each "<p>sense N</p>"; with Filler
// above 0, a blank and Filler letters "x" follow the number.
inline void WriteManyHits(const std::filesystem::path& Path, std::string_view Id,
                          const std::u16string& Headword, int Count, std::size_t Filler = 0) {
  TPublicationOptions Options;
  Options.Container = TPublicationContainer::Folder;
  TPublicationWriter Writer(Path.string(), Options);
  Writer.Header().SetDictionaryID(AnsiString(Id));
  Writer.Header().SetDescription(AnsiString(Id));
  Writer.Header().SetLanguage(9);
  for (int I = 1; I <= Count; ++I) {
    std::string Text = "<p>sense " + std::to_string(I);
    if (Filler > 0) Text.append(" ").append(Filler, 'x');
    Text += "</p>";
    Writer.AddHeadword(Headword, Writer.AddArticle(WideString(Text.begin(), Text.end())));
  }
  Writer.Commit();
}

}  // namespace quillon::test
