/*
 * Reads article text for a publication: a locator (article id, offset, length, flag) names a byte
 * range of the record file, and ArtInfo holds the locators. TArticleIndex1x works out locators
 * from fixed-size records or from an offset table, while TArticleIndex20 searches a sorted locator
 * index and can also write one. GetArticle keeps each article in a cache until it is freed, and
 * gives templated articles the current long and short templates. Templates that articles still
 * hold are kept aside when they are replaced. Writing calls BeginUpdate, then AddArticle any
 * number of times, then EndUpdate, which merges the new locators into the index and rewrites it
 * sorted.
 */
#include "articles/ArticleIndex.h"

#include <algorithm>
#include <bit>
#include <limits>

#include "articles/LocalArticle.h"
#include "index/HeadWord.h"
#include "platform/Endian.h"
#include "platform/Exceptions.h"
#include "storage/PublicationFormat.h"

namespace quillon {
namespace {

// Before 1.2 each article has a 16-byte record at Number * 16, with the offset at byte 4 and the
// length at byte 8; from 1.2 on there is one 4-byte offset per article.
constexpr std::int32_t Record10Size = 16;
constexpr std::int32_t Offset12Size = 4;
// How far FindAdjacentInfo of 2.0 looks for a neighbour before it falls back to article 0.
constexpr std::int32_t AdjacentReach = 6;
// The most of a record read at once.
constexpr std::int32_t RecordPiece = 1 << 20;

// Reads Length bytes at Offset of File into Text (of char or char16_t) a piece at a time,
// Text growing only as the pieces before came in full: a length within the article
// text's size may still be one its blocks do not hold, and it fails at the first such
// block, not after the whole length is allocated. Returns the bytes read.
template <class TText>
std::int32_t ReadRecordInPieces(TAppendFile& File, std::int32_t Offset, std::int32_t Length,
                                TText& Text) {
  // Example: 2,500,000 bytes come in pieces of 1,048,576, 1,048,576 and 402,848; for char16_t text
  // the size is rounded up to whole units, so an odd byte count still fits.
  constexpr std::size_t Unit = sizeof(typename TText::value_type);
  std::int32_t Done = 0;
  while (Done < Length) {
    const std::int32_t Want = std::min(RecordPiece, Length - Done);
    Text.resize((static_cast<std::size_t>(Done) + static_cast<std::size_t>(Want) + Unit - 1) /
                Unit);
    const std::int32_t Got =
        File.Read(reinterpret_cast<char*>(Text.data()) + Done, Offset + Done, Want);
    // A negative result counts as nothing read, and any short piece ends the loop.
    Done += std::max(Got, 0);
    if (Got < Want) break;
  }
  return Done;
}

}  // namespace

// Writes 13 bytes: id, offset and length as little-endian 32-bit values, then the flag byte, which
// is the layout ReadArticleLocator reads.
void AppendArticleLocator(std::string& Out, const TArticleLocator& Locator) {
  AppendLE32(Out, static_cast<std::uint32_t>(Locator.ArticleID));
  AppendLE32(Out, static_cast<std::uint32_t>(Locator.Offset));
  AppendLE32(Out, static_cast<std::uint32_t>(Locator.Length));
  Out.push_back(static_cast<char>(Locator.LocatorFlag));
}

TArticleLocator ReadArticleLocator(const char* Record) {
  return {ReadLE32s(Record), ReadLE32s(Record + 4), ReadLE32s(Record + 8),
          static_cast<std::uint8_t>(Record[12])};
}

TLocalArticleIndex::TLocalArticleIndex(std::string Description, TAppendFile* RecordFile,
                                       TStream* ArtInfo, std::int32_t FormatVersion)
    : FDescription(std::move(Description)),
      FRecordFile(RecordFile),
      FArtInfo(ArtInfo),
      FFormatVersion(FormatVersion) {}

TLocalArticleIndex::~TLocalArticleIndex() { ClearArticles(); }

namespace {

// Empty text gives no template; the suffix list is set only for non-negative format versions, so
// the no-hit template (-1) never gets it.
std::unique_ptr<TTemplateManager> LoadTemplate(const AnsiString& Text, std::int32_t FormatVersion,
                                               const TRenderServices& Services,
                                               const AnsiString& BaseFolder) {
  if (Text.empty()) return nullptr;
  auto Template = std::make_unique<TTemplateManager>(FormatVersion);
  Template->SetServices(Services);
  if (FormatVersion >= 0) Template->SetSuffixes("QL200,QL201,QL202,QL207");
  Template->Load({}, Text, {}, {}, BaseFolder);
  return Template;
}

}  // namespace

// A template handed to an article moves to the retired list instead of being freed, and its
// FHandedOut entry goes, so it is retired only once; a template never handed out is freed when
// Slot is overwritten.
void TLocalArticleIndex::ReplaceTemplate(std::unique_ptr<TTemplateManager>& Slot,
                                         const AnsiString& Text, std::int32_t FormatVersion) {
  // Articles still held elsewhere point at the template being replaced.
  if (Slot != nullptr && FHandedOut.erase(Slot.get()) > 0)
    FRetiredTemplates.push_back(std::move(Slot));
  Slot = LoadTemplate(Text, FormatVersion, FServices, FBaseFolder);
}

void TLocalArticleIndex::SetTemplates(const TArticleTemplates& Texts, std::int32_t ArticleType,
                                      const TRenderServices& Services) {
  // Cached articles point at the old templates, so the cache is emptied before any template is
  // replaced.
  ClearArticles();
  FArticleType = ArticleType;
  FServices = Services;
  FBaseFolder = Texts.BaseFolder;
  ReplaceTemplate(FLongTemplate, Texts.Long, FFormatVersion);
  ReplaceTemplate(FShortTemplate, Texts.Short, FFormatVersion);
  ReplaceTemplate(FImportTemplate, Texts.Import, FFormatVersion);
  FNoHitText = Texts.NoHit;
  // Empty text leaves the no-hit slot null; NoHitTemplate builds it from FNoHitText the first time
  // it is needed.
  ReplaceTemplate(FNoHitTemplate, {}, -1);
}

void TLocalArticleIndex::SetTemplate(TArticleTemplate Which, const AnsiString& Text) {
  ClearArticles();
  switch (Which) {
    case TArticleTemplate::Long:
      ReplaceTemplate(FLongTemplate, Text, FFormatVersion);
      break;
    case TArticleTemplate::Short:
      ReplaceTemplate(FShortTemplate, Text, FFormatVersion);
      break;
    case TArticleTemplate::Import:
      ReplaceTemplate(FImportTemplate, Text, FFormatVersion);
      break;
    case TArticleTemplate::NoHit:
      // The text is captured by value, so the function keeps returning it after the caller's
      // string is gone.
      FNoHitText = [Text] { return Text; };
      ReplaceTemplate(FNoHitTemplate, Text, -1);
      break;
  }
}

TTemplateManager* TLocalArticleIndex::NoHitTemplate() {
  if (FNoHitTemplate == nullptr && FNoHitText)
    FNoHitTemplate = LoadTemplate(FNoHitText(), -1, FServices, FBaseFolder);
  return FNoHitTemplate.get();
}

// The text is returned unchanged unless the import template is both switched on and loaded;
// otherwise it fills the first of three data slots and the rendered page is returned.
WideString TLocalArticleIndex::Imported(const WideString& Text) {
  if (!FApplyImportTemplate || FImportTemplate == nullptr) return Text;
  FImportTemplate->SetData(std::vector<WideString>{Text, WideString(), WideString()});
  WideString Page;
  FImportTemplate->Render(Page);
  return Page;
}

TBaseArticle* TLocalArticleIndex::CreateArticle(const TArticleLocator& Locator) {
  return TLocalArticle::Create(this, FArticleType, Locator);
}

TBaseArticle* TArticleIndex1x::CreateArticle(const TArticleLocator& Locator) {
  return TArticle1x::Create(this, ArticleType(), Locator);
}

TBaseArticle* TArticleIndex20::CreateArticle(const TArticleLocator& Locator) {
  return TArticle20::Create(this, ArticleType(), Locator);
}

// Only TTemplateArticle objects get templates, and those templates are recorded as handed out so
// ReplaceTemplate keeps them alive.
TBaseArticle* TLocalArticleIndex::MakeArticle(const TArticleLocator& Locator) {
  TBaseArticle* Article = CreateArticle(Locator);
  if (auto* Templated = dynamic_cast<TTemplateArticle*>(Article)) {
    Templated->LongTemplate = FLongTemplate.get();
    Templated->ShortTemplate = FShortTemplate.get();
    for (const TTemplateManager* Template : {FLongTemplate.get(), FShortTemplate.get()})
      if (Template != nullptr) FHandedOut.insert(Template);
  }
  return Article;
}

// A cached article is returned with a new reference. On a miss, NoHitArticleID gets the no-hit
// article and any other number is looked up through GetArticleInfo, which raises when the number
// is not there.
TArticleRef TLocalArticleIndex::GetArticle(std::int32_t Number) {
  if (const auto Found = FArticles.find(Number); Found != FArticles.end())
    return TArticleRef(Found->second);
  TBaseArticle* Article = nullptr;
  if (Number == NoHitArticleID) {
    Article = TNoHitArticle::Create(FLongTemplate.get(), NoHitTemplate());
    for (const TTemplateManager* Template : {FLongTemplate.get(), FNoHitTemplate.get()})
      if (Template != nullptr) FHandedOut.insert(Template);
  } else {
    Article = MakeArticle(GetArticleInfo(Number));
  }
  // The cache's own reference; the article leaves the cache when it goes first.
  Article->Acquire();
  // When the last reference goes, the article removes its own entry so the cache never holds a
  // freed pointer.
  Article->OnFree = [this, Number](TBaseArticle&) { FArticles.erase(Number); };
  FArticles.emplace(Number, Article);
  return TArticleRef(Article);
}

// Neighbours are made fresh on each call and are not cached.
TArticleRef TLocalArticleIndex::GetAdjacentArticle(std::int32_t Number, bool Forward) {
  const std::optional<TArticleLocator> Locator = FindAdjacentInfo(Number, Forward);
  return Locator ? TArticleRef(MakeArticle(*Locator)) : TArticleRef();
}

// The map is emptied before anything is released, and OnFree is cleared first, so Release cannot
// erase from a map that is being walked.
void TLocalArticleIndex::ClearArticles() {
  std::unordered_map<std::int32_t, TBaseArticle*> Articles;
  Articles.swap(FArticles);
  for (auto& [Number, Article] : Articles) {
    Article->OnFree = nullptr;
    Article->Release();
  }
}

void TLocalArticleIndex::RaiseNotFound(std::int32_t Number, std::string_view Place) const {
  Raise<EqlIndexException>(
      ErrorCode::ArticleNotFound, Place,
      "Article # " + std::to_string(Number) + " was not found in " + FDescription + ".",
      std::to_string(Number));
}

void TLocalArticleIndex::RaiseNotImplemented(std::string_view Operation) const {
  Raise<EqlIndexException>(ErrorCode::Unexpected, "TLocalArticleIndex." + std::string(Operation),
                           "The method '" + std::string(Operation) +
                               "' is not implemented in this class (" + ClassName() + ")",
                           std::string(Operation));
}

// The base index is read-only: every writing operation raises EqlIndexException with
// ErrorCode::Unexpected.
void TLocalArticleIndex::BeginUpdate(bool) { RaiseNotImplemented("UpdateStarted"); }
void TLocalArticleIndex::EndUpdate() { RaiseNotImplemented("UpdateEnded"); }
void TLocalArticleIndex::Clear() { RaiseNotImplemented("Clear"); }
void TLocalArticleIndex::AddArticle(std::int32_t, const WideString&) {
  RaiseNotImplemented("AddArticle");
}

// Example: a size of 1000 with offset 990 and length 20 fails, because 20 > 1000 - 990; comparing
// against Size - Offset avoids the overflow that Offset + Length could cause.
void TLocalArticleIndex::CheckRecordRange(const TArticleLocator& Locator) {
  // The locator comes from the file: its range is checked before anything is allocated.
  const std::int32_t Size = FRecordFile->GetSize();
  if (Locator.Offset < 0 || Locator.Length < 0 || Locator.Offset > Size ||
      Locator.Length > Size - Locator.Offset)
    Raise<EqlIndexException>(ErrorCode::InvalidOffset, "TLocalArticleIndex.ReadRecord",
                             "Article # " + std::to_string(Locator.ArticleID) + " of " +
                                 FDescription + " lies outside the article text (" +
                                 std::to_string(Locator.Length) + " bytes at offset " +
                                 std::to_string(Locator.Offset) + " of " + std::to_string(Size) +
                                 ")",
                             std::to_string(Locator.ArticleID));
}

// Without a record file the text is empty and nothing is raised.
AnsiString TLocalArticleIndex::ReadAnsiRecord(const TArticleLocator& Locator) {
  if (FRecordFile == nullptr) return {};
  CheckRecordRange(Locator);
  std::string Bytes;
  const std::int32_t Got = ReadRecordInPieces(*FRecordFile, Locator.Offset, Locator.Length, Bytes);
  Bytes.resize(static_cast<std::size_t>(Got));
  return AnsiString(std::move(Bytes));
}

// Got bytes give Got / 2 units; on big-endian hosts each unit is byte-swapped from its
// little-endian form.
WideString TLocalArticleIndex::ReadWideRecord(const TArticleLocator& Locator) {
  if (FRecordFile == nullptr) return {};
  CheckRecordRange(Locator);
  // The bytes go straight into the text (an odd last one into a unit dropped after).
  WideString Text;
  const std::int32_t Got = ReadRecordInPieces(*FRecordFile, Locator.Offset, Locator.Length, Text);
  Text.resize(static_cast<std::size_t>(Got) / 2);
  if constexpr (std::endian::native != std::endian::little) {
    for (char16_t& Unit : Text) Unit = static_cast<char16_t>(ReadLE16(&Unit));
  }
  return Text;
}

WideString TLocalArticleIndex::GetText(const TArticleLocator& Locator) {
  // From FormatVersion22 on, records are UTF-16 text; older records are 8-bit text converted to
  // wide.
  if (FFormatVersion >= FormatVersion22) return ReadWideRecord(Locator);
  return AnsiToWide(ReadAnsiRecord(Locator));
}

// Example for 1.2 and later: Number 3 reads 8 bytes at offset 8; offsets 100 and 160 give length
// 60. For the last article only 4 bytes come back, so the end is the record file's size. If the
// stream returns fewer bytes than needed, the result is ArticleNotFound.
TArticleLocator TArticleIndex1x::GetArticleInfo(std::int32_t Number) {
  constexpr char Place[] = "TArticleIndex1x.CreateArtInfo";
  if (FArtInfo == nullptr) RaiseNotFound(Number, Place);
  if (FFormatVersion < FormatVersion12) {
    const std::string Record =
        FArtInfo->ReadAt(static_cast<std::int64_t>(Number) * Record10Size, Record10Size);
    if (Record.size() < static_cast<std::size_t>(Record10Size)) RaiseNotFound(Number, Place);
    return {Number, ReadLE32s(Record.data() + 4), ReadLE32s(Record.data() + 8), 0};
  }
  const std::string Pair =
      FArtInfo->ReadAt((static_cast<std::int64_t>(Number) - 1) * Offset12Size, 2 * Offset12Size);
  if (Pair.size() < static_cast<std::size_t>(Offset12Size)) RaiseNotFound(Number, Place);
  const std::int32_t Offset = ReadLE32s(Pair.data());
  const std::int64_t End = Pair.size() == 2 * static_cast<std::size_t>(Offset12Size)
                               ? ReadLE32s(Pair.data() + 4)
                               : (FRecordFile != nullptr ? FRecordFile->GetSize() : 0);
  // A length beyond 32 bits cannot lie inside the article text; ReadAnsiRecord says so.
  const std::int64_t Length = End - Offset;
  // A negative length clamps to -1 and a length past 32 bits clamps to the maximum, so
  // CheckRecordRange rejects both.
  return {Number, Offset,
          static_cast<std::int32_t>(
              std::clamp<std::int64_t>(Length, -1, std::numeric_limits<std::int32_t>::max())),
          0};
}

std::optional<TArticleLocator> TArticleIndex1x::FindAdjacentInfo(std::int32_t Number,
                                                                 bool Forward) {
  // 1.x numbers are dense, so the neighbour is the next number or none.
  if (Forward ? Number == std::numeric_limits<std::int32_t>::max()
              : Number == std::numeric_limits<std::int32_t>::min())
    return std::nullopt;
  // Only ArticleNotFound means there is no neighbour; any other error is raised again.
  try {
    return GetArticleInfo(Forward ? Number + 1 : Number - 1);
  } catch (const EqlIndexException& Error) {
    if (Error.Code() != ErrorCode::ArticleNotFound) throw;
    return std::nullopt;
  }
}

TArticleIndex20::TArticleIndex20(std::string Description, TAppendFile* RecordFile, TStream* ArtInfo,
                                 std::int32_t FormatVersion, TTagTranslator* TagTranslator)
    : TLocalArticleIndex(std::move(Description), RecordFile, ArtInfo, FormatVersion),
      FTagTranslator(TagTranslator) {
  FFinder.SetSearchStream(ArtInfo);
  FFinder.SetRecordSize(ArticleLocatorSize);
  // Every lookup of an article bisects article.idx; its first probes are kept (at most
  // 1023 locators), and the range they leave (a few hundred locators of a large index)
  // is read in one go, which saves most of the reads.
  FFinder.SetCachedLevels(10);
  FFinder.SetWindowBytes(8192);
  // Records are ordered by the article id in their first four bytes.
  FFinder.SetOnCompare([](const char* Record, const void* Key) {
    const std::int32_t Id = ReadLE32s(Record);
    const std::int32_t Wanted = *static_cast<const std::int32_t*>(Key);
    return Id < Wanted ? -1 : (Id > Wanted ? 1 : 0);
  });
}

// Assumes the article ids run one after another from the first record. Example: with a first id of
// 1, Number 50 gives a guess of 49, so records 48 to 50 are read in one go. The guessed record
// must hold 50 and lie strictly between its neighbours. At either end of the index only two
// records are read. FFirstNumber is kept until an update or Clear resets it.
std::optional<TArticleLocator> TArticleIndex20::FindWhereNumbered(std::int32_t Number,
                                                                  std::int32_t Count) {
  if (Count < 1) return std::nullopt;
  char Record[3 * ArticleLocatorSize];
  if (!FFirstNumber) {
    FArtInfo->SetPosition(0);
    if (FArtInfo->Read(Record, ArticleLocatorSize) != ArticleLocatorSize) return std::nullopt;
    FFirstNumber = ReadLE32s(Record);
  }
  const std::int64_t Guess = std::int64_t{Number} - *FFirstNumber;
  if (Guess < 0 || Guess >= Count) return std::nullopt;
  const std::int64_t First = std::max<std::int64_t>(Guess - 1, 0);
  const std::int64_t Last = std::min<std::int64_t>(Guess + 1, Count - 1);
  const auto Bytes = static_cast<std::int32_t>((Last - First + 1) * ArticleLocatorSize);
  FArtInfo->SetPosition(First * ArticleLocatorSize);
  if (FArtInfo->Read(Record, Bytes) != Bytes) return std::nullopt;
  const char* Found = Record + (Guess - First) * ArticleLocatorSize;
  if (ReadLE32s(Found) != Number) return std::nullopt;
  // Strictly smaller before and larger after: in a sorted index no other record holds
  // Number, so bisection would find this one too.
  if (Guess > First && ReadLE32s(Found - ArticleLocatorSize) >= Number) return std::nullopt;
  if (Guess < Last && ReadLE32s(Found + ArticleLocatorSize) <= Number) return std::nullopt;
  return ReadArticleLocator(Found);
}

std::optional<TArticleLocator> TArticleIndex20::Find(std::int32_t Number) {
  if (FArtInfo == nullptr) return std::nullopt;
  // The record count is the whole number of locators in ArtInfo, capped at the int32 maximum.
  const auto Count = static_cast<std::int32_t>(std::min<std::int64_t>(
      FArtInfo->GetSize() / ArticleLocatorSize, std::numeric_limits<std::int32_t>::max()));
  // Articles are numbered one after another in the publications we write: one read
  // finds most of them, where bisecting a cold index read a page of it per probe.
  if (auto Found = FindWhereNumbered(Number, Count)) return Found;
  // The count is set before each search because the index can grow through EndUpdate.
  FFinder.SetRecordCount(Count);
  std::int32_t Index = 0;
  if (!FFinder.Search(&Number, Index)) return std::nullopt;
  return ReadArticleLocator(FFinder.FoundRecord());
}

TArticleLocator TArticleIndex20::GetArticleInfo(std::int32_t Number) {
  const auto Found = Find(Number);
  if (!Found) RaiseNotFound(Number, "TArticleIndex20.CreateArtInfo");
  return *Found;
}

std::optional<TArticleLocator> TArticleIndex20::FindAdjacentInfo(std::int32_t Number,
                                                                 bool Forward) {
  // Tries up to six numbers in the chosen direction and stops at the edge of the int32 range;
  // after that it falls back to article 0, which may itself be absent.
  for (std::int32_t Step = 1; Step <= AdjacentReach; ++Step) {
    const std::int64_t Next = static_cast<std::int64_t>(Number) + (Forward ? Step : -Step);
    if (Next < std::numeric_limits<std::int32_t>::min() ||
        Next > std::numeric_limits<std::int32_t>::max())
      break;
    if (auto Found = Find(static_cast<std::int32_t>(Next))) return Found;
  }
  return Find(0);
}

AnsiString TArticleIndex20::ReadAnsiRecord(const TArticleLocator& Locator) {
  AnsiString Stored = TLocalArticleIndex::ReadAnsiRecord(Locator);
  // Stored records are expanded through the tag translator when there is one; AddArticle collapses
  // them the same way before writing.
  if (FTagTranslator == nullptr) return Stored;
  return FTagTranslator->Expand(Stored);
}

void TArticleIndex20::BeginUpdate(bool Rewrite) {
  if (FRecordFile == nullptr || FArtInfo == nullptr)
    Raise<EqlFileException>(ErrorCode::ArticleNotAdded, "TArticleIndex20.BeginUpdate",
                            "The article index has no streams to write to");
  // Calls can nest: only the outermost one begins the file update, and if that fails the level
  // goes back to 0 so a later BeginUpdate can start again.
  if (FUpdateLevel++ > 0) return;
  try {
    FRecordFile->BeginUpdate(Rewrite);
  } catch (...) {
    FUpdateLevel = 0;
    throw;
  }
  FPending.clear();
  // Rewrite empties the locator index and the caches that refer to it, so EndUpdate writes only
  // the new articles.
  if (Rewrite) {
    FFinder.ForgetCache();
    FFirstNumber.reset();
    FArtInfo->SetSize(0);
    FTotalBytes = 0;
  }
}

// The text goes through the import template and the tag translator first. It is then encoded as
// UTF-16LE from FormatVersion22 on (example: "Ab" gives the bytes 41 00 62 00), else as escaped
// ANSI. It is appended to the record file, and its locator waits in FPending until EndUpdate.
void TArticleIndex20::AddArticle(std::int32_t Number, const WideString& Text) {
  if (FUpdateLevel < 1)
    Raise<EqlFileException>(ErrorCode::ArticleNotAdded, "TArticleIndex20.AddArticle",
                            "BeginUpdate must be called before add article");
  const WideString Source = Imported(Text);
  const WideString Collapsed =
      FTagTranslator != nullptr ? FTagTranslator->Collapse(Source) : Source;
  std::string Bytes;
  if (FFormatVersion >= FormatVersion22) {
    Bytes.reserve(Collapsed.size() * 2);
    for (const char16_t Unit : Collapsed) {
      Bytes.push_back(static_cast<char>(Unit & 0xFF));
      Bytes.push_back(static_cast<char>(Unit >> 8));
    }
  } else {
    // 8-bit records are expanded when read: escaped, every byte reads back as itself.
    Bytes = EscapeHighBytes(WideToAnsi(Collapsed)).Bytes();
  }
  if (Bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    Raise<EqlFileException>(ErrorCode::ArticleNotAdded, "TArticleIndex20.AddArticle",
                            "Article # " + std::to_string(Number) + " is larger than 2 GB");
  const auto Count = static_cast<std::int32_t>(Bytes.size());
  const std::int32_t Offset = FRecordFile->Append(Bytes.data(), Count);
  FTotalBytes += Count;
  FPending.push_back({Number, Offset, Count, 0});
}

void TArticleIndex20::EndUpdate() {
  if (FUpdateLevel <= 0) return;
  // Only the outermost EndUpdate writes anything; an EndUpdate without a matching BeginUpdate does
  // nothing.
  if (--FUpdateLevel > 0) return;
  FRecordFile->EndUpdate();
  FArtInfo->SetPosition(0);
  const std::string Old = FArtInfo->ReadToEnd();
  std::vector<TArticleLocator> All;
  All.reserve(Old.size() / ArticleLocatorSize + FPending.size());
  // A partial record left at the end of the old index is dropped.
  for (std::size_t At = 0; At + ArticleLocatorSize <= Old.size(); At += ArticleLocatorSize)
    All.push_back(ReadArticleLocator(Old.data() + At));
  All.insert(All.end(), FPending.begin(), FPending.end());
  FPending.clear();
  // The stable sort keeps old locators before new ones that share an id, so Find may return either
  // of them.
  std::stable_sort(All.begin(), All.end(), [](const TArticleLocator& A, const TArticleLocator& B) {
    return A.ArticleID < B.ArticleID;
  });
  std::string Bytes;
  Bytes.reserve(All.size() * ArticleLocatorSize);
  for (const auto& Locator : All) AppendArticleLocator(Bytes, Locator);
  // Records have moved, so the bisection cache and the first number are dropped before the index
  // is rewritten.
  FFinder.ForgetCache();
  FFirstNumber.reset();
  FArtInfo->SetSize(0);
  FArtInfo->SetPosition(0);
  FArtInfo->WriteBuffer(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
}

// Empties the record file, the index and every cache, but leaves the update level as it is.
void TArticleIndex20::Clear() {
  if (FRecordFile != nullptr) FRecordFile->Clear();
  FPending.clear();
  FFinder.ForgetCache();
  FFirstNumber.reset();
  if (FArtInfo != nullptr) FArtInfo->SetSize(0);
  FTotalBytes = 0;
}

}  // namespace quillon
