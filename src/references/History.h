#pragma once
// The lookup history: a bounded list of lookups with a current position, like a
// browser's. A new entry after going back drops the entries ahead of the current one;
// the same lookup twice in a row is kept once. It lives in memory only.
//
// TVexHistory knows nothing of lookups; TqlHistory adds the "cleared" state (the
// results were cleared after the current entry was shown, so Back shows that entry
// again) and the replay flag the reference collection sets while it repeats an entry.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Text.h"

namespace quillon {

class TVexHistoryItem {
 public:
  explicit TVexHistoryItem(WideString Text) : FText(std::move(Text)) {}
  virtual ~TVexHistoryItem() = default;
  TVexHistoryItem(const TVexHistoryItem&) = default;
  TVexHistoryItem& operator=(const TVexHistoryItem&) = default;

  const WideString& Text() const { return FText; }
  // Same text (case counts); a descendant may ask for more.
  virtual bool Equals(const TVexHistoryItem& Other) const { return FText == Other.FText; }

 private:
  WideString FText;
};

class TVexHistory {
 public:
  explicit TVexHistory(std::int32_t MaxItems = 0) : FMaxItems(MaxItems) {}
  virtual ~TVexHistory() = default;
  TVexHistory(const TVexHistory&) = delete;
  TVexHistory& operator=(const TVexHistory&) = delete;

  // Drops the items after the current one, then the oldest while the bound is reached,
  // then the last one when it Equals Item; appends Item and makes it current.
  void Add(std::unique_ptr<TVexHistoryItem> Item);

  std::int32_t Count() const { return static_cast<std::int32_t>(FItems.size()); }
  const TVexHistoryItem& Items(std::int32_t Index) const {
    return *FItems[static_cast<std::size_t>(Index)];
  }
  // The current item; nullptr when the history is empty.
  const TVexHistoryItem* Current() const;
  std::int32_t CurrentIndex() const { return FCurrent; }

  // Makes Index current, clamped to the items (nothing changes in an empty history).
  void GoTo(std::int32_t Index);
  virtual bool IsAtStart() const { return FCurrent < 1; }
  bool IsAtEnd() const { return FCurrent >= Count() - 1; }
  virtual void Back() { GoTo(FCurrent - 1); }
  void Forward() { GoTo(FCurrent + 1); }

  std::int32_t MaxItems() const { return FMaxItems; }
  // 0 or less: unbounded. A positive bound below Count drops the oldest items.
  void SetMaxItems(std::int32_t Value);

 private:
  void DeleteOldest();

  std::vector<std::unique_ptr<TVexHistoryItem>> FItems;
  std::int32_t FCurrent = -1;
  std::int32_t FMaxItems;
};

// One lookup: the word (Text), where it stood in its context, the language filter as
// an identifier list (empty when none) and the lookup number it came after (0 when the
// lookup had a filter).
class TqlHistoryItem final : public TVexHistoryItem {
 public:
  TqlHistoryItem(WideString Text, WideString Context, std::int32_t LookupId, std::int32_t StartPos,
                 AnsiString LanguageRef)
      : TVexHistoryItem(std::move(Text)),
        FStartPos(StartPos),
        FContext(std::move(Context)),
        FLanguageRef(std::move(LanguageRef)),
        FLookupId(LookupId) {}

  std::int32_t StartPos() const { return FStartPos; }
  const WideString& Context() const { return FContext; }
  const AnsiString& LanguageRef() const { return FLanguageRef; }
  std::int32_t LookupId() const { return FLookupId; }

  // Also the same position, context and filter when Other is a lookup too.
  bool Equals(const TVexHistoryItem& Other) const override;

 private:
  std::int32_t FStartPos;
  WideString FContext;
  AnsiString FLanguageRef;
  std::int32_t FLookupId;
};

class TqlHistory final : public TVexHistory {
 public:
  explicit TqlHistory(std::int32_t MaxItems = 50) : TVexHistory(MaxItems) {}

  void AddLookup(WideString Text, WideString Context, std::int32_t LookupId, std::int32_t StartPos,
                 AnsiString LanguageRef);
  const TqlHistoryItem* CurrentLookup() const {
    return static_cast<const TqlHistoryItem*>(Current());
  }

  // False after the results were cleared while there is an entry to show again.
  bool IsAtStart() const override;
  // After the results were cleared: shows the current entry again (and ends the
  // cleared state); otherwise goes to the previous one.
  void Back() override;

  bool Cleared() const { return FCleared; }
  void SetCleared(bool Value) { FCleared = Value; }
  bool Replaying() const { return FReplaying; }
  void SetReplaying(bool Value) { FReplaying = Value; }
  // The entry item K (1 to 5) of a History menu shows: the one Back shows is item 1.
  // -1 when there is none.
  std::int32_t MenuEntry(std::int32_t K) const;

 private:
  bool FReplaying = false;
  bool FCleared = true;
};

}  // namespace quillon
