/*
 * Turns TLookupRequest values into collection calls and packs the outcome into shared
 * TLookupResults views. Lookup builds an optional language filter. It then either counts
 * dictionaries directly, or runs Search with FCurrent pointing at the new view. The collection's
 * search-complete event calls Complete, which wraps each result reference in a TResultDictionary
 * and passes the view to FOnComplete for callers the viewer shows. FCurrent is the state Lookup
 * and Complete share, so Complete fills a view only while a service-started Search is running. The
 * remaining methods pass through to the collection or build language-id lists with a TLanguageRef.
 */
#include "engine/LookupService.h"

#include <utility>

#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "references/History.h"
#include "references/LanguageRef.h"
#include "references/ReferenceCollection.h"
#include "references/ReferenceLocal.h"

namespace quillon {
namespace {

// Restores the history's replaying state, which keeps a lookup out of the history.
class THistoryGuard {
 public:
  // Replaying is switched on only when the request must stay out of the history. The destructor
  // restores the earlier value either way, also when Search throws.
  THistoryGuard(TqlHistory& History, bool AddToHistory)
      : FHistory(History), FWas(History.Replaying()) {
    if (!AddToHistory) FHistory.SetReplaying(true);
  }
  ~THistoryGuard() { FHistory.SetReplaying(FWas); }
  THistoryGuard(const THistoryGuard&) = delete;
  THistoryGuard& operator=(const THistoryGuard&) = delete;

