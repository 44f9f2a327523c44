/*
 * Builds a publication inside a hidden temporary folder next to its target and moves it into place
 * only when Commit succeeds. The constructor opens a folder or compound-file loader and sets up
 * the text streams for the format version. Before 1.2 it uses a plain text file with article
 * places kept in memory, later 1.x uses a compressed text file with one offset record per article,
 * and 2.x uses an article index and a headword index filled as entries arrive. AddArticle,
 * AddHeadword and AddEntry (which takes an entry in the import sink's form) all come before the
 * single Commit. Commit finishes the text, writes the headword tables, extra streams and header,
 * flushes everything to disk and renames the result over the target. A throwing add marks the
 * writer failed so later calls are refused; Discard, run by the destructor when nothing was
 * committed, drops the streams and removes the temporary folder.
 */
#include "publishing/PublicationWriter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <numeric>
#include <random>
#include <system_error>

#include "articles/ArticleIndex.h"
#include "articles/TextCase.h"
#include "index/LocalHeadwordIndex.h"
#include "index/SearchIndex.h"
#include "platform/AtomicFile.h"
#include "platform/Collation.h"
#include "platform/Endian.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "platform/Interruption.h"
#include "storage/CompressedFile.h"
#include "storage/DirectoryStreamLoader.h"
#include "storage/PublicationFormat.h"
#include "storage/Scrambling.h"
#include "storage/SimpleFile.h"
#include "storage/iStgStreamLoader.h"
#include "storage/qLStream.h"

