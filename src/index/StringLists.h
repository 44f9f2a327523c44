#pragma once
// Small string lists with their own order: exact 8-bit order, case-sensitive locale
// order of wide strings, wildcard patterns, and a list of texts kept sorted by the
// number each carries.

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/Text.h"

namespace quillon {

// 8-bit strings in exact, case-sensitive byte order.
class TCaseSensitiveStrings {
 public:
  void Add(AnsiString Text) { FItems.push_back(std::move(Text)); }
  void Sort();
  // Binary search of a sorted list: true with the index of an equal entry, else false
  // with the insertion point.
  bool Find(const AnsiString& Text, std::int32_t& Index) const;
  const std::vector<AnsiString>& Items() const { return FItems; }

 private:
  std::vector<AnsiString> FItems;
};

// Wide strings ordered by the case-sensitive locale comparison (neutral English,
// accents and case counted). Sort uses the same order Find searches in, so that every
// entry of a sorted list is found.
class TCaseSensitiveWideStrings {
 public:
  void Add(WideString Text) { FItems.push_back(std::move(Text)); }
  void Sort();
  bool Find(std::u16string_view Text, std::int32_t& Index) const;
  const std::vector<WideString>& Items() const { return FItems; }

 private:
  std::vector<WideString> FItems;
};

// Wildcard patterns ("*" any run, "?" any one character).
class TWildCardStrings {
 public:
  TWildCardStrings() = default;
  // Entries from comma-separated text; empty entries are kept out.
  explicit TWildCardStrings(const AnsiString& CommaText);
  void Add(AnsiString Pattern) { FItems.push_back(std::move(Pattern)); }
  const std::vector<AnsiString>& Items() const { return FItems; }

 private:
  std::vector<AnsiString> FItems;
};

// Whether Pattern matches Text: without "*" or "?" the two must be equal; "*" alone
// matches anything; otherwise "*" matches any run (also empty) and "?" one character,
// left to right with back-tracking. IgnoreCase lower-cases both first (8-bit letters).
bool MatchesWildCard(const AnsiString& Pattern, const AnsiString& Text, bool IgnoreCase);
// Index of the first pattern of List that matches Text, -1 when none.
std::int32_t IndexOfMatch(const TWildCardStrings& List, const AnsiString& Text, bool IgnoreCase);

enum class TDuplicates { Ignore, Error, Accept };

// Texts each carrying a number (the object). While SortByObject is on (the default) the
// list is kept sorted by that number; while it is off it is an ordinary list.
class TObjectSortedStrings {
 public:
  struct TEntry {
    AnsiString Text;
    std::int32_t Object = 0;
  };

  bool SortByObject() const { return FSortByObject; }
  // Switching it on sorts the list.
  void SetSortByObject(bool Value);
  void SetDuplicates(TDuplicates Value) { FDuplicates = Value; }

  // Sorted: inserted at the place of Object (binary search). An equal number: Ignore
  // returns the index of the entry already there, Error raises EQuillonException 22000
  // ("String list does not allow duplicates"), Accept inserts before it. Unsorted: appended.
  std::int32_t AddObject(AnsiString Text, std::int32_t Object);
  // Sorted: a bare text goes to the top; unsorted: appended. Its number is 0.
  std::int32_t Add(AnsiString Text);
  // Index of an entry whose number is Object, -1 when none (binary search when sorted).
  std::int32_t IndexOfObject(std::int32_t Object) const;
  void Sort();
  void Clear() { FItems.clear(); }

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  const TEntry& operator[](std::int32_t Index) const {
    return FItems[static_cast<std::size_t>(Index)];
  }

 private:
  std::vector<TEntry> FItems;
  bool FSortByObject = true;
  TDuplicates FDuplicates = TDuplicates::Ignore;
};

}  // namespace quillon
