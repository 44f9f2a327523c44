#pragma once
// A language filter for one lookup: the languages chosen from the language collection
// by language codes, by scoring a text sample, by a URL's domain ending, or by a list
// of identifiers. It holds the collection's languages without owning them.

#include <cstdint>
#include <vector>

#include "platform/Text.h"
#include "references/Language.h"

namespace quillon {

class TLanguageRef {
 public:
  // Languages is not owned and must outlive the filter. LanguageLimit: the score a
  // language must reach to be chosen from a text sample (the LanguageLimit setting).
  explicit TLanguageRef(const TLanguageCollection& Languages, std::int32_t LanguageLimit = 12)
      : FLanguages(Languages), FLanguageLimit(LanguageLimit) {}

  // Chooses languages, in this order: every language one of whose code patterns
  // matches an item of Codes (comma list); every language whose score on the words of
  // Text reaches the limit; when none was chosen yet, the first language whose domain
  // patterns match the ending of URL's host ("uk" of "http://www.x.co.uk/a").
  // Returns the number of languages chosen (a language may be chosen twice).
  std::int32_t Detect(const WideString& Text, const AnsiString& URL, const AnsiString& Codes);
  // Adds the language of each decimal identifier of List (comma-separated; each
  // truncated to 8 bits; 0, non-numbers and unknown identifiers skipped). Returns how
  // many were added.
  std::int32_t AddIds(const AnsiString& List);
  // Adds one language (a caller that chose it itself).
  void Add(const TLanguage& Language) { FChosen.push_back(&Language); }
  // The identifiers in decimal, joined by "," in the order chosen.
  AnsiString IdList() const;
  bool Contains(std::uint8_t Id) const;

  std::int32_t Count() const { return static_cast<std::int32_t>(FChosen.size()); }
  const TLanguage& operator[](std::int32_t Index) const {
    return *FChosen[static_cast<std::size_t>(Index)];
  }
  const AnsiString& URL() const { return FURL; }
  const AnsiString& Codes() const { return FCodes; }

 private:
  const TLanguageCollection& FLanguages;
  std::int32_t FLanguageLimit;
  std::vector<const TLanguage*> FChosen;
  AnsiString FURL;
  AnsiString FCodes;
};

// The words of Text as language scoring takes them: split at word separators, each
// trimmed of trim separators, empty ones left out; in the code page.
std::vector<AnsiString> SampleWords(const WideString& Text);
// The ending of URL's host: the text after the last "." before the first "/" or "?"
// that follows a "."; empty when there is no ".".
AnsiString DomainEnding(const AnsiString& URL);

}  // namespace quillon