namespace quillon {

namespace fs = std::filesystem;

namespace {

constexpr std::int32_t BlockSize = 32768;
constexpr std::int32_t FirstFormat = 0x10000;
constexpr std::int32_t LastFormat = FormatVersion22;
constexpr std::uint32_t DefaultSortLangId = 1033;
// An article list of a 1.x headword counts its entries in one byte.
constexpr std::size_t MaxArticlesPerHeadword = 255;

// The streams the writer makes itself; AddStream refuses them.
constexpr std::string_view OwnStreams[] = {
    "Header.txt",   "article.cbh",  "article.dat",  "article.idx",  "headword.idx",
    "headword.dat", "Words.txt",    "Articles.txt", "Articles.cbh", "Articles.bin",
    "ArtID.bin",    "HWHeader.bin", "WAHeader.bin"};

[[noreturn]] void RaiseBad(std::string_view Place, std::string Message, std::string Argument = {}) {
  Raise<EqlFileException>(ErrorCode::InvalidFormat, Place, std::move(Message), std::move(Argument));
}

// Builds a random GUID text. The third group's top nibble is forced to 4 and the fourth group's
// top two bits to binary 10. For example, Words[1] = 0x12345678 gives the groups 1234 and 4678.
std::string NewGuid() {
  std::random_device Source;
  std::array<std::uint32_t, 4> Words{};
  for (auto& Word : Words) Word = Source();
  std::array<char, 40> Text{};
  std::snprintf(Text.data(), Text.size(), "{%08X-%04X-%04X-%04X-%04X%08X}", Words[0],
                Words[1] >> 16U, (Words[1] & 0x0FFFU) | 0x4000U,
                (Words[2] >> 16U & 0x3FFFU) | 0x8000U, Words[2] & 0xFFFFU, Words[3]);
  return Text.data();
}

// Header values are single lines.
std::string OneLine(std::string Text) {
  // CR and LF become spaces rather than being dropped, so "a\r\nb" becomes "a  b".
  for (char& C : Text)
    if (C == '\r' || C == '\n') C = ' ';
  return Text;
}

void WriteAll(TStream& Stream, const std::string& Bytes) {
  std::size_t Done = 0;
  while (Done < Bytes.size()) {
    // WriteBuffer takes an int32 count, so large strings go out in pieces of at most 1 GiB.
    const auto Piece =
        static_cast<std::int32_t>(std::min<std::size_t>(Bytes.size() - Done, 1 << 30));
    Stream.WriteBuffer(Bytes.data() + Done, Piece);
    Done += static_cast<std::size_t>(Piece);
  }
}

void SyncPath(const fs::path& Path, int Flags) {
  const int Fd = ::open(Path.c_str(), Flags | O_CLOEXEC);
  if (Fd < 0) throw EFileError(errno, Path.string(), "Cannot open", "TPublicationWriter.Commit");
  const int Result = ::fsync(Fd);
  // errno is saved before close, which may change it, so the reported error is the one from fsync.
  const int Error = errno;
  ::close(Fd);
  if (Result != 0)
    throw EFileError(Error, Path.string(), "Cannot flush", "TPublicationWriter.Commit");
}

void Rename(const fs::path& From, const fs::path& To) {
  if (::rename(From.c_str(), To.c_str()) != 0)
    throw EFileError(errno, To.string(), "Cannot rename into", "TPublicationWriter.Commit");
}

}  // namespace

std::int32_t LanguageIdOf(const std::string& Text) {
  // A string of digits is taken as a numeric id directly, so "1031" gives 1031. A number the
  // parser rejects gives 0.
  if (!Text.empty() &&
      std::all_of(Text.begin(), Text.end(), [](char C) { return C >= '0' && C <= '9'; })) {
    std::int32_t Value = 0;
    return ParseHeaderInteger(Text, Value) ? Value : 0;
  }
  struct TCode {
    std::string_view Code;
    std::int32_t Id;
  };
  static constexpr TCode Codes[] = {
      {"en", 9},   {"eng", 9},  {"de", 7},   {"deu", 7}, {"ger", 7},  {"fr", 12}, {"fra", 12},
      {"fre", 12}, {"es", 10},  {"spa", 10}, {"it", 16}, {"ita", 16}, {"nl", 19}, {"nld", 19},
      {"dut", 19}, {"sv", 29},  {"swe", 29}, {"da", 6},  {"dan", 6},  {"no", 20}, {"nb", 20},
      {"nn", 20},  {"nor", 20}, {"nob", 20}, {"fi", 11}, {"fin", 11}};
  // Codes match case-insensitively: "DE" and "deu" both give 7. An unknown code gives 0, which
  // SetLanguages takes as leaving the header value unchanged.
  const std::string Lower = AsciiLower(Text);
  for (const auto& Code : Codes)
    if (Lower == Code.Code) return Code.Id;
  return 0;
}

TPublicationWriter::TPublicationWriter(std::string Path, const TPublicationOptions& Options)
    : FPath(std::move(Path)), FOptions(Options) {
  // Versions outside FirstFormat..LastFormat are refused before anything is created on disk.
  if (FOptions.FormatVersion < FirstFormat || FOptions.FormatVersion > LastFormat)
    RaiseBad(
        "TPublicationWriter.Create",
        "Cannot write a publication of format version " + std::to_string(FOptions.FormatVersion),
        std::to_string(FOptions.FormatVersion));
  const fs::path Target(FPath);
  if (Target.filename().empty())
    RaiseBad("TPublicationWriter.Create",
             "The publication path names no file: " + DisplayPath(FPath), FPath);
  const fs::path Parent = Target.has_parent_path() ? Target.parent_path() : fs::path(".");
  // The temporary folder sits in the target's own folder, named after the target with a leading
  // dot, so the final rename stays on one file system. mkdtemp replaces the six X characters.
  std::string Template = (Parent / ("." + Target.filename().string() + ".XXXXXX")).string();
  if (::mkdtemp(Template.data()) == nullptr)
    throw EFileError(errno, Parent.string(), "Cannot make a temporary folder in",
                     "TPublicationWriter.Create");
  FTempFolder = Template;
  FBuiltPath = (fs::path(FTempFolder) / "publication").string();
  // From here on files exist on disk. A constructor that throws never runs the destructor, so this
  // catch must call Discard itself.
  try {
    if (FOptions.Container == TPublicationContainer::Folder) {
      fs::create_directory(FBuiltPath);
      FLoader = std::make_unique<TDirectoryStreamLoader>(FBuiltPath, true);
    } else {
      auto Loader = std::make_unique<TiStgStreamLoader>(FBuiltPath, true, true);
      Loader->SetHoldCommits(true);
      FLoader = std::move(Loader);
    }

    FHeader.SetPublicationType(FOptions.User ? "U" : "P");
    FHeader.SetFormatVersion(FOptions.FormatVersion);
    // The target's stem becomes both the dictionary id and the initial description. SetDescription
    // can replace the description, while the id later names the word archive.
    FHeader.SetDictionaryID(Utf8ToAnsi(Target.stem().string()));
    FHeader.SetDescription(Utf8ToAnsi(Target.stem().string()));
    FHeader.SetGUID(AnsiString(NewGuid()));
    FHeader.SetVersion("1");
    FHeader.SetLanguage(0);
    FHeader.SetLocalLanguage(0);
    FHeader.SetSortLangID(static_cast<std::int32_t>(DefaultSortLangId));
    FHeader.SetAlwaysHit(false);

    // Early formats keep articles uncompressed in Articles.txt. Later 1.x uses the older stream
    // names and 2.x the newer ones, both with compressed text and a per-article index.
    if (IsEarly()) {
      FTextData = MakeStream("Articles.txt");
      FTextFile = std::make_unique<TSimpleFile>(FTextData.get());
    } else {
      const bool Old = IsLater1x();
      FTextIndex = MakeStream(Old ? AnsiString("Articles.cbh") : AnsiString("article.cbh"));
      FTextData = MakeStream(Old ? AnsiString("Articles.txt") : AnsiString("article.dat"));
      auto TextFile =
          std::make_unique<TCompressedFile>(FTextIndex.get(), BlockSize, FTextData.get());
      TextFile->SetCompressionWorkers(FOptions.CompressionWorkers);
      FTextFile = std::move(TextFile);
      FArticleIndex = MakeStream(Old ? AnsiString("ArtID.bin") : AnsiString("article.idx"));
    }
    if (!Is1x()) {
      FIndexOwner = std::make_unique<TFixedIndexOwner>(FOptions.FormatVersion);
      FHeadwordData = MakeStream("headword.dat");
      FHeadwordIndex = MakeStream("headword.idx");
      FHeadwordList = std::make_unique<TLocalHeadwordIndex>(*FIndexOwner, FHeadwordData.get(),
                                                            FHeadwordIndex.get());
      FHeadwordList->BeginLoad(true);
    }
    if (Is1x()) {
      FTextFile->BeginUpdate(true);
    } else {
      FArticles =
          std::make_unique<TArticleIndex20>(AnsiToUtf8(FHeader.GetDescription()), FTextFile.get(),
                                            FArticleIndex.get(), FOptions.FormatVersion, nullptr);
      FArticles->BeginUpdate(true);
    }
  } catch (...) {
    Discard();
    throw;
  }
}

TPublicationWriter::~TPublicationWriter() {
  if (!FCommitted) Discard();
}

bool TPublicationWriter::IsEarly() const { return FOptions.FormatVersion < FormatVersion12; }
bool TPublicationWriter::IsLater1x() const {
  return FOptions.FormatVersion >= FormatVersion12 && FOptions.FormatVersion < FormatVersion20;
}

std::unique_ptr<TqLStream> TPublicationWriter::MakeStream(const AnsiString& Name) {
  auto Stream = FLoader->CreateStream(Name);
  if (!Stream)
    Raise<EqlFileException>(ErrorCode::ReadOnly, "TPublicationWriter.MakeStream",
                            "The publication cannot be written", AnsiToUtf8(Name));
  // Writing block by block must not reopen the file each time.
  Stream->SetKeepOpen(true);
  // Streams that count as scrambled for this publication type get the key before any byte is
  // written.
  if (IsStreamScrambled(Name, FOptions.User ? "U" : "P")) Stream->SetKey(StreamKey);
  return Stream;
}

void TPublicationWriter::CheckOpen(const char* Place) const {
  // After Commit, or after any failed step, every call is refused, since the streams may no longer
  // match one another.
  if (FCommitted || FFailed || !FLoader)
    Raise<EqlFileException>(
        ErrorCode::ReadOnly, Place,
        FCommitted ? "The publication is already written" : "The publication writer failed before");
}

std::int32_t TPublicationWriter::AddArticle(const WideString& Text) {
  CheckOpen("TPublicationWriter.AddArticle");
  // Between articles the build can stop cleanly: what it made goes with the writer.
  CheckInterruption("TPublicationWriter.AddArticle");
  // Article numbers start at 1 and must fit an int32.
  if (FArticleCount >= static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max() - 1))
    RaiseBad("TPublicationWriter.AddArticle", "Too many articles");
  const auto Number = static_cast<std::int32_t>(FArticleCount + 1);
  try {
    if (FArticles) {
      FArticles->AddArticle(Number, Text);
    } else {
      const AnsiString Bytes = WideToAnsi(Text);
      if (Bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
        RaiseBad("TPublicationWriter.AddArticle", "An article is larger than 2 GB");
      const auto Length = static_cast<std::int32_t>(Bytes.size());
      const std::int32_t Offset = FTextFile->Append(Bytes.data(), Length);
      if (IsEarly()) {
        // Early formats need the offset and length of each article for the headword records
        // written at commit.
        FPlaces.push_back({Offset, Length});
      } else {
        // Article N lies from offset N to offset N + 1 (the end of the text for the last).
        std::array<char, 4> Record{};
        WriteLE32(Record.data(), static_cast<std::uint32_t>(Offset));
        FArticleIndex->WriteBuffer(Record.data(), 4);
      }
    }
  } catch (...) {
    // A throw here can leave the text and index partly written, so the writer is marked failed.
    // The count is raised only after success, so article numbers stay contiguous.
    FFailed = true;
    throw;
  }
  ++FArticleCount;
  return Number;
}

void TPublicationWriter::AddHeadword(const WideString& Text, std::int32_t Article,
                                     std::uint16_t Categories) {
  CheckOpen("TPublicationWriter.AddHeadword");
  CheckInterruption("TPublicationWriter.AddHeadword");
  if (Text.empty()) RaiseBad("TPublicationWriter.AddHeadword", "A headword must not be empty");
  // The count of 3 includes the literal's terminating NUL, so NUL, CR and LF are all refused.
  if (Text.find_first_of(u"\r\n", 0, 3) != WideString::npos)
    RaiseBad("TPublicationWriter.AddHeadword",
             "A headword must not hold a NUL, CR or LF character: " + WideToUtf8(Text),
             WideToUtf8(Text));
  // A headword may only name an article that has already been added.
  if (Article < 1 || static_cast<std::size_t>(Article) > FArticleCount)
    RaiseBad("TPublicationWriter.AddHeadword",
             "Headword " + WideToUtf8(Text) + " names article " + std::to_string(Article) +
                 ", which was not added",
             WideToUtf8(Text));
  if (FOptions.WordListPassword) FWordList.push_back(Text);
  // The low four category bits are cleared, so 0x1234 becomes 0x1230.
  const auto Bits = static_cast<std::uint16_t>(Categories & 0xFFF0U);
  if (FHeadwordList) {
    try {
      FHeadwordList->AddHeadword(Text, Article, Bits);
    } catch (...) {
      FFailed = true;
      throw;
    }
  } else {
    // Without a headword index (1.x), headwords are collected in memory, then sorted and written
    // at commit.
    FHeadwords.push_back({Text, Article, Bits});
  }
  ++FHeadwordCount;
}

void TPublicationWriter::AddStream(const AnsiString& Name, std::string Bytes) {
  CheckOpen("TPublicationWriter.AddStream");
  CheckStreamName(Name, "TPublicationWriter.AddStream");
  for (const auto Own : OwnStreams)
    if (SameTextAscii(Name.View(), Own))
      RaiseBad("TPublicationWriter.AddStream",
               "The stream " + AnsiToUtf8(Name) + " is written by the publication writer itself",
               AnsiToUtf8(Name));
  // Names compare case-insensitively, so adding a stream a second time replaces its bytes rather
  // than adding a duplicate.
  for (auto& [Known, Content] : FStreams) {
    if (SameTextAscii(Known.View(), Name.View())) {
      Content = std::move(Bytes);
      return;
    }
  }
  FStreams.emplace_back(Name, std::move(Bytes));
}

void TPublicationWriter::SetDescription(const std::string& Description) {
  FHeader.SetDescription(Utf8ToAnsi(OneLine(Description)));
}

void TPublicationWriter::SetInformation(const std::string& Information) {
  // An empty notice writes no Kolofon stream at all.
  if (Information.empty()) return;
  AddStream("Kolofon.htm",
            "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body><pre>" +
                EscapeHtml(std::string_view(Information)) + "</pre></body></html>\n");
}

void TPublicationWriter::SetSourceUrl(const std::string& Url) {
  if (!Url.empty()) FHeader.SetPublisherURL(Utf8ToAnsi(OneLine(Url)));
}

void TPublicationWriter::SetLanguages(const std::string& Source, const std::string& Target) {
  if (const std::int32_t Id = LanguageIdOf(Source); Id != 0) FHeader.SetLanguage(Id);
  if (const std::int32_t Id = LanguageIdOf(Target); Id != 0) FHeader.SetLocalLanguage(Id);
}

void TPublicationWriter::AddEntry(const std::vector<std::string>& Headwords,
                                  const std::string& Html) {
  // Checked before the article is added, so an entry without headwords leaves no article behind.
  if (Headwords.empty())
    RaiseBad("TPublicationWriter.AddEntry", "An entry must have at least one headword");
  // Every headword is linked to the number AddArticle returns for this article.
  const std::int32_t Article = AddArticle(Utf8ToWide(Html));
  for (const std::string& Headword : Headwords) AddHeadword(Utf8ToWide(Headword), Article);
}

void TPublicationWriter::WriteHeadwords20() {
  // EndLoad finishes the headword index before its two streams are released to the loader.
  FHeadwordList->EndLoad();
  FHeadwordList.reset();
  FLoader->FreeStream(FHeadwordData);
  FLoader->FreeStream(FHeadwordIndex);
}

void TPublicationWriter::WriteHeadwords1x() {
  // Headwords in the code page, sorted as the reader's binary search compares them: by
  // the SortLangID collation (case and width ignored). Texts equal under it ("Polish",
  // "polish") stay separate entries, next to each other, in code-unit order.
  struct TItem {
    AnsiString Text;
    std::string Order;
    std::int32_t Article;
  };
  // A missing or non-positive sort language falls back to the default collation.
  std::int32_t SortId = FHeader.GetSortLangID();
  if (SortId <= 0) SortId = static_cast<std::int32_t>(DefaultSortLangId);
  const TCollation& Collation = TCollation::ForLanguage(static_cast<std::uint32_t>(SortId));
  std::vector<TItem> Items;
  Items.reserve(FHeadwords.size());
  for (const THeadwordEntry& Entry : FHeadwords) {
    AnsiString Text = WideToAnsi(Entry.Text);
    std::string Order = Collation.SortKeyAnsi(Text);
    Items.push_back({std::move(Text), std::move(Order), Entry.Article});
  }
  // Sorts by collation key first, so "Polish" and "polish" sit side by side. Ties are broken by
  // code-page text and then article number, making the order deterministic.
  std::sort(Items.begin(), Items.end(), [](const TItem& A, const TItem& B) {
    if (A.Order != B.Order) return A.Order < B.Order;
    if (A.Text != B.Text) return A.Text < B.Text;
    return A.Article < B.Article;
  });
  // Only exact duplicates (same text, same article) are dropped. The same text with different
  // articles stays.
  Items.erase(std::unique(Items.begin(), Items.end(),
                          [](const TItem& A, const TItem& B) {
                            return A.Text == B.Text && A.Article == B.Article;
                          }),
              Items.end());

  std::string Words;
  std::string Header;
  std::string Lists;
  auto AddWord = [&](const AnsiString& Text) {
    if (Words.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
      RaiseBad("TPublicationWriter.Commit", "Words.txt would exceed 2 GB");
    // Each word is followed by CRLF, and its record holds the offset of its first byte. For
    // example, after "Haus" at 0, the next word starts at 6.
    const auto Offset = static_cast<std::uint32_t>(Words.size());
    Words += Text.View();
    Words += "\r\n";
    return Offset;
  };
  if (IsEarly()) {
    // One 16-byte record per headword; the headword's number is its article's number.
    for (const TItem& Item : Items) {
      // Article numbers start at 1, while FPlaces starts at 0.
      const TArticlePlace& Place = FPlaces[static_cast<std::size_t>(Item.Article - 1)];
      // Each record holds a zero field, the article's offset, its length and the word's offset in
      // Words.txt.
      AppendLE32(Header, 0);
      AppendLE32(Header, static_cast<std::uint32_t>(Place.Offset));
      AppendLE32(Header, static_cast<std::uint32_t>(Place.Length));
      AppendLE32(Header, AddWord(Item.Text));
    }
  } else {
    // One headword per distinct text with its list of articles; a list longer than a
    // count byte holds goes on in a further entry of the same text.
    for (std::size_t I = 0; I < Items.size();) {
      std::size_t End = I + 1;
      // Groups consecutive items with the same text, at most 255 at a time. A text with 300
      // articles yields two entries, with 255 and 45 articles.
      while (End < Items.size() && End - I < MaxArticlesPerHeadword &&
             Items[End].Text == Items[I].Text)
        ++End;
      AppendLE32(Header, AddWord(Items[I].Text));
      // The entry points at its list in WAHeader.bin: a count byte followed by that many article
      // numbers.
      AppendLE32(Header, static_cast<std::uint32_t>(Lists.size()));
      Lists += static_cast<char>(End - I);
      for (std::size_t J = I; J < End; ++J)
        AppendLE32(Lists, static_cast<std::uint32_t>(Items[J].Article));
      I = End;
    }
  }
  auto WordsStream = MakeStream("Words.txt");
  WriteAll(*WordsStream, Words);
  FLoader->FreeStream(WordsStream);
  auto HeaderStream =
      MakeStream(IsEarly() ? AnsiString("Articles.bin") : AnsiString("HWHeader.bin"));
  WriteAll(*HeaderStream, Header);
  FLoader->FreeStream(HeaderStream);
  if (!IsEarly()) {
    auto ListStream = MakeStream("WAHeader.bin");
    WriteAll(*ListStream, Lists);
    FLoader->FreeStream(ListStream);
  }
}

void TPublicationWriter::WriteHeader() {
  FHeader.SetPublicationType(FOptions.User ? "U" : "P");
  FHeader.SetFormatVersion(FOptions.FormatVersion);
  auto Stream = MakeStream(HeaderStreamName);
  FHeader.SaveToStream(*Stream);
  FLoader->FreeStream(Stream);
}

void TPublicationWriter::WriteStreams() {
  for (const auto& [Name, Bytes] : FStreams) {
    auto Stream = MakeStream(Name);
    WriteAll(*Stream, Bytes);
    FLoader->FreeStream(Stream);
  }
}

void TPublicationWriter::Commit() {
  constexpr std::string_view Place = "TPublicationWriter.Commit";
  CheckOpen("TPublicationWriter.Commit");
  try {
    // A request to stop is looked at between the long steps, and last before anything is
    // renamed: from there on the commit completes, so the target is never half replaced.
    CheckInterruption(Place);
    // Finishing the text writes out what is still pending. The objects are then destroyed before
    // their streams are released to the loader.
    if (FArticles)
      FArticles->EndUpdate();
    else
      FTextFile->EndUpdate();
    FArticles.reset();
    FTextFile.reset();
    if (FTextIndex) FLoader->FreeStream(FTextIndex);
    FLoader->FreeStream(FTextData);
    if (FArticleIndex) FLoader->FreeStream(FArticleIndex);
    CheckInterruption(Place);
    // Headwords come after the text because the early 1.x records need every article's place.
    if (Is1x())
      WriteHeadwords1x();
    else
      WriteHeadwords20();
    // The in-memory headwords are no longer needed; freeing them lowers peak memory for the
    // remaining steps.
    FHeadwords.clear();
    FHeadwords.shrink_to_fit();
    CheckInterruption(Place);
    WriteStreams();
    // The header is written last among the streams, so changes from SetDescription, SetSourceUrl
    // and SetLanguages are all included.
    WriteHeader();
    // Closing the loader finishes the container, so its files are complete before they are synced.
    FLoader->Close();
    FLoader.reset();
    CheckInterruption(Place);

    // Everything reaches the disk before the publication appears under its name.
    const fs::path Built(FBuiltPath);
    if (fs::is_directory(Built)) {
      // Each file is fsynced first, then the folder holding them. A compound file is a single
      // file.
      for (const auto& Entry : fs::directory_iterator(Built)) SyncPath(Entry.path(), O_RDONLY);
      SyncPath(Built, O_RDONLY | O_DIRECTORY);
    } else {
      SyncPath(Built, O_RDONLY);
    }
    const std::string Id = AnsiToUtf8(FHeader.GetDictionaryID());
    // The word archive is written only when the id is a plain file name, so it lands beside the
    // publication.
    if (FOptions.WordListPassword && !Id.empty() && Id != "." && Id != ".." &&
        Id.find('/') == std::string::npos) {
      const fs::path Folder =
          fs::path(FPath).has_parent_path() ? fs::path(FPath).parent_path() : fs::path(".");
      WriteWordArchive((Folder / (Id + ".swx")).string(), FWordList, *FOptions.WordListPassword);
    }
    FWordList.clear();
    FWordList.shrink_to_fit();
    CheckInterruption(Place);
    const fs::path Target(FPath);
    std::error_code Error;
    const auto Status = fs::symlink_status(Target, Error);
    const bool Exists = !Error && fs::exists(Status);
    // A file over a file is replaced by rename directly. When a folder is on either side, the old
    // target must be moved aside first.
    if (Exists && (fs::is_directory(Status) || fs::is_directory(Built))) {
      // rename() cannot put a folder over a file or a full folder: the old one steps
      // aside into the temporary folder first and goes with it.
      Rename(Target, fs::path(FTempFolder) / "replaced");
      try {
        Rename(Built, Target);
      } catch (...) {
        // If the built publication cannot be moved in, the old target is put back before the error
        // propagates.
        Rename(fs::path(FTempFolder) / "replaced", Target);
        throw;
      }
    } else {
      Rename(Built, Target);
    }
    // Set before cleanup, so neither an ignored failure to remove the temporary folder (and the
    // replaced target inside it) nor a failed parent sync can lead to the published result being
    // discarded.
    FCommitted = true;
    fs::remove_all(FTempFolder, Error);
    // Syncing the parent folder makes the rename itself durable.
    SyncFolder(Target.has_parent_path() ? Target.parent_path() : fs::path("."));
  } catch (...) {
    FFailed = true;
    throw;
  }
}

void TPublicationWriter::Discard() noexcept {
  // Every release is attempted inside one try block, and errors are swallowed since the function
  // is noexcept. The temporary folder is removed afterwards in any case.
  try {
    FArticles.reset();
    FTextFile.reset();
    FHeadwordList.reset();
    FHeadwordData.reset();
    FHeadwordIndex.reset();
    FTextIndex.reset();
    FTextData.reset();
    FArticleIndex.reset();
    if (FLoader) {
      // What it holds is thrown away: a compound file need not be written out first.
      FLoader->SetWritable(false);
      (void)FLoader->TakeFailure();
    }
    FLoader.reset();
  } catch (...) {  // NOLINT(bugprone-empty-catch): the build is thrown away whatever failed
  }
  if (!FTempFolder.empty()) {
    // Errors from removing the folder go into Error and are ignored.
    std::error_code Error;
    fs::remove_all(FTempFolder, Error);
  }
}

}  // namespace quillon
