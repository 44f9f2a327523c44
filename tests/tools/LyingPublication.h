#pragma once
// A publication whose own numbers lie about its sizes: written by the project's writer
// (a 2.2 product publication in a compound file, a few dozen KB), then patched so that
// the block table of its article text claims blocks of 16 MiB and a byte space of nearly
// 2 GB (the 128 entries that needs take 512 bytes), and its first article's locator
// claims a record of 400 MB inside that byte space. A reader that trusts those numbers
// allocates the 400 MB before any block fails to expand.

#include <filesystem>
#include <memory>
#include <string>

#include "platform/Endian.h"
#include "platform/Text.h"
#include "publishing/PublicationWriter.h"
#include "storage/Scrambling.h"
#include "storage/iStgStreamLoader.h"
#include "storage/qLStream.h"

namespace quillon::test {

inline constexpr std::int32_t LyingRecordLength = 400 * 1024 * 1024;

// The headwords of the publication: "word0" to "word19", one article each.
inline std::string LyingHeadword(int Index) { return "word" + std::to_string(Index); }

inline void WriteLyingPublication(const std::filesystem::path& Path) {
  {
    TPublicationOptions Options;
    Options.CompressionWorkers = 0;
    TPublicationWriter Writer(Path.string(), Options);
    for (int I = 0; I < 20; ++I) {
      const std::string Word = LyingHeadword(I);
      const std::int32_t Article =
          Writer.AddArticle(Utf8ToWide("<b>" + Word + "</b> the meaning of " + Word));
      Writer.AddHeadword(Utf8ToWide(Word), Article);
    }
    Writer.Commit();
  }
  TiStgStreamLoader Loader(Path.string(), true, true);
  Loader.SetHoldCommits(true);
  const auto Rewrite = [&Loader](const AnsiString& Name, const std::string& Bytes) {
    std::unique_ptr<TqLStream> Stream = Loader.OpenStream(Name);
    Stream->SetKey(StreamKey);
    Stream->SetSize(0);
    Stream->SetPosition(0);
    Stream->WriteString(Bytes);
    Loader.FreeStream(Stream);
  };
  const auto Read = [&Loader](const AnsiString& Name) {
    std::unique_ptr<TqLStream> Stream = Loader.OpenStream(Name);
    Stream->SetKey(StreamKey);
    std::string Bytes = Stream->ReadToEnd();
    Loader.FreeStream(Stream);
    return Bytes;
  };
  constexpr std::int32_t BlockSize = 16 * 1024 * 1024;
  constexpr std::int32_t Size = 0x7FFFFFFF;
  std::string Table;
  AppendLE32(Table, BlockSize);
  AppendLE32(Table, Size);
  Table.append(16, '\0');  // the dates
  // Every block starts at the data's start: all but the last are empty.
  for (std::int64_t Block = 0; Block < (std::int64_t{Size} + BlockSize - 1) / BlockSize; ++Block)
    AppendLE32(Table, 0);
  Rewrite("article.cbh", Table);
  // The first locator (article number, offset, length, flag) keeps its number and offset.
  std::string Locators = Read("article.idx");
  WriteLE32(Locators.data() + 8, static_cast<std::uint32_t>(LyingRecordLength));
  Rewrite("article.idx", Locators);
  Loader.Flush();
  Loader.Close();
}

}  // namespace quillon::test
