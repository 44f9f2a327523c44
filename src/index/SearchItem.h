#pragma once
// What a lookup looks for in one publication: the word, how to compare it, and which
// grammatical categories it must carry.

#include <cstdint>

#include "platform/Text.h"

namespace quillon {

class TSearchItem {
 public:
  // Comparison modes (Mode and 3).
  static constexpr std::uint16_t ModeIgnoreCase = 0;   // case ignored (accents folded in 2.0)
  static constexpr std::uint16_t ModeFoldedExact = 1;  // accents folded, case kept
  static constexpr std::uint16_t ModeExact = 2;        // 2 and 3: code unit by code unit
  // Mode bit 3: the headword must carry every wanted category.
  static constexpr std::uint16_t AllCategoriesRequired = 8;
  // Bits of Categories (and of a headword's flags) that name categories.
  static constexpr std::uint16_t CategoryMask = 0xFFF0;

  TSearchItem() = default;
  explicit TSearchItem(WideString Text, std::uint16_t Mode = ModeIgnoreCase,
                       std::uint16_t Categories = 0)
      : FText(std::move(Text)), FMode(Mode), FCategories(Categories) {}
  virtual ~TSearchItem() = default;
  TSearchItem(const TSearchItem&) = default;
  TSearchItem& operator=(const TSearchItem&) = default;

  const WideString& Text() const { return FText; }
  virtual void SetText(WideString Value) { FText = std::move(Value); }
  std::uint16_t Mode() const { return FMode; }
  void SetMode(std::uint16_t Value) { FMode = Value; }
  std::uint16_t Categories() const { return FCategories; }
  void SetCategories(std::uint16_t Value) { FCategories = Value; }

  std::uint16_t CompareMode() const { return FMode & 3U; }
  bool AllRequired() const { return (FMode & AllCategoriesRequired) != 0; }

 private:
  WideString FText;
  std::uint16_t FMode = ModeIgnoreCase;
  std::uint16_t FCategories = 0;
};

// The search item of 2.0 publications: caches the 4-character key of its group.
class TSearchItem20 final : public TSearchItem {
 public:
  static constexpr std::size_t KeyLength = 4;

  using TSearchItem::TSearchItem;

  // Changing the text drops the cached key.
  void SetText(WideString Value) override;

  const WideString& Key() const { return FKey; }
  void SetKey(WideString Value) { FKey = std::move(Value); }

  // Key when set, else the first 4 code units of Text as typed (then cached in Key).
  const WideString& WideKey();
  // The 8-bit key of record-form indexes: Key's 8-bit form repaired (RepairUtf8Latin)
  // when Key is set; else Text in the code page, repaired, lower-cased (LowerLatin1),
  // folded (FoldAllAccents) and cut to 4 characters, cached in Key.
  AnsiString AnsiKey();

 private:
  WideString FKey;
};

// The 4-character key under which a 2.2 index stores a headword: its first 4 code units
// folded (FoldAccentsW) and lower-cased, which is the key both the typed lookup of the
// headword (through its folded fallback) and a lookup of its folded text reach.
WideString StoredWideKey(std::u16string_view Text);
// The key under which a record-form index stores a headword: what AnsiKey gives for it,
// with ASCII letters lower-cased.
AnsiString StoredAnsiKey(std::u16string_view Text);

}  // namespace quillon
