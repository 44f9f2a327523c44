#pragma once
// The editable side of the 2.0 headword index: every group of headword.dat loaded into
// memory (for browsing and for user publications), headwords added, and the whole index
// written back as new headword.dat and headword.idx bytes, each headword whole under the
// key every reader path reaches (the filer form with UTF-16 text from 2.2 on, the record
// form with code-page text below). It never touches a stream: TLocalHeadwordIndex reads
// and replaces them. Layout and keys: docs/formats/headword-index-20.md.
//
// Failures:
// - Load: EqlHeadwordIndexException 22101 (place "TLocalHeadwordIndex.LoadData", argument
//   "headword.idx", severity 1) for a group offset outside headword.dat; the filer
//   form's errors (THeadwordIndex.Read, HeadwordIndex.h) and damaged groups
//   (EqlFileException 22101, HeadWord.h) propagate. After a failure nothing is loaded.
// - Write: EqlFileException 22107 ("TLocalHeadwordIndex.SaveData", argument
//   "headword.dat") when headword.dat would exceed 2 GB.
// Not thread-safe.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "index/BaseHeadword.h"
#include "index/HeadWord.h"
#include "index/SearchIndex.h"

namespace quillon {

class TLoadedHeadwordIndex {
 public:
  // Owner says the FormatVersion; not owned, it must outlive the index.
  explicit TLoadedHeadwordIndex(const TSearchIndexOwner& Owner) : FOwner(Owner) {}

  // Nothing loaded.
  void Clear();
  // Loads every group that IndexBytes (headword.idx, in the form of the owner's
  // FormatVersion) lists from DataBytes (headword.dat), in the order listed. An empty
  // filer-form index is a publication without headwords yet.
  void Load(std::string_view IndexBytes, std::string_view DataBytes);
  // Adds a headword to the group of the key it is written under. Text must not be empty
  // (the caller checks).
  void Add(const WideString& Text, std::int32_t ArticleNumber, std::uint16_t Categories);

  struct TWritten {
    std::string Data;   // headword.dat
    std::string Index;  // headword.idx
  };
  // Every headword regrouped under the key its readers reach, whatever group it was
  // loaded in; the groups, sorted by key, with their headwords whole. The loaded
  // headwords move into the result: Clear follows.
  TWritten Write();

  // The loaded headwords, group after group in loaded order.
  std::int32_t Count();
  // Headword Index of the list; nullptr beyond it.
  std::unique_ptr<TBaseHeadword> Headword(std::int32_t Index);
  // Adds headwords Start .. Start+Count-1 of the list with their article numbers to
  // Target; returns how many.
  std::int32_t List(std::vector<TSearchHit>& Target, std::int32_t Start, std::int32_t Count);
  // The first loaded headword leading to ArticleNumber, in the code page; empty when none.
  AnsiString HeadwordOfArticle(std::int32_t ArticleNumber) const;
  // Where loaded group Group starts in the list (the count for a Group past the last).
  std::int32_t StartOfGroup(std::size_t Group);
  // Filer form: whether the key Text is written under is loaded. Index: where its group
  // starts in the list, or where it would (the loaded keys are in collation order, as our
  // writer stores them).
  bool LocateKey(const WideString& Text, std::int32_t& Index);
  // The loaded keys in loaded order.
  std::vector<WideString> Keys() const;

 private:
  struct TGroup {
    WideString Key;
    THeadwordCollection Headwords;
  };

  bool IsFilerForm() const { return FOwner.GetFormatVersion() >= FormatVersion22; }
  std::size_t GroupOfKey(const WideString& Key);
  void UpdateCounts();

  const TSearchIndexOwner& FOwner;
  std::vector<TGroup> FGroups;
  std::unordered_map<WideString, std::size_t> FGroupOfKey;
  std::vector<std::int32_t> FStartOfGroup;  // headwords before each group, then the count
  bool FCountsValid = false;
};

}  // namespace quillon
