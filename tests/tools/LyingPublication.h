#pragma once
// Publications whose own numbers lie about their sizes: written by the project's writer
// (a 2.2 product publication in a compound file), then patched so that the block table
// of the article text claims blocks of 16 MiB, every block starting at the data's start
// (all but the last empty), and the first article's locator a record far larger than
// any block holds. A reader that trusts those numbers allocates the record before the
// first block fails to expand.
//
// BeyondTheData: 20 short articles (the file is a few dozen KB); the table claims a byte
// space of nearly 2 GB (the 128 entries that needs take 512 bytes) and the locator a
// record of 400 MB. WithinTheData: about 1 MB of article text that does not compress;
// the table claims as much as that data could expand to (some 200 MB), and the locator
// all of it, so only reading the blocks can tell the lie. None: the publication as
// written, sound, to compare with.

#include <filesystem>
#include <memory>
#include <random>
#include <string>

#include "platform/Endian.h"
#include "platform/Text.h"
#include "publishing/PublicationWriter.h"
#include "storage/Compress.h"
#include "storage/Scrambling.h"
#include "storage/iStgStreamLoader.h"
#include "storage/qLStream.h"

namespace quillon::test {

enum class TLie { None, BeyondTheData, WithinTheData };

// The headwords of the publication: "word0" to "word19", one article each.
inline std::string LyingHeadword(int Index) { return "word" + std::to_string(Index); }

inline void WriteLyingPublication(const std::filesystem::path& Path,
                                  TLie Lie = TLie::BeyondTheData) {
  {
    TPublicationOptions Options;
    Options.CompressionWorkers = 0;
    TPublicationWriter Writer(Path.string(), Options);
    std::mt19937 Random(18);
    std::uniform_int_distribution<int> Letter(0x21, 0x7E);
    for (int I = 0; I < 20; ++I) {
      const std::string Word = LyingHeadword(I);
      std::string Text = "<b>" + Word;
      Text += "</b> the meaning of " + Word;
      if (Lie == TLie::WithinTheData)
        for (int C = 0; C < 50000; ++C) Text += static_cast<char>(Letter(Random));
      const std::int32_t Article = Writer.AddArticle(Utf8ToWide(Text));
      Writer.AddHeadword(Utf8ToWide(Word), Article);
    }
    Writer.Commit();
  }
  if (Lie == TLie::None) return;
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
  std::int32_t Size = 0x7FFFFFFF;
  std::int32_t RecordLength = 400 * 1024 * 1024;
  if (Lie == TLie::WithinTheData) {
    const auto Data = static_cast<std::int32_t>(Read("article.dat").size());
    Size =
        static_cast<std::int32_t>(std::min<std::int64_t>(TCompress::MaxExpandedSize(Data), Size));
    RecordLength = Size;
  }
  std::string Table;
  AppendLE32(Table, BlockSize);
  AppendLE32(Table, static_cast<std::uint32_t>(Size));
  Table.append(16, '\0');  // the dates
  for (std::int64_t Block = 0; Block < (std::int64_t{Size} + BlockSize - 1) / BlockSize; ++Block)
    AppendLE32(Table, 0);
  Rewrite("article.cbh", Table);
  // The first locator (article number, offset, length, flag) keeps its number and offset.
  std::string Locators = Read("article.idx");
  WriteLE32(Locators.data() + 8, static_cast<std::uint32_t>(RecordLength));
  Rewrite("article.idx", Locators);
  Loader.Flush();
  Loader.Close();
}

}  // namespace quillon::test
