#pragma once
// Locale comparison of text, as Windows' CompareString does it for a language
// identifier with the ignore-case and ignore-width flags: an ICU collator at secondary
// strength (case and width ignored, accents counted), with spaces and punctuation
// counted as characters, and the sharp s equal to "ss" as Windows has it (ICU counts it
// as an accented "ss"). Collators are made once per language and shared; every
// operation may be called from any thread.
//
// Language identifiers (LANGID numbers) map to ICU locales through one table in
// Collation.cpp; an identifier the table lacks falls back to its primary language
// (the low 10 bits), then to the root collation.

#include <array>
#include <bitset>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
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

  class TPrimaryHasher;
  // Hashes the primary weights of 8-bit text (its characters without accents, case or
  // width): texts that compare equal always share the hash, texts that differ seldom do.
  // In a single-byte code page it is made from a table of each byte's weights, built on
  // first use for the code page; only a text that holds one of the collation's
  // contractions (Spanish "ch", Danish "aa") or a sharp s asks the collator. The hasher
  // serves the code page current when it was made.
  TPrimaryHasher PrimaryHasherAnsi() const;

  const std::string& Locale() const { return FLocale; }

 private:
  // What the hasher reads for each byte: the code of its one primary weight in the low
  // half, flags in the high half that send a text holding it the slower way, through
  // the rest of the table (TByteWeights, in the source).
  struct TByteTable {
    static constexpr std::uint64_t Ignorable = 1ULL << 32;  // no weight: controls, soft hyphen
    static constexpr std::uint64_t Many = 1ULL << 33;       // an expansion ("\u2122" is "TM")
    static constexpr std::uint64_t Collator = 1ULL << 34;   // always through the collator
    static constexpr std::uint64_t Contracts = 1ULL << 35;  // a contraction starts with it
    static constexpr std::uint64_t Follows = 1ULL << 36;    // second in a contraction
    static constexpr std::uint64_t Flags = ~0ULL << 32;
    std::array<std::uint64_t, 256> Entry{};
    // The bytes that follow a contraction's first byte in any contraction.
    std::array<std::bitset<256>, 256> SecondBytes;
  };
  struct TByteWeights;

  explicit TCollation(std::string Locale);
  std::unique_ptr<const TByteWeights> MakeByteWeights() const;
  const TByteWeights* ByteWeights() const;
  std::uint64_t PrimaryHashThroughCollator(std::string_view Text) const;
  std::uint64_t PrimaryHashAnsi(const TByteTable& Table, std::string_view Text) const;
  // Every bit of the state counts for the bucket a caller takes from the top.
  static std::uint64_t FinishPrimaryHash(std::uint64_t State) {
    State ^= State >> 33;
    State *= 0xFF51AFD7ED558CCDULL;
    State ^= State >> 33;
    State *= 0xC4CEB9FE1A85EC53ULL;
    State ^= State >> 33;
    return State;
  }

  std::string FLocale;
  UCollator* FCollator = nullptr;
  // The byte tables by code page, made on first use.
  mutable std::mutex FWeightsLock;
  mutable std::map<std::string, std::unique_ptr<const TByteWeights>> FWeights;
};

class TCollation::TPrimaryHasher {
 public:
  // Hashes byte after byte through the table; a byte with a flag that applies sends the
  // whole text the slower way. Inline: a table of every headword hashes them all at once.
  std::uint64_t operator()(std::string_view Text) const {
    if (FTable == nullptr) return FCollation->PrimaryHashThroughCollator(Text);
    std::uint64_t State = InitialState;
    std::uint64_t Seen = 0;
    for (const char Char : Text) {
      const std::uint64_t Entry = FTable->Entry[static_cast<unsigned char>(Char)];
      Seen |= Entry;
      State = AddCode(State, static_cast<std::uint32_t>(Entry));
    }
    // With no flag the state is right; with one it is not used.
    if ((Seen & TByteTable::Flags) != 0 && NeedsMore(Seen, Text)) [[unlikely]]
      return FCollation->PrimaryHashAnsi(*FTable, Text);
    return FinishPrimaryHash(State);
  }

 private:
  friend class TCollation;
  static constexpr std::uint64_t InitialState = 5381;
  static std::uint64_t AddCode(std::uint64_t State, std::uint32_t Code) {
    return State * 33 + Code;
  }
  // Whether a byte's flags apply: one without weight, an expansion, a byte for the
  // collator, or one that starts a contraction with the byte after it. A text whose
  // flags do not apply hashes as its codes say.
  bool NeedsMore(std::uint64_t Seen, std::string_view Text) const {
    if ((Seen & (TByteTable::Ignorable | TByteTable::Many | TByteTable::Collator)) != 0)
      return true;
    constexpr std::uint64_t Pair = TByteTable::Contracts | TByteTable::Follows;
    if ((Seen & Pair) != Pair) return false;
    for (std::size_t I = 0; I + 1 < Text.size(); ++I) {
      const auto Byte = static_cast<unsigned char>(Text[I]);
      if ((FTable->Entry[Byte] & TByteTable::Contracts) != 0 &&
          FTable->SecondBytes[Byte].test(static_cast<unsigned char>(Text[I + 1])))
        return true;
    }
    return false;
  }
  TPrimaryHasher(const TCollation& Collation, const TByteTable* Table)
      : FCollation(&Collation), FTable(Table) {}

  const TCollation* FCollation;
  const TByteTable* FTable;  // null: a code page of more than one byte per character
};

}  // namespace quillon
