#pragma once
// Locale comparison of text, as Windows' CompareString does it for a language
// identifier with the ignore-case and ignore-width flags: an ICU collator at secondary
// strength (case and width ignored, accents counted), with spaces and punctuation
// counted as characters, and the sharp s equal to "ss" as Windows has it (ICU counts it
// as an accented "ss"). Collators are made once per language and shared.
//
// Language identifiers (LANGID numbers) map to ICU locales through one table in
// Collation.cpp; an identifier the table lacks falls back to its primary language
// (the low 10 bits), then to the root collation.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/Text.h"

struct UCollator;

namespace quillon {

// Neutral English (the primary language identifier of English), used where the
// program compares keys without a publication's own language.
inline constexpr std::uint32_t NeutralEnglishLanguageId = 9;

class TCollation {
 public:
  // The shared collation of LanguageId; made on first use and kept for the life of the
  // process. Thread-safe.
  static const TCollation& ForLanguage(std::uint32_t LanguageId);

  // The ICU locale the language identifier maps to ("" for the root collation).
  static std::string LocaleOf(std::uint32_t LanguageId);

  TCollation(const TCollation&) = delete;
  TCollation& operator=(const TCollation&) = delete;
  ~TCollation();

  // -1, 0 or +1.
  int Compare(std::u16string_view A, std::u16string_view B) const;
  // 8-bit text in the program's code page, compared as the characters it stands for.
  int CompareAnsi(const AnsiString& A, const AnsiString& B) const;

  // A byte string whose ordinal order is this collation's order: where one text is
  // compared many times (sorting, a map of keys), compare sort keys instead.
  std::string SortKey(std::u16string_view Text) const;
  std::string SortKeyAnsi(const AnsiString& Text) const;

  const std::string& Locale() const { return FLocale; }

 private:
  explicit TCollation(std::string Locale);

  std::string FLocale;
  UCollator* FCollator = nullptr;
};

}  // namespace quillon
