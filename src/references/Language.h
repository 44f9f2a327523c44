#pragma once
// The languages the engine knows, read once at start-up from the language configuration
// file ("LangConf.ini"): an 8-bit identifier (the value of a publication's Language
// header key), a display name, the name of the language's linguistic data, and the
// evidence that recognises the language: language codes, domain endings, frequent words
// that speak for it and elimination words that speak against it. Every list holds
// wildcard patterns ("*" any run, "?" one character) matched without regard to case.
//
// File layout: section [Languages] with one line per language, the identifier in
// hexadecimal as key and the display name as value; a key that is not hexadecimal, or
// whose low 8 bits are 255, is skipped. One section per key with "FrequentWords",
// "ElimWords", "code", "domain" (comma text) and "LinguistX". In the two word lists one
// item may start with "|": the items before it form the top tier, which weighs more.

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "index/StringLists.h"
#include "platform/Stream.h"
#include "platform/Text.h"

namespace quillon {

// The items of comma text: separated by commas or blanks (control characters count as
// blanks), an item holding either written in double quotes (a doubled quote inside
// stands for one). Consecutive commas give empty items.
std::vector<AnsiString> SplitCommaText(const AnsiString& Text);

class TLanguage {
 public:
  explicit TLanguage(std::uint8_t Id) : FId(Id) {}
  TLanguage(const TLanguage&) = delete;
  TLanguage& operator=(const TLanguage&) = delete;

  std::uint8_t Id() const { return FId; }
  const AnsiString& Name() const { return FName; }
  const AnsiString& LinguistXName() const { return FLinguistXName; }
  bool Loaded() const { return FLoaded; }
  const TWildCardStrings& FrequentWords() const { return FFrequentWords; }
  std::int32_t FrequentTop() const { return FFrequentTop; }
  const TWildCardStrings& ElimWords() const { return FElimWords; }
  std::int32_t ElimTop() const { return FElimTop; }
  const TWildCardStrings& Codes() const { return FCodes; }
  const TWildCardStrings& Domains() const { return FDomains; }

  // Fills the language from the values of its section (each may be empty) and marks it
  // loaded.
  void Fill(const AnsiString& Name, const AnsiString& FrequentWords, const AnsiString& ElimWords,
            const AnsiString& Codes, const AnsiString& Domains, const AnsiString& LinguistXName);

  bool MatchesCode(const AnsiString& Code) const;
  bool MatchesDomain(const AnsiString& Ending) const;
  // How much Words speak for the language, per word: a frequent word adds 200 in the
  // top tier and 100 below it (180 and 80 when the same pattern matched before in this
  // call); otherwise an elimination word takes 500 in the top tier and 250 below it.
  // The sum is divided by the number of words (truncated); 0 for no words. Safe to call
  // from several threads.
  std::int32_t Score(const std::vector<AnsiString>& Words) const;

 private:
  std::uint8_t FId;
  AnsiString FName;
  AnsiString FLinguistXName;
  bool FLoaded = false;
  TWildCardStrings FFrequentWords;
  std::int32_t FFrequentTop = 0;
  TWildCardStrings FElimWords;
  std::int32_t FElimTop = 0;
  TWildCardStrings FCodes;
  TWildCardStrings FDomains;
  // The "seen" marks are per call; the lock keeps the historical one-scorer-at-a-time
  // rule, which callers may rely on for the order of their results.
  mutable std::mutex FLock;
};

// Reads a tiered list: the items of Text's comma text (a "," is put before the first
// "|" when it stands after the first character and does not follow a ","), and the index
// of the first item that began with "|" (that bar removed), 0 when there is none.
std::pair<TWildCardStrings, std::int32_t> ReadTieredList(const AnsiString& Text);

class TLanguageCollection {
 public:
  TLanguageCollection() = default;
  TLanguageCollection(const TLanguageCollection&) = delete;
  TLanguageCollection& operator=(const TLanguageCollection&) = delete;

  // Adds the languages of the configuration read from Stream (the program's code
  // page), in file order, and returns how many were added. A repeated identifier gives
  // two languages. Raises EqlFileException 22003 when the text is larger than
  // MaxTextSize; errors of the stream propagate.
  std::int32_t LoadFromStream(TStream& Stream);
  // The same from text already read.
  std::int32_t LoadFromText(std::string_view Text);

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  const TLanguage& operator[](std::int32_t Index) const {
    return *FItems[static_cast<std::size_t>(Index)];
  }
  // The first language with that identifier, nullptr when none.
  const TLanguage* FindById(std::uint8_t Id) const;

 private:
  std::vector<std::unique_ptr<TLanguage>> FItems;
};

// Loads the language configuration file at Path. Raises EqlFileException 22105
// (argument the file's name, severity 2, place "CreateLanguageCollection", message
// "The language configuration file is missing.\r\nThis is needed to start Quillon")
// when it does not exist; errors reading it propagate (EFileError, 22003 when too large).
std::unique_ptr<TLanguageCollection> LoadLanguageFile(const std::string& Path);

}  // namespace quillon
