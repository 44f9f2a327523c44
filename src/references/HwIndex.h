#pragma once
// The headword language index: one merged, sorted, lower-cased word list per language,
// built from the word lists ("<DictionaryID>.swx") beside the publications, kept as
// archives "<Caption>.swh" (WordArchive.h) in the index folder with "HwIndex.ini", an
// XML record of what each list holds: the merged DictionaryIDs, the headword count and
// the letter index (the position of each letter's first word).
//
// The folder belongs to one user (the cache folder): lists are replaced atomically, so a
// rebuild that stops half-way leaves the old list. Not thread-safe: one thread builds and
// reads at a time.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Text.h"
#include "storage/WordArchive.h"

namespace quillon {

// One publication as the index sees it.
struct THwSource {
  AnsiString DictionaryID;
  std::int32_t Language = 0;
  bool Active = true;
  std::string WordListPath;  // DataPath + "/" + DictionaryID + ".swx"
};

class TLangIndex {
 public:
  AnsiString Caption;
  std::int32_t Id = 0;
  std::vector<THwSource> LangReferences;
  bool Dirty = false;
  std::vector<AnsiString> ReferenceIDs;
  // Each letter (a UTF-16 code unit) with the position of its first word.
  std::vector<std::pair<char16_t, std::int32_t>> LetterIndex;
  std::int32_t HeadwordCount = 0;
};

class TReferenceCollection;

// The folder of the merged lists: "$QUILLON_CACHE_DIR/headwords" when that is set, else
// "$XDG_CACHE_HOME/quillon/headwords" (an absolute XDG_CACHE_HOME), else
// "$HOME/.cache/quillon/headwords"; empty when none of them is known.
std::string DefaultHeadwordFolder();
// Every reference of the collection in its order, its word list beside its publication.
std::vector<THwSource> HwSources(const TReferenceCollection& References);

class THwIndex {
 public:
  // Folder: where the merged lists and "HwIndex.ini" live (made when first written).
  THwIndex(std::string Folder, std::string Password);

  // Reads "HwIndex.ini". False when it is missing or its document element is not
  // HwIndex. Raises EqlFileException 22003 naming the file when it is no readable XML
  // (the caller reports it and rebuilds: NeedsUpdate then finds every list out of date).
  bool Load();
  // Registers every source whose word list exists under its language (made when new,
  // with Caption from CaptionOf) and says whether some language must be rebuilt: a new
  // language, or an active source not merged yet, or a merged one no longer active or
  // gone. Sources are taken in order; one DictionaryID is registered once.
  bool NeedsUpdate(const std::vector<THwSource>& Sources,
                   const std::function<AnsiString(std::int32_t)>& CaptionOf);
  // Rebuilds the dirty lists (every list with Force), calling Progress(done, total)
  // after each, then saves. A word list that cannot be read is reported through
  // OnError (its words are left out) and the rest goes on. Raises EqlFileException 22111
  // when a list or the record cannot be written.
  void Rebuild(bool Force, const std::function<void(int, int)>& Progress = {},
               const std::function<void(const std::exception&)>& OnError = {});
  // Writes "HwIndex.ini" (atomically) when there is at least one language.
  void Save() const;

  const std::vector<std::unique_ptr<TLangIndex>>& Languages() const { return FLanguages; }
  const AnsiString& LastLang() const { return FLastLang; }
  void SetLastLang(const AnsiString& Value) { FLastLang = Value; }
  // The language whose Caption is LastLang; nullptr when none (or LastLang is empty).
  TLangIndex* CurrentLanguage() const;
  TLangIndex* FindByLanguage(std::int32_t Id) const;
  // The merged list of Language: false (List empty) when it has none. Raises what
  // ReadWordArchive raises for a damaged list.
  bool LoadWords(const TLangIndex& Language, TWordList& List) const;
  std::string ListPath(const TLangIndex& Language) const;
  std::string RecordPath() const;

  // Merges Words, lower-cased, into the sorted Merged list, each word once.
  static void MergeWords(std::vector<WideString>& Merged, const std::vector<WideString>& Words);
  // The position of the first word of the sorted List not before Text (lower-cased).
  static std::size_t FirstNotBefore(const TWordList& List, const WideString& Text);

 private:
  void BuildLanguage(TLangIndex& Language,
                     const std::function<void(const std::exception&)>& OnError);

  std::string FFolder;
  std::string FPassword;
  AnsiString FLastLang;
  std::vector<std::unique_ptr<TLangIndex>> FLanguages;
};

}  // namespace quillon
