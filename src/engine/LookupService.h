#pragma once
// The one way in for lookups: a caller from outside the engine fills a TLookupRequest
// and reads the TLookupResults it gets back; it never names a reference, an index or
// an article class. The engine makes one over its reference collection
// (TEngine::Lookups); tests make their own.
//
// Who calls it: the viewer (its search field, the history menu, the no-hit
// suggestions), the program's commands (EngineCommands.h: the command line, a later
// start), quillon-lookup, and later the tray, plug-ins, D-Bus automation and a
// network server. Each of those is an adaptor that turns its own input into a request.
//
// The lookups of the callers that show their results in the viewer (every caller but
// a network server and a tool) are also handed to the completion listener, which the
// viewer sets: so a plug-in's lookup shows as a typed one does. The listener runs
// inside the lookup (the collection still busy), so a lookup it starts is refused.
//
// Threads: the engine's thread only (the engine is single-threaded). A caller on
// another thread posts its call to the engine's thread (EngineCommands.h says how);
// the articles of a view it got back may be read as LookupResults.h allows.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/LookupRequest.h"
#include "engine/LookupResults.h"
#include "platform/Text.h"

namespace quillon {

class TErrorHandler;
class TQuillonSettings;
class TReferenceCollection;
class TqlHistory;

// One installed publication as the configuration window lists it (collection order).
struct TPublicationEntry {
  AnsiString Id;
  AnsiString Description;
  AnsiString Publisher;
  // The logo's bytes ("Logo.pic"); nullopt when there is none or it cannot be read.
  std::optional<std::string> Logo;
  bool Active = true;
  bool LogActive = false;
  std::int32_t Order = 0;
};

class TLookupService {
 public:
  using TCompletion = std::function<void(const std::shared_ptr<TLookupResults>& Results)>;

  // Collection and Errors are not owned and must outlive the service; Settings may be
  // nullptr (the defaults). The service takes the collection's completion event for
  // itself until it goes.
  TLookupService(TReferenceCollection& Collection, TQuillonSettings* Settings,
                 TErrorHandler& Errors);
  ~TLookupService();
  TLookupService(const TLookupService&) = delete;
  TLookupService& operator=(const TLookupService&) = delete;

  // Looks Request up. The scope Articles gives the dictionaries with hits (at most
  // MaxHits hits each, the rest counted as left out), numbers the lookup, records it
  // in the history when the request asks for that, and hands the results to the
  // completion listener when the caller shows its results (Shows). The counting scopes
  // give Known only. A lookup started while another one runs (in this process or
  // another: the shared Busy byte) is refused: LookupId -1, nothing else happens.
  // A dictionary whose search fails is reported and left out. Raises std::bad_alloc
  // and failures of the analysis that are not the program's.
  std::shared_ptr<TLookupResults> Lookup(const TLookupRequest& Request);
  // Repeats the history's current entry (caller History, no new entry); nullptr when
  // the history is empty.
  std::shared_ptr<TLookupResults> ReplayHistory();
  // Whether the completion listener hears of a lookup by Caller.
  static bool Shows(TLookupCaller Caller);
  // nullptr: nobody listens.
  void SetOnComplete(TCompletion Listener) { FOnComplete = std::move(Listener); }

  // Language filters for requests: the languages one of whose code patterns matches an
  // item of Codes (comma list), those whose score on the words of Sample reaches the
  // LanguageLimit setting, and failing those the first whose domain patterns match the
  // ending of Url's host; or the languages of a list of decimal identifiers (unknown
  // ones and 0 skipped). Empty when none is chosen.
  std::vector<std::uint8_t> ChooseLanguages(const WideString& Sample, const AnsiString& Url,
                                            const AnsiString& Codes) const;
  std::vector<std::uint8_t> LanguagesNumbered(const AnsiString& IdList) const;

  // What the viewer shows besides results: the lookup history (which the history menu
  // moves through), the number of installed dictionaries and the data folder.
  TqlHistory& History();
  std::int32_t InstalledCount() const;
  const std::string& DataPath() const;

  // The installed publications in the collection's order, with their per-dictionary
  // settings as the collection holds them. A logo that cannot be read is left out.
  std::vector<TPublicationEntry> Publications() const;
  // The per-dictionary settings (Active, Order, LogActive) are read again: the next
  // lookup uses them.
  void ApplySettings();

 private:
  std::int32_t MaxHitsFor(const TLookupRequest& Request) const;
  // The collection's completion: fills the view of the lookup under way and hands it
  // to the listener.
  void Complete(const WideString& Word);

  TReferenceCollection& FCollection;
  TQuillonSettings* FSettings;
  TErrorHandler& FErrors;
  TCompletion FOnComplete;
  // The view of the lookup under way.
  std::shared_ptr<TLookupResults> FCurrent;
};

}  // namespace quillon
