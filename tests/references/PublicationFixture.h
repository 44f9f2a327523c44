/*
 * WritePublication writes the header stream, the three empty article streams and the two headword
 * streams through any stream loader, in that order. The two inline wrappers only prepare the
 * location and choose the loader: TDirectoryStreamLoader for a folder, or TiStgStreamLoader for a
 * compound file.
 */
#pragma once
// Small 2.0 publications for the reference tests, written through the containers and
// the headword index's own writer: a header, the two headword streams, and empty
// article streams (the lookups under test read headwords only).

#include <filesystem>
#include <string>
#include <vector>

#include "index/LocalHeadwordIndex.h"
#include "platform/Text.h"
#include "storage/DirectoryStreamLoader.h"
#include "storage/Scrambling.h"
#include "storage/iStgStreamLoader.h"
#include "storage/qLDictionaryHeader.h"
#include "storage/qLStream.h"

namespace quillon::test {

// One headword with the article number it points at and its category bits, which default to none.
struct TFixtureWord {
  WideString Text;
  std::int32_t Article;
  std::uint16_t Categories = 0;
};

// Each field goes into the header of the same name. The defaults give a keyed publication of type
// "P".
struct TFixturePublication {
  AnsiString DictionaryID = "TEST";
  AnsiString Description = "Test";
  std::int32_t Language = 9;
  std::int32_t FormatVersion = 0x20002;
  AnsiString PublicationType = "P";
  bool AlwaysHit = false;
  std::int32_t IndepLanguage = 0;
  std::vector<TFixtureWord> Words;
};

inline void WritePublication(TStreamLoader& Loader, const TFixturePublication& Pub) {
  // Only type "U" leaves the headword streams without a key. The header stream is always keyed.
  const bool Keyed = Pub.PublicationType != "U";
  TqLDictionaryHeader Header;
  Header.SetDictionaryID(Pub.DictionaryID);
  Header.SetDescription(Pub.Description);
  Header.SetLanguage(Pub.Language);
  Header.SetFormatVersion(Pub.FormatVersion);
  Header.SetPublicationType(Pub.PublicationType);
  Header.SetAlwaysHit(Pub.AlwaysHit);
  // IndepLanguage is written only when it is non-zero, so a value of 0 leaves the header's own
  // default.
  if (Pub.IndepLanguage != 0) Header.SetIndepLanguage(Pub.IndepLanguage);
  {
    auto Stream = Loader.CreateStream(HeaderStreamName);
    Stream->SetKey(StreamKey);
    Header.SaveToStream(*Stream);
    Loader.FreeStream(Stream);
  }
  // The article streams are created and freed at once, so they exist but hold no bytes.
  for (const AnsiString& Name :
       {AnsiString("article.cbh"), AnsiString("article.dat"), AnsiString("article.idx")}) {
    auto Stream = Loader.CreateStream(Name);
    Loader.FreeStream(Stream);
  }
  auto Data = Loader.CreateStream("headword.dat");
  auto Index = Loader.CreateStream("headword.idx");
  if (Keyed) {
    Data->SetKey(StreamKey);
    Index->SetKey(StreamKey);
  }
  {
    // This scope ends the index before the streams it writes through are freed. AddHeadword calls
    // come between BeginLoad and EndLoad.
    TFixedIndexOwner Owner(Pub.FormatVersion, Pub.AlwaysHit);
    TLocalHeadwordIndex Headwords(Owner, Data.get(), Index.get());
    Headwords.BeginLoad(true);
    for (const auto& Word : Pub.Words)
      Headwords.AddHeadword(Word.Text, Word.Article, Word.Categories);
    Headwords.EndLoad();
  }
  Loader.FreeStream(Data);
  Loader.FreeStream(Index);
}

// A folder publication at Path (created).
inline void WriteFolderPublication(const std::filesystem::path& Path,
                                   const TFixturePublication& Pub) {
  // create_directories also makes any missing parent folders and does nothing if they already
  // exist.
  std::filesystem::create_directories(Path);
  TDirectoryStreamLoader Loader(Path.string(), true);
  WritePublication(Loader, Pub);
}

// A compound-file publication at Path.
inline void WriteCompoundPublication(const std::filesystem::path& Path,
                                     const TFixturePublication& Pub) {
  std::filesystem::create_directories(Path.parent_path());
  TiStgStreamLoader Loader(Path.string(), true, true);
  // Close comes only after every stream has been written and freed.
  Loader.SetHoldCommits(true);
  WritePublication(Loader, Pub);
  Loader.Close();
}

}  // namespace quillon::test
