#pragma once
// Reads a written publication back for the writer's tests: its header, its streams with
// the scrambling undone, 2.x searches through the headword index, and article text
// through the record files.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "index/LocalHeadwordIndex.h"
#include "platform/Endian.h"
#include "platform/Stream.h"
#include "storage/CompressedFile.h"
#include "storage/DictionaryHeader.h"
#include "storage/PublicationFormat.h"
#include "storage/Scrambling.h"
#include "storage/StreamLoader.h"
#include "storage/qLStream.h"

namespace quillon::test {

class TPublicationReadBack {
 public:
  explicit TPublicationReadBack(const std::string& Path)
      : FLoader(OpenPublicationForReading(Path)),
        FHeader(ReadDictionaryHeader(*FLoader)),
        FOwner(FHeader->GetFormatVersion()) {}

  const TqLDictionaryHeader& Header() const { return *FHeader; }
  std::int32_t FormatVersion() const { return FHeader->GetFormatVersion(); }
  bool Has(const AnsiString& Name) { return FLoader->StreamExists(Name); }

  // The stream's bytes, unscrambled when the publication type says it is scrambled.
  std::string Stream(const AnsiString& Name) {
    auto S = FLoader->OpenStream(Name);
    if (IsStreamScrambled(Name, FHeader->GetPublicationType())) S->SetKey(StreamKey);
    std::string Bytes = S->ReadToEnd();
    FLoader->FreeStream(S);
    return Bytes;
  }
  // The bytes as stored.
  std::string RawStream(const AnsiString& Name) {
    auto S = FLoader->OpenStream(Name);
    std::string Bytes = S->ReadToEnd();
    FLoader->FreeStream(S);
    return Bytes;
  }

  // 2.x: the hits of one search item.
  std::vector<TSearchHit> Search(const WideString& Word, std::uint16_t Mode = 0) {
    if (!FIndex) {
      FHeadwordData = std::make_unique<TMemoryStream>(Stream("headword.dat"));
      FHeadwordIndex = std::make_unique<TMemoryStream>(Stream("headword.idx"));
      FIndex =
          std::make_unique<TLocalHeadwordIndex>(FOwner, FHeadwordData.get(), FHeadwordIndex.get());
    }
    TSearchItem20 Item(Word, Mode);
    FIndex->Search(Item);
    return FIndex->Hits();
  }

  // The stored text of an article, decoded as its generation stores it: code page (1.x),
  // code page with 0x80 escapes (2.0, 2.1), UTF-16LE (2.2).
  WideString Article(std::int32_t Number) {
    const std::int32_t Version = FormatVersion();
    std::int32_t Offset = 0;
    std::int32_t Length = 0;
    std::string Bytes;
    if (Version < FormatVersion12) {
      const std::string Records = Stream("Articles.bin");
      const auto At = static_cast<std::size_t>(Number) * 16;
      if (At + 16 > Records.size()) return u"<missing>";
      Offset = ReadLE32s(&Records[At + 4]);
      Length = ReadLE32s(&Records[At + 8]);
      Bytes = Stream("Articles.txt")
                  .substr(static_cast<std::size_t>(Offset), static_cast<std::size_t>(Length));
      return AnsiToWide(AnsiString(Bytes));
    }
    if (Version < FormatVersion20) {
      const std::string Offsets = Stream("ArtID.bin");
      const auto At = static_cast<std::size_t>(Number - 1) * 4;
      if (Number < 1 || At + 4 > Offsets.size()) return u"<missing>";
      Offset = ReadLE32s(&Offsets[At]);
      Bytes = Text("Articles.cbh", "Articles.txt");
      const std::int32_t End = At + 8 <= Offsets.size() ? ReadLE32s(&Offsets[At + 4])
                                                        : static_cast<std::int32_t>(Bytes.size());
      return AnsiToWide(AnsiString(
          Bytes.substr(static_cast<std::size_t>(Offset), static_cast<std::size_t>(End - Offset))));
    }
    const std::string Locators = Stream("article.idx");
    bool Found = false;
    for (std::size_t At = 0; At + 13 <= Locators.size(); At += 13) {
      if (ReadLE32s(&Locators[At]) == Number) {
        Offset = ReadLE32s(&Locators[At + 4]);
        Length = ReadLE32s(&Locators[At + 8]);
        Found = true;
      }
    }
    if (!Found) return u"<missing>";
    Bytes = Text("article.cbh", "article.dat")
                .substr(static_cast<std::size_t>(Offset), static_cast<std::size_t>(Length));
    if (Version >= FormatVersion22) {
      WideString Wide;
      for (std::size_t I = 0; I + 1 < Bytes.size(); I += 2)
        Wide += static_cast<char16_t>(ReadLE16(&Bytes[I]));
      return Wide;
    }
    std::string Plain;
    for (std::size_t I = 0; I < Bytes.size(); ++I) {
      if (static_cast<unsigned char>(Bytes[I]) == 0x80 && I + 1 < Bytes.size())
        ++I;
      else if (static_cast<unsigned char>(Bytes[I]) >= 0x80)
        return u"<unescaped byte>";
      Plain += Bytes[I];
    }
    return AnsiToWide(AnsiString(Plain));
  }

