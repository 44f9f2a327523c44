/*
 * Holds the history as a vector of owned items plus the index of the current one, where -1 means
 * none. TqlHistory adds the cleared state, which changes how Back, IsAtStart and the menu
 * numbering behave.
 */
#include "references/History.h"

#include <algorithm>

namespace quillon {

void TVexHistory::Add(std::unique_ptr<TVexHistoryItem> Item) {
  // Cutting to FCurrent + 1 drops every item ahead of the current one. From an empty history
  // (FCurrent -1) it leaves none.
  FItems.resize(static_cast<std::size_t>(FCurrent) + 1);
  // Uses >= rather than > so there is room for the item about to be appended.
  if (FMaxItems > 0) {
    while (Count() >= FMaxItems) DeleteOldest();
  }
  if (!FItems.empty() && FItems.back()->Equals(*Item)) FItems.pop_back();
  FItems.push_back(std::move(Item));
  FCurrent = Count() - 1;
}

void TVexHistory::DeleteOldest() {
  FItems.erase(FItems.begin());
  // The current entry keeps pointing at the same item; one that was the oldest one
  // itself moves on to the next.
  FCurrent = std::max(FCurrent - 1, FItems.empty() ? -1 : 0);
}

const TVexHistoryItem* TVexHistory::Current() const {
  if (FCurrent < 0 || FCurrent >= Count()) return nullptr;
  return FItems[static_cast<std::size_t>(FCurrent)].get();
}

void TVexHistory::GoTo(std::int32_t Index) {
  if (FItems.empty()) return;
  FCurrent = std::clamp(Index, 0, Count() - 1);
}

void TVexHistory::SetMaxItems(std::int32_t Value) {
  FMaxItems = Value;
  if (Value > 0) {
    while (Count() > Value) DeleteOldest();
  }
}

bool TqlHistoryItem::Equals(const TVexHistoryItem& Other) const {
  if (!TVexHistoryItem::Equals(Other)) return false;
  const auto* Lookup = dynamic_cast<const TqlHistoryItem*>(&Other);
  if (Lookup == nullptr) return true;
  return FStartPos == Lookup->FStartPos && FContext == Lookup->FContext &&
         FLanguageRef == Lookup->FLanguageRef;
}

void TqlHistory::AddLookup(WideString Text, WideString Context, std::int32_t LookupId,
                           std::int32_t StartPos, AnsiString LanguageRef) {
  Add(std::make_unique<TqlHistoryItem>(std::move(Text), std::move(Context), LookupId, StartPos,
                                       std::move(LanguageRef)));
  FCleared = false;
}

bool TqlHistory::IsAtStart() const {
  if (FCleared && Count() > 0) return false;
  return TVexHistory::IsAtStart();
}

void TqlHistory::Back() {
  if (FCleared) {
    FCleared = false;
    GoTo(CurrentIndex());
    return;
  }
  TVexHistory::Back();
}

std::int32_t TqlHistory::MenuEntry(std::int32_t K) const {
  // While cleared, Back re-shows the current entry, so that entry is item 1. With current 4 and K
  // 1, the result is entry 4 when cleared and 3 when not.
  const std::int32_t Entry = CurrentIndex() + (FCleared ? 1 : 0) - K;
  return Entry >= 0 && Entry < Count() ? Entry : -1;
}

}  // namespace quillon