 private:
  TqlHistory& FHistory;
  bool FWas;
};

}  // namespace

TLookupService::TLookupService(TReferenceCollection& Collection, TQuillonSettings* Settings,
                               TErrorHandler& Errors)
    : FCollection(Collection), FSettings(Settings), FErrors(Errors) {
  // The word the collection settled on reaches us only through its event.
  FCollection.SetOnSearchComplete(
      [this](TReferenceCollection&, const WideString& Word, std::int32_t) { Complete(Word); });
}

// The callback captures this, so it is cleared before the service goes away.
TLookupService::~TLookupService() { FCollection.SetOnSearchComplete({}); }

bool TLookupService::Shows(TLookupCaller Caller) {
  return Caller != TLookupCaller::Network && Caller != TLookupCaller::Tool;
}

std::int32_t TLookupService::MaxHitsFor(const TLookupRequest& Request) const {
  // The request's own MaxHits comes first, then the setting, then 0 when there are no settings.
  // Any non-positive value becomes 0, meaning all hits; for example, -5 gives 0.
  const std::int32_t Limit = Request.MaxHits        ? *Request.MaxHits
                             : FSettings != nullptr ? FSettings->Get(Setting::MaxHits)
                                                    : 0;
  return Limit > 0 ? Limit : 0;
}

std::shared_ptr<TLookupResults> TLookupService::Lookup(const TLookupRequest& Request) {
  // Built with new because the constructor is private and only reachable from this friend.
  std::shared_ptr<TLookupResults> Results(new TLookupResults(Request));
  std::unique_ptr<TLanguageRef> Filter;
  if (Request.Languages) {
    // Without a language configuration no language can be chosen: the filter then
    // admits the dictionaries that are bound to none.
    static const TLanguageCollection NoLanguages;
    const TLanguageCollection* Languages = FCollection.Languages();
    Filter = std::make_unique<TLanguageRef>(Languages != nullptr ? *Languages : NoLanguages);
    if (Languages != nullptr) {
      // Ids not in the configuration are skipped. When none match, the filter stays empty and
      // admits only the dictionaries bound to no language.
      for (const std::uint8_t Id : *Request.Languages)
        if (const TLanguage* Language = Languages->FindById(Id)) Filter->Add(*Language);
    }
  }
  // Counting scopes return here without touching FCurrent or the history. FLookupId stays 0 and
  // FDictionaries stays empty.
  if (Request.Scope != TLookupScope::Articles) {
    Results->FKnown =
        FCollection.CountHits(Request.Scope == TLookupScope::AnyDictionary, Request.CursorPos,
                              Request.Word, Request.Context, Filter.get(), Request.Comparison);
    return Results;
  }
  // A lookup started by the listener is refused by the collection; the one it
  // completes is this one's again afterwards.
  std::shared_ptr<TLookupResults> Outer = std::exchange(FCurrent, Results);
  // The id stays -1 if Search throws. On both paths the previous FCurrent is put back, so an
  // enclosing Lookup's Complete still finds its own view.
  std::int32_t Id = -1;
  try {
    const THistoryGuard Guard(FCollection.History(), Request.AddToHistory);
    Id = FCollection.Search(Request.CursorPos, Request.Word, Request.Context, Request.Origin.X,
                            Request.Origin.Y, Filter.get(), Request.Origin.FocusWindow,
                            Request.Comparison);
  } catch (...) {
    FCurrent = std::move(Outer);
    throw;
  }
  FCurrent = std::move(Outer);
  // Search's return value is final; it replaces the id Complete derived.
  Results->FLookupId = Id;
  return Results;
}

void TLookupService::Complete(const WideString& Word) {
  // A lookup that did not come through the service has no view to fill.
  if (FCurrent == nullptr) return;
  // The local copy keeps the view alive while FOnComplete runs, even if a nested Lookup replaces
  // FCurrent.
  const std::shared_ptr<TLookupResults> Results = FCurrent;
  Results->FWord = Word;
  const std::int32_t Limit = MaxHitsFor(Results->FRequest);
  // Each collection result becomes one dictionary, in the collection's order, all with the same
  // limit.
  for (std::int32_t I = 0; I < FCollection.ResultCount(); ++I) {
    Results->FDictionaries.push_back(std::unique_ptr<TResultDictionary>(
        new TResultDictionary(FCollection.Result(I), Limit, FErrors)));
  }
  // The number Search returns: the lookup's when it found anything.
  Results->FLookupId = Results->FDictionaries.empty() ? 0 : FCollection.LookupCount();
  // Inside the lookup, as the collection's completion always was: a lookup the
  // listener starts is refused.
  if (FOnComplete && Shows(Results->FRequest.Caller)) FOnComplete(Results);
}

std::shared_ptr<TLookupResults> TLookupService::ReplayHistory() {
  const TqlHistoryItem* Entry = FCollection.History().CurrentLookup();
  if (Entry == nullptr) return nullptr;
  TLookupRequest Request;
  Request.Word = Entry->Text();
  Request.Context = Entry->Context();
  Request.CursorPos = Entry->StartPos();
  // Languages are rebuilt from the entry's stored id list only when the list is non-empty and a
  // configuration exists. Otherwise the replay searches every language.
  if (!Entry->LanguageRef().empty() && FCollection.Languages() != nullptr)
    Request.Languages = LanguagesNumbered(Entry->LanguageRef());
  Request.Caller = TLookupCaller::History;
  // A replay is kept out of the history, so repeating an entry does not add it again.
  Request.AddToHistory = false;
  return Lookup(Request);
}

std::vector<std::uint8_t> TLookupService::ChooseLanguages(const WideString& Sample,
                                                          const AnsiString& Url,
                                                          const AnsiString& Codes) const {
  std::vector<std::uint8_t> Ids;
  const TLanguageCollection* Languages = FCollection.Languages();
  if (Languages == nullptr) return Ids;
  TLanguageRef Filter(*Languages,
                      FSettings != nullptr ? FSettings->Get(Setting::LanguageLimit) : 12);
  Filter.Detect(Sample, Url, Codes);
  // The ids follow the filter's order after Detect.
  for (std::int32_t I = 0; I < Filter.Count(); ++I) Ids.push_back(Filter[I].Id());
  return Ids;
}

std::vector<std::uint8_t> TLookupService::LanguagesNumbered(const AnsiString& IdList) const {
  std::vector<std::uint8_t> Ids;
  const TLanguageCollection* Languages = FCollection.Languages();
  if (Languages == nullptr) return Ids;
  TLanguageRef Filter(*Languages);
  Filter.AddIds(IdList);
  for (std::int32_t I = 0; I < Filter.Count(); ++I) Ids.push_back(Filter[I].Id());
  return Ids;
}

TqlHistory& TLookupService::History() { return FCollection.History(); }

std::int32_t TLookupService::InstalledCount() const { return FCollection.Count(); }

const std::string& TLookupService::DataPath() const { return FCollection.DataPath(); }

std::vector<TPublicationEntry> TLookupService::Publications() const {
  std::vector<TPublicationEntry> Result;
  for (std::int32_t I = 0; I < FCollection.Count(); ++I) {
    TReference& Reference = FCollection[I];
    // One entry is added for each installed reference, including inactive ones.
    TPublicationEntry& Entry = Result.emplace_back();
    Entry.Id = Reference.GetDictionaryID();
    Entry.Description = Reference.GetDescription();
    Entry.Active = Reference.Active();
    Entry.LogActive = Reference.LogActive();
    Entry.Order = Reference.GetOrder();
    // Only local references have a publisher and a logo; the other entries keep their defaults for
    // these fields.
    if (auto* Local = dynamic_cast<TReferenceLocal*>(&Reference)) {
      Entry.Publisher = Local->GetPublisher();
      try {
        // A failing logo read goes to the error handler, and the loop moves on to the next
        // reference.
        Entry.Logo = Local->GetLogo();
      } catch (const EQuillonException& Error) {
        // The list shows the publication without its logo.
        FErrors.HandleError(Error, false);
      }
    }
  }
  return Result;
}

void TLookupService::ApplySettings() { FCollection.ApplySettings(); }

}  // namespace quillon
