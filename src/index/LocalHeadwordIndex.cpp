/*
 * Joins the search-index interface to the headword.dat and headword.idx streams. Lookups (Search,
 * Contains and record-form Locate) go through FLookup against the streams, while editing and
 * browsing go through FLoaded, the in-memory copy. BeginLoad and EndLoad nest by a counter: the
 * first BeginLoad loads the streams, or with Rewrite starts empty, and the last EndLoad writes
 * them back when something changed and then empties FLoaded. Any change drops the key directory,
 * and after a save FLookup forgets what it read from the old streams.
 */
#include "index/LocalHeadwordIndex.h"

#include <optional>

#include "platform/Exceptions.h"

namespace quillon {
namespace {

std::string ReadAll(TStream& Stream) {
  // Reads from the start, whatever the stream's current position.
  Stream.SetPosition(0);
  return Stream.ReadToEnd();
}

void ReplaceContents(TStream& Stream, const std::string& Bytes) {
  // Truncating first means no bytes of longer old contents remain after the new ones.
  Stream.SetSize(0);
  Stream.SetPosition(0);
  const std::int32_t Written = Stream.Write(Bytes.data(), static_cast<std::int32_t>(Bytes.size()));
  if (Written != static_cast<std::int32_t>(Bytes.size()))
    Raise<EqlFileException>(HeadwordSaveFailed, "TLocalHeadwordIndex.SaveData",
                            "Saving headwords failed.", "headword.dat", 1);
}

// The item as a 2.0 search item, copied when the caller made a plain one.
class TItem20 {
 public:
  // A TSearchItem20 from the caller is used as is. A plain item is copied into FCopy with only its
  // text, mode and categories.
  explicit TItem20(TSearchItem& Item) : FItem(dynamic_cast<TSearchItem20*>(&Item)) {
    if (FItem == nullptr) {
      FCopy.emplace(Item.Text(), Item.Mode(), Item.Categories());
      FItem = &*FCopy;
    }
  }
  TSearchItem20& operator*() { return *FItem; }

 private:
  TSearchItem20* FItem;
  std::optional<TSearchItem20> FCopy;
};

}  // namespace

TLocalHeadwordIndex::TLocalHeadwordIndex(const TSearchIndexOwner& Owner, TStream* DataStream,
                                         TStream* IndexStream)
    : TSearchIndex(Owner),
      FDataStream(DataStream),
      FIndexStream(IndexStream),
      FLookup(Owner, DataStream, IndexStream),
      FLoaded(Owner) {}

TLocalHeadwordIndex::~TLocalHeadwordIndex() = default;

std::int32_t TLocalHeadwordIndex::Search(TSearchItem& Item) {
  TItem20 Item20(Item);
  StartSearch(Item.Text());
  // false asks for a full match with hits collected; Contains passes true and no hit list, and
  // only checks for a count above zero.
  return FinishSearch(FLookup.Match(*Item20, false, &MutableHits()));
}

bool TLocalHeadwordIndex::Contains(TSearchItem& Item) {
  TItem20 Item20(Item);
  return FLookup.Match(*Item20, true, nullptr) > 0;
}

void TLocalHeadwordIndex::BeginLoad(bool Rewrite) {
  // Only the outermost BeginLoad loads. On failure the counter goes back to 0, so the next
  // BeginLoad tries again.
  if (FLoadCount++ == 0) {
    try {
      LoadData(Rewrite);
    } catch (...) {
      FLoadCount = 0;
      throw;
    }
  }
}

void TLocalHeadwordIndex::EndLoad() {
  if (FLoadCount > 0) --FLoadCount;
  // SaveData runs once the counter reaches zero, including on an unmatched EndLoad.
  if (FLoadCount <= 0) SaveData();
}

void TLocalHeadwordIndex::LoadData(bool Rewrite) {
  FLoaded.Clear();
  // Rewrite starts from nothing and marks the index modified, so the save writes an empty index
  // even when no headword is added.
  if (Rewrite) {
    FLookup.DropKeyDirectory();
    FModified = true;
    return;
  }
  if (FIndexStream == nullptr || FDataStream == nullptr) return;
  ++FLoadsDone;
  try {
    FLoaded.Load(ReadAll(*FIndexStream), ReadAll(*FDataStream));
  } catch (EQuillonException& Error) {
    // Load's own offset error already names this place, so it is not added twice.
    if (Error.Places().empty() || Error.Places().back() != "TLocalHeadwordIndex.LoadData")
      Error.AddPlace("TLocalHeadwordIndex.LoadData");
    throw;
  }
}

void TLocalHeadwordIndex::SaveData() {
  if (FModified && FDataStream != nullptr && FIndexStream != nullptr) {
    // The key directory describes the old streams, so it is dropped before they change.
    FLookup.DropKeyDirectory();
    const auto Written = FLoaded.Write();
    // Both streams are replaced only now that everything is built.
    ReplaceContents(*FDataStream, Written.Data);
    ReplaceContents(*FIndexStream, Written.Index);
    FLookup.ForgetStreams();
    if (FOnProgress) FOnProgress(100);
  }
  // FLoaded is emptied even without a save, so loaded headwords exist only inside a load.
  FLoaded.Clear();
  FModified = false;
}

void TLocalHeadwordIndex::AddHeadword(const WideString& Text, std::int32_t ArticleNumber,
                                      std::uint16_t Categories) {
  if (FLoadCount <= 0 || Text.empty() || Text.find(u'\0') != WideString::npos)
    Raise<EqlHeadwordIndexException>(ErrorCode::HeadwordNotAdded, "TLocalHeadwordIndex.AddHeadword",
                                     FLoadCount <= 0
                                         ? "BeginLoad must be called before a headword is added"
                                         : "A headword must not be empty or hold a NUL character");
  FLoaded.Add(Text, ArticleNumber, Categories);
  FLookup.DropKeyDirectory();
  FModified = true;
}

std::int32_t TLocalHeadwordIndex::GetHeadwordCount() { return FLoaded.Count(); }

std::unique_ptr<TBaseHeadword> TLocalHeadwordIndex::GetHeadword(std::int32_t Index) {
  return FLoaded.Headword(Index);
}

std::int32_t TLocalHeadwordIndex::GetHeadwords(std::vector<TSearchHit>& Target, std::int32_t Start,
                                               std::int32_t Count) {
  BeginLoad(false);
  std::int32_t Added = 0;
  try {
    Added = FLoaded.List(Target, Start, Count);
  } catch (...) {
    EndLoad();
    throw;
  }
  EndLoad();
  return Added;
}

AnsiString TLocalHeadwordIndex::GetArticleHeadword(std::int32_t ArticleNumber) {
  return FLoaded.HeadwordOfArticle(ArticleNumber);
}

bool TLocalHeadwordIndex::Locate(const WideString& Text, std::int32_t& Index) {
  Index = 0;
  // Filer form finds keys in the loaded groups themselves.
  if (IsFilerForm()) return FLoaded.LocateKey(Text, Index);
  std::int32_t Record = 0;
  const bool Found = FLookup.LocateRecord(Text, Record);
  // The record number found is used as a loaded group number, because Load keeps groups in record
  // order. StartOfGroup clamps a number past the last group to the total.
  Index = FLoaded.StartOfGroup(static_cast<std::size_t>(Record));
  return Found;
}

}  // namespace quillon
