#include "publishing/DictdImporter.h"

#include <filesystem>

namespace quillon {

namespace {

bool IsValidUtf8(std::string_view Text) {
  std::size_t I = 0;
  const std::size_t N = Text.size();
  while (I < N) {
    const auto C = static_cast<unsigned char>(Text[I]);
    if (C < 0x80) {
      ++I;
      continue;
    }
    std::size_t More = 0;
    std::uint32_t Min = 0;
    if ((C & 0xE0) == 0xC0) {
      More = 1;
      Min = 0x80;
    } else if ((C & 0xF0) == 0xE0) {
      More = 2;
      Min = 0x800;
    } else if ((C & 0xF8) == 0xF0) {
      More = 3;
      Min = 0x10000;
    } else {
      return false;
    }
    if (I + More >= N) return false;
    std::uint32_t Code = C & (0x3F >> More);
    for (std::size_t K = 1; K <= More; ++K) {
      const auto B = static_cast<unsigned char>(Text[I + K]);
      if ((B & 0xC0) != 0x80) return false;
      Code = (Code << 6) | (B & 0x3F);
    }
    if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF)) return false;
    I += More + 1;
  }
  return true;
}

}  // namespace

std::string DictdTextToUtf8(std::string Text) {
  if (IsValidUtf8(Text)) return Text;
  std::string Out;
  Out.reserve(Text.size() + Text.size() / 8);
  for (const char C : Text) {
    const auto B = static_cast<unsigned char>(C);
    if (B < 0x80) {
      Out += C;
    } else {
      Out += static_cast<char>(0xC0 | (B >> 6));
      Out += static_cast<char>(0x80 | (B & 0x3F));
    }
  }
  return Out;
}

TDictdImportCounts TDictdImporter::Run(const TDictdImportOptions& Options) {
  TDictdImportCounts Counts;
  const std::string Name = std::filesystem::path(FDatabase.IndexPath()).stem().string();
  const std::string Short = DictdTextToUtf8(FDatabase.Metadata("short").value_or(""));
  Counts.Style = Options.Style.value_or(DetectDictdStyle(Short, Name));

  FSink.SetDescription(!Options.Description.empty() ? Options.Description
                       : !Short.empty()             ? Short
                                                    : Name);
  FSink.SetInformation(DictdTextToUtf8(FDatabase.Metadata("info").value_or("")));
  FSink.SetSourceUrl(DictdTextToUtf8(FDatabase.Metadata("url").value_or("")));
  FSink.SetLanguages(Options.SourceLanguage, Options.TargetLanguage);

  const TDictdArticleFormatter Formatter(Counts.Style);
  std::vector<std::string> Headwords;
  for (const TDictdEntry& Entry : FDatabase.Entries()) {
    std::string Text = FDatabase.ReadArticle(Entry);
    Counts.SourceBytes += Text.size();
    Text = DictdTextToUtf8(std::move(Text));
    Headwords.clear();
    for (const std::string& Headword : Entry.Headwords) {
      Headwords.push_back(DictdTextToUtf8(Headword));
    }
    FSink.AddEntry(Headwords, Formatter.Format(Text));
    ++Counts.Entries;
    Counts.Headwords += Headwords.size();
  }
  return Counts;
}

}  // namespace quillon