  // 1.x: every headword of Words.txt in stored order with its article numbers.
  std::vector<std::pair<WideString, std::vector<std::int32_t>>> Headwords1x() {
    std::vector<std::pair<WideString, std::vector<std::int32_t>>> Out;
    const std::string Words = Stream("Words.txt");
    const bool Early = FormatVersion() < FormatVersion12;
    const std::string Records =
        Stream(Early ? AnsiString("Articles.bin") : AnsiString("HWHeader.bin"));
    const std::string Lists = Early ? std::string() : Stream("WAHeader.bin");
    const std::size_t Size = Early ? 16 : 8;
    const std::size_t WordAt = Early ? 12 : 0;
    for (std::size_t At = 0; At + Size <= Records.size(); At += Size) {
      const auto Start = static_cast<std::size_t>(ReadLE32s(&Records[At + WordAt]));
      const std::size_t End =
          At + 2 * Size <= Records.size()
              ? static_cast<std::size_t>(ReadLE32s(&Records[At + Size + WordAt])) - 2
              : Words.size() - 2;
      std::vector<std::int32_t> Articles;
      if (Early) {
        Articles.push_back(static_cast<std::int32_t>(At / 16));
      } else {
        std::size_t List = static_cast<std::size_t>(ReadLE32s(&Records[At + 4]));
        const auto Count = static_cast<unsigned char>(Lists.at(List++));
        for (unsigned I = 0; I < Count; ++I, List += 4)
          Articles.push_back(ReadLE32s(&Lists.at(List)));
      }
      Out.emplace_back(AnsiToWide(AnsiString(Words.substr(Start, End - Start))), Articles);
    }
    return Out;
  }

 private:
  std::string Text(const AnsiString& Table, const AnsiString& Data) {
    TMemoryStream TableStream(Stream(Table));
    TMemoryStream DataStream(Stream(Data));
    TCompressedFile File(&TableStream, &DataStream);
    std::string Bytes(static_cast<std::size_t>(File.GetSize()), '\0');
    if (!Bytes.empty()) File.Read(Bytes.data(), 0, File.GetSize());
    return Bytes;
  }

  std::unique_ptr<TLocalStreamLoader> FLoader;
  std::unique_ptr<TqLDictionaryHeader> FHeader;
  TFixedIndexOwner FOwner;
  std::unique_ptr<TMemoryStream> FHeadwordData;
  std::unique_ptr<TMemoryStream> FHeadwordIndex;
  std::unique_ptr<TLocalHeadwordIndex> FIndex;
};

}  // namespace quillon::test
