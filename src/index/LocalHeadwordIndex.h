#pragma once
// The search index of 2.0 publications over headword.dat (groups of headwords sharing a
// 4-character key) and headword.idx (key to group offset). A lookup derives the key from
// the search text, reads only the groups of that key and matches their headwords
// (THeadwordLookup). The whole index can be loaded for browsing and written back for
// user publications (TLoadedHeadwordIndex); this class joins the two over the streams,
// keeps the hits (TSearchIndex) and the load brackets. Layout, keys and the
// sub-generations: docs/formats/headword-index-20.md.
//
// Failures:
// - EqlHeadwordIndexException 22101 (argument "headword.idx", severity 1) when a group
//   offset lies outside headword.dat: place "TLocalHeadwordIndex.LoadData" or
//   "TLocalHeadwordIndex.Search" (also for Contains).
// - The filer form's errors (THeadwordIndex.Read, HeadwordIndex.h) propagate from
//   LoadData with its place added; while only the key hash is built they end the
//   reading and what was read stays in use.
// - Damaged groups: EqlFileException 22101 (HeadWord.h).
// - EqlHeadwordIndexException 22401 ("TLocalHeadwordIndex.AddHeadword") for a headword
//   added outside a load bracket, or with an empty text or a NUL in it.
// - EqlFileException 22107 ("TLocalHeadwordIndex.SaveData") when a stream takes fewer
//   bytes than written, or headword.dat would exceed 2 GB.
// Stream errors (EStreamError) propagate. Not thread-safe.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "index/HeadwordLookup.h"
#include "index/KeyDirectory.h"
#include "index/LoadedHeadwordIndex.h"
#include "index/SearchIndex.h"
#include "platform/Stream.h"

namespace quillon {

class TLocalHeadwordIndex final : public TSearchIndex {
 public:
  // Neither stream is owned; either may be null (then nothing is found and nothing is
  // written).
  TLocalHeadwordIndex(const TSearchIndexOwner& Owner, TStream* DataStream, TStream* IndexStream);
  ~TLocalHeadwordIndex() override;

  // A lookup reads the groups afresh from the streams; the loaded index plays no part.
  std::int32_t Search(TSearchItem& Item) override;
  bool Contains(TSearchItem& Item) override;
  // The loaded index: its headwords group after group, in loaded order.
  std::unique_ptr<TBaseHeadword> GetHeadword(std::int32_t Index) override;
  std::int32_t GetHeadwordCount() override;
  // Record form: bisects headword.idx (the loaded groups follow its records one to one);
  // filer form: the loaded keys.
  bool Locate(const WideString& Text, std::int32_t& Index) override;
  // Loads the index for the call (a load bracket of its own, nested in any open one).
  std::int32_t GetHeadwords(std::vector<TSearchHit>& Target, std::int32_t Start,
                            std::int32_t Count) override;
  AnsiString GetArticleHeadword(std::int32_t ArticleNumber) override;
  // A load bracket that never writes back.
  void BeginListing() override { BeginLoad(false); }
  void EndListing() override { EndLoad(); }

  // Load brackets nest; the outermost BeginLoad loads the index (LoadData), the
  // outermost EndLoad writes it back when it was modified (SaveData) and drops it.
  void BeginLoad(bool Rewrite);
  void EndLoad();
  std::int32_t LoadCount() const { return FLoadCount; }
  // How often the groups have been read from the streams since construction.
  std::int32_t LoadsDone() const { return FLoadsDone; }
  // Loads every group. Rewrite starts an empty index instead (marked modified); the
  // streams keep the old index until SaveData replaces it.
  void LoadData(bool Rewrite);
  // When modified: builds the new headword.dat and headword.idx completely in memory
  // (TLoadedHeadwordIndex::Write), then replaces both streams' contents. Then, in every
  // case, the loaded index is dropped.
  void SaveData();
  bool Modified() const { return FModified; }
  void SetModified(bool Value) { FModified = Value; }
  // Called with 100 when saving has finished.
  void SetOnProgress(std::function<void(int)> OnProgress) { FOnProgress = std::move(OnProgress); }

  // Adds a headword to the loaded index and marks it modified.
  void AddHeadword(const WideString& Text, std::int32_t ArticleNumber, std::uint16_t Categories);

  // The key directory the lookups ask first (THeadwordLookup::SetKeyDirectory). A
  // headword added, or an index rewritten, removes it.
  void SetKeyDirectory(std::unique_ptr<TKeyDirectory> Directory) {
    FLookup.SetKeyDirectory(std::move(Directory));
  }
  bool HasKeyDirectory() const { return FLookup.HasKeyDirectory(); }
  // The lookup side's own questions (HeadwordLookup.h).
  void LoadKeyHash() { FLookup.LoadKeyHash(); }
  static constexpr int ScansBeforeHash = THeadwordLookup::ScansBeforeHash;
  bool KeyHashLoaded() const { return FLookup.KeyHashLoaded(); }
  std::int32_t FindGroupOffset(const WideString& WideKey) {
    return FLookup.FindGroupOffset(WideKey);
  }
  std::pair<AnsiString, std::int32_t> FindGroupRecord(const AnsiString& Key8) {
    return FLookup.FindGroupRecord(Key8);
  }

  // The loaded keys in loaded order.
  std::vector<WideString> LoadedKeys() const { return FLoaded.Keys(); }

 private:
  bool IsFilerForm() const { return Owner().GetFormatVersion() >= FormatVersion22; }

  TStream* FDataStream;
  TStream* FIndexStream;
  THeadwordLookup FLookup;
  TLoadedHeadwordIndex FLoaded;
  std::int32_t FLoadCount = 0;
  std::int32_t FLoadsDone = 0;
  bool FModified = false;
  std::function<void(int)> FOnProgress;
};

}  // namespace quillon
