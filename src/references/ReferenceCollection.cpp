/*
 * Finds publications on disk, turns them into references, orders them by their settings and runs
 * lookups across them. Load lists folders; OpenEntry picks the reference kind by extension and
 * reports each failure without stopping the rest. Search normalises word and context, analyses
 * forms once per language through Forms, and searches each active reference that passes the
 * filter, inside a search bracket. References with hits stay in FResults until ReleaseResults.
 * CountHits asks the same questions without touching hits, and ReplayHistory repeats a stored
 * lookup through Search.
 */
#include "references/ReferenceCollection.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <new>
#include <system_error>
#include <thread>

#include "articles/TemplateDownloader.h"
#include "platform/Exceptions.h"
#include "platform/RegistryStore.h"
#include "references/Reference1x.h"
#include "references/Reference20.h"
#include "references/Separators.h"
#include "storage/DirectoryStreamLoader.h"
#include "storage/iStgStreamLoader.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

// Only U+0020 counts as a blank here; tabs and other controls are left to TrimControls.
bool IsBlank(char16_t Ch) { return Ch == u' '; }

// Everything below 33, the space and the control characters, is stripped from both ends; an
// all-control text comes back empty.
WideString TrimControls(const WideString& Text) {
  std::size_t First = 0;
  std::size_t Last = Text.size();
  while (First < Last && Text[First] < 33) ++First;
  while (Last > First && Text[Last - 1] < 33) --Last;
  return Text.substr(First, Last - First);
}

// Every occurrence of From replaced by To, left to right, in one pass.
WideString ReplaceAll(const WideString& Text, std::u16string_view From, std::u16string_view To) {
  WideString Result;
  std::size_t P = 0;
  while (true) {
    // Replacements are not scanned again. With From as two blanks and To as one, a run of four
    // blanks becomes two.
    const std::size_t At = Text.find(From, P);
    if (At == WideString::npos) break;
    Result.append(Text, P, At - P);
    Result.append(To);
    P = At + From.size();
  }
  Result.append(Text, P, WideString::npos);
  return Result;
}

// One line: the collection's reports name the file, and tools print them as they are.
std::string OneLine(std::string Text) {
  for (char& Ch : Text) {
    if (Ch == '\r' || Ch == '\n') Ch = ' ';
  }
  return Text;
}

int CompareAsciiNoCase(std::string_view A, std::string_view B) {
  // Both sides are lowercased in ASCII only; other bytes compare by their values.
  const std::string LA = AsciiLower(A);
  const std::string LB = AsciiLower(B);
  return LA.compare(LB);
}

std::unique_ptr<TReference> Open1x(std::unique_ptr<TStreamLoader> Loader) {
  return std::make_unique<TReference1x>(std::move(Loader));
}

std::unique_ptr<TReference> OpenCompoundPublication(const std::string& Path) {
  return std::make_unique<TReference20>(std::make_unique<TiStgStreamLoader>(Path, false, false));
}

std::unique_ptr<TReference> OpenCompoundPublication1x(const std::string& Path) {
  return Open1x(std::make_unique<TiStgStreamLoader>(Path, false, false));
}

std::unique_ptr<TReference> OpenFolderPublication(const std::string& Folder) {
  auto Loader = std::make_unique<TDirectoryStreamLoader>(Folder, false);
  // A folder with "Words.txt" is opened as 1.x even if it also has "article.dat". A folder with
  // neither gives nullptr, which OpenEntry leaves out without a report.
  if (Loader->StreamExists("Words.txt")) return Open1x(std::move(Loader));
  if (Loader->StreamExists("article.dat")) return std::make_unique<TReference20>(std::move(Loader));
  return nullptr;
}

}  // namespace

WideString NormaliseContext(const WideString& Context, std::int32_t& CursorPos) {
  WideString Text = Context;
  // Line breaks become blanks first, so "a\r\nb" later collapses to "a b".
  for (char16_t& Ch : Text) {
    if (Ch == u'\r' || Ch == u'\n') Ch = u' ';
  }
  std::size_t Leading = 0;
  while (Leading < Text.size() && IsBlank(Text[Leading])) ++Leading;
  Text.erase(0, Leading);
  // "  ab  c" with CursorPos 6 loses two leading blanks, giving "ab  c" and 4. The first inner
  // blank then goes at position 3 <= 4, giving "ab c" and 3. A cursor driven below 0 is clamped at
  // the end.
  CursorPos -= static_cast<std::int32_t>(Leading);
  WideString Collapsed;
  Collapsed.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (IsBlank(Text[I]) && I + 1 < Text.size() && IsBlank(Text[I + 1])) {
      // The blank dropped stands at 1-based position Collapsed.size() + 1 of the text
      // as it is at this moment.
      if (static_cast<std::int64_t>(Collapsed.size()) + 1 <= CursorPos) --CursorPos;
      continue;
    }
    Collapsed += Text[I];
  }
  while (!Collapsed.empty() && IsBlank(Collapsed.back())) Collapsed.pop_back();
  // Trailing blanks were removed too, so the cursor is held within the final text.
  CursorPos = std::clamp<std::int32_t>(CursorPos, 0, static_cast<std::int32_t>(Collapsed.size()));
  return Collapsed;
}

WideString NormaliseWord(const WideString& Word) {
  // CR LF pairs become blanks, double blanks become one in a single pass, and blanks and controls
  // at both ends are removed.
  return TrimControls(ReplaceAll(ReplaceAll(Word, u"\r\n", u" "), u"  ", u" "));
}

TReferenceCollection::TReferenceCollection(TErrorHandler& Errors, TQuillonSettings* Settings,
                                           TSharedData* Shared)
    : FErrors(Errors), FSettings(Settings), FShared(Shared) {}

TReferenceCollection::~TReferenceCollection() {
  // FResults holds pointers into FReferences, so it is cleared before the references it points to.
  FResults.clear();
  FReferences.clear();
}

void TReferenceCollection::ReleaseAtExit() {
  ReleaseResults();
  // Freeing two hundred publications piece by piece costs more than the rest of a
  // short lookup; the process's end frees them at once. Kept reachable, so that a
  // leak checker does not count them.
  static auto* const Left = new std::vector<std::unique_ptr<TReference>>;
  for (auto& Reference : FReferences)
    if (Reference->WritesNothingOnClose()) Left->push_back(std::move(Reference));
  FReferences.clear();
}

void TReferenceCollection::SetDataPath(const std::string& Value) {
  std::string Path = Value;
  while (Path.size() > 1 && Path.back() == '/') Path.pop_back();
  FDataPath = Path;
}

void TReferenceCollection::SetAnalysis(TWordAnalysis* Analysis) {
  // FAnalysis is never nullptr: without an analysis, FNoAnalysis is used.
  FAnalysis = Analysis != nullptr ? Analysis : &FNoAnalysis;
}

void TReferenceCollection::Add(std::unique_ptr<TReference> Reference) {
  // A reference added later gets the services already set; SetRenderServices reaches the ones
  // already added.
  Reference->SetRenderServices(FRenderServices);
  // Only 2.0 references take a key directory; UseKeyDirectory itself skips an empty FKeyFolder.
  if (auto* Reference20 = dynamic_cast<TReference20*>(Reference.get()); Reference20 != nullptr)
    Reference20->UseKeyDirectory(FKeyFolder);
  FReferences.push_back(std::move(Reference));
}

void TReferenceCollection::SetRenderServices(const TRenderServices& Services) {
  FRenderServices = Services;
  for (const auto& Reference : FReferences) Reference->SetRenderServices(Services);
}

bool TReferenceCollection::Load() {
  // Folders load in this order: the data folder, the user folder, then FMoreFolders. That order
  // fixes the load order of the references. It always returns true, because each failed
  // publication is reported and skipped.
  if (!FDataPath.empty()) LoadFolder(FDataPath, false);
  if (FSettings != nullptr) {
    const std::string UserFolder = FSettings->Get(Setting::UserRefDir);
    std::error_code Error;
    if (!UserFolder.empty() && fs::is_directory(UserFolder, Error)) LoadFolder(UserFolder, false);
  }
  for (const auto& Folder : FMoreFolders) LoadFolder(Folder, false);
  return true;
}

void TReferenceCollection::LoadFolder(const std::string& Folder, bool Linked) {
  // The entries keep the type the listing gave: a file that is no link needs no stat.
  std::vector<fs::directory_entry> Entries;
  std::error_code Error;
  // A listing error ends the loop quietly and keeps the entries read so far; a missing folder
  // gives none.
  for (fs::directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error))
    Entries.push_back(*It);
  // The file system lists in no particular order; name order makes the lookup order
  // the same on every machine.
  std::sort(Entries.begin(), Entries.end(),
            [](const fs::directory_entry& A, const fs::directory_entry& B) {
              return A.path().native() < B.path().native();
            });
  for (const auto& Entry : Entries) OpenEntry(Entry, Linked);
}

void TReferenceCollection::OpenEntry(const fs::directory_entry& Entry, bool Linked) {
  const std::string Path = Entry.path().string();
  const std::string Extension = AsciiUpper(Entry.path().extension().string());
  std::error_code Error;
  // is_directory follows a link, so a link to a folder counts as a folder; an error makes it
  // false.
  const bool IsFolder = Entry.is_directory(Error);
  try {
    std::unique_ptr<TReference> Reference;
    if (Extension == ".QLD") {
      // A ".QLD" folder is opened by its streams; a ".QLD" file is opened as a compound 2.0
      // container.
      Reference = IsFolder ? OpenFolderPublication(Path) : OpenCompoundPublication(Path);
    } else if (Extension == ".DIC") {
      if (IsFolder) return;
      // In a linked folder only the user's own publications are taken.
      if (Linked && !ReadDictionaryHeader(Path)->IsUser()) return;
      Reference = OpenCompoundPublication1x(Path);
    } else if (!Linked && IsFolder && Entry.is_symlink(Error)) {
      // A shortcut to a folder: its publications are listed; its own links are not
      // followed, so a link cycle cannot run for ever.
      LoadFolder(fs::canonical(Path, Error).string(), true);
      return;
    } else {
      return;
    }
    if (Reference != nullptr) Add(std::move(Reference));
  } catch (const std::exception& Cause) {
    EqlReferenceException Report(ErrorCode::PublicationLeftOut,
                                 "'" + DisplayPath(Path) + "' (" + OneLine(Cause.what()) + ")", 0,
                                 "TReferenceCollection.Load",
                                 "The publication '" + DisplayPath(Path) +
                                     "' could not be opened: " + OneLine(Cause.what()));
    if (const auto* Program = dynamic_cast<const EQuillonException*>(&Cause)) {
      // The places of a program exception are carried over, so the report still shows where the
      // failure arose.
      for (const auto& Place : Program->Places()) Report.AddPlace(Place);
    }
    FErrors.HandleError(Report, true);
  }
}

void TReferenceCollection::ApplySettings() {
  if (FSettings == nullptr) return;
  // Three settings of every publication: the settings file is checked once, not for each.
  const TRegistryStore::TSnapshot Snapshot(FSettings->Store());
  for (auto& Reference : FReferences) {
    const std::string ID = AnsiToUtf8(Reference->GetDictionaryID());
    Reference->SetActive(FSettings->Get(ID, Setting::DictActive));
    Reference->SetOrder(FSettings->Get(ID, Setting::DictOrder));
    Reference->SetLogActive(FSettings->Get(ID, Setting::DictLogActive));
  }
  // Sorting runs only when the orders are not already ascending. stable_sort keeps load order
  // among references that ComesBefore cannot tell apart.
  const bool InOrder =
      std::is_sorted(FReferences.begin(), FReferences.end(),
                     [](const auto& A, const auto& B) { return A->GetOrder() < B->GetOrder(); });
  if (!InOrder) {
    std::stable_sort(FReferences.begin(), FReferences.end(),
                     [](const auto& A, const auto& B) { return ComesBefore(*A, *B); });
  }
}

bool TReferenceCollection::ComesBefore(const TReference& A, const TReference& B) {
  if (&A == &B) return false;
  const std::int32_t OA = A.GetOrder();
  const std::int32_t OB = B.GetOrder();
  // Equal orders compare descriptions case-insensitively in ASCII, and order 0 goes after every
  // other order. Orders 3, 0, 1 sort as 1, 3, 0.
  if (OA == OB) return CompareAsciiNoCase(A.GetDescription().View(), B.GetDescription().View()) < 0;
  if (OA == 0) return false;
  if (OB == 0) return true;
  return OA < OB;
}

TReference* TReferenceCollection::FindByID(const AnsiString& DictionaryID) const {
  for (const auto& Reference : FReferences) {
    if (Reference->GetDictionaryID() == DictionaryID) return Reference.get();
  }
  return nullptr;
}

bool TReferenceCollection::IsBusy() const {
  // Either this collection's own flag or the shared one makes it busy.
  return FBusy || (FShared != nullptr && FShared->Busy());
}

void TReferenceCollection::SetBusy(bool Value) {
  FBusy = Value;
  if (FShared != nullptr) FShared->SetBusy(Value);
}

void TReferenceCollection::ReleaseResults() {
  // Each result reference drops its hits and what was cached for them before the list empties.
  for (TReference* Reference : FResults) Reference->ClearHits();
  FResults.clear();
}

bool TReferenceCollection::PassesFilter(const TReference& Reference,
                                        const TLanguageRef* LangRef) const {
  if (LangRef == nullptr) return true;
  // A reference with a nonzero independent language, or with language identifier 1, passes any
  // filter. Otherwise only the low 8 bits of its language are looked up in the filter.
  if (Reference.GetIndepLanguage() != 0) return true;
  const std::int32_t Language = Reference.GetLanguage();
  return Language == 1 || LangRef->Contains(static_cast<std::uint8_t>(Language & 0xFF));
}

const TAnalysisResult* TReferenceCollection::Forms(std::map<std::int32_t, TAnalysisResult>& Cache,
                                                   std::int32_t Language, const WideString& Word,
                                                   const WideString& Context,
                                                   std::int32_t CursorPos,
                                                   AnsiString* IdentifiedText) {
  // The cache lives for one lookup and is keyed by the full language value. A cache hit leaves
  // IdentifiedText untouched.
  if (const auto Found = Cache.find(Language); Found != Cache.end()) return &Found->second;
  if (FLanguages == nullptr) return nullptr;
  const TLanguage* Known = FLanguages->FindById(static_cast<std::uint8_t>(Language & 0xFF));
  // An unknown language, or no language collection, gives nullptr without caching, so the next
  // reference of that language asks again.
  if (Known == nullptr) return nullptr;
  try {
    TAnalysisResult Result = FAnalysis->Analyze(*Known, FLinguistXPath, WideToAnsi(Word),
                                                WideToAnsi(Context), CursorPos);
    if (IdentifiedText != nullptr) *IdentifiedText = Result.IdentifiedText;
    return &Cache.emplace(Language, std::move(Result)).first->second;
  } catch (const EQuillonException& Error) {
    FErrors.HandleError(Error, false);
    // A failed analysis is reported without stopping and cached as an empty result, so other
    // references of the language skip it in this lookup.
    return &Cache.emplace(Language, TAnalysisResult{}).first->second;
  } catch (const std::bad_alloc&) {
    // Give the rest of the system a moment to hand memory back before the failure goes up.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The same bad_alloc goes up after the pause.
    throw;
  }
}

bool TReferenceCollection::SearchReference(TReference& Reference,
                                           std::map<std::int32_t, TAnalysisResult>& Cache,
                                           const WideString& Word, const WideString& Context,
                                           std::int32_t CursorPos, std::uint8_t Options,
                                           WideString& ResultWord, WideString& FallbackWord) {
  // The bracket ends the search even when a Search below raises, and hands a late EndSearch
  // failure to FErrors.
  TSearchBracket Bracket(Reference, &FErrors);
  bool Found = false;
  AnsiString Identified;
  const TAnalysisResult* Result =
      Forms(Cache, Reference.GetLanguage(), Word, Context, CursorPos, &Identified);
  // ResultWord starts as the normalised word; only when that is empty does the identified text
  // take its place.
  if (ResultWord.empty() && !Identified.empty()) ResultWord = AnsiToWide(Identified);
  if (Result != nullptr) {
    std::int32_t LastGroup = 0;
    std::int32_t LastRank = 0;
    for (const TAnalysedForm& Form : Result->Forms) {
      // Within a group that already found something, only as good a rank is tried.
      if (LastGroup != 0 && Form.Group == LastGroup && Form.Rank > LastRank) continue;
      auto Item = Reference.CreateSearchItem();
      Item->SetText(AnsiToWide(Form.Form));
      Item->SetCategories(Form.Category);
      Item->SetMode(Form.CommonFlag ? TSearchItem::AllCategoriesRequired : 0);
      if (Reference.Search(*Item) > 0) {
        Found = true;
        LastGroup = Form.Group;
        LastRank = Form.Rank;
        // With a context, the longest form that found something becomes the word shown.
        if (!Context.empty() && ResultWord.size() < AnsiToWide(Form.Form).size())
          ResultWord = AnsiToWide(Form.Form);
      }
    }
  }
  // FallbackWord is shared across references. When no word was given, the word at the cursor is
  // taken once, by the first reference that finds nothing.
  if (FallbackWord.empty() && !Found) FallbackWord = WordAtCursor(Context, CursorPos);
  // The literal word is tried when a word was given, or when the forms found nothing. It uses the
  // caller's Options and no categories.
  if ((!Word.empty() || !Found) && !FallbackWord.empty()) {
    auto Item = Reference.CreateSearchItem();
    Item->SetText(FallbackWord);
    Item->SetCategories(0);
    Item->SetMode(Options);
    if (Reference.Search(*Item) > 0) Found = true;
  }
  // Ending here lets an EndSearch failure raise into Search's handler, and the hits are read only
  // after the search has ended.
  Bracket.End();
  const TSearchIndex* Index = Reference.GetHeadwordIndex();
  // The reference counts as a result when any Search reported hits or its index holds at least one
  // hit.
  return Found || (Index != nullptr && Index->GetHitCount() >= 1);
}

std::int32_t TReferenceCollection::Search(std::int32_t CursorPos, const WideString& Word,
                                          const WideString& Context, std::int32_t X, std::int32_t Y,
                                          const TLanguageRef* LangRef, std::uintptr_t FocusWindow,
                                          std::uint8_t Options) {
  // A busy collection, here or through the shared flag, refuses the lookup with -1 and changes
  // nothing.
  if (IsBusy()) return -1;
  std::int32_t LookupID = 0;
  FLastX = X;
  FLastY = Y;
  FFocusWindow = FocusWindow;
  // The previous lookup's hits go first, even if this lookup finds nothing.
  ReleaseResults();
  // A server that failed in the last lookup gets another chance in this one.
  if (FRenderServices.Downloader != nullptr) FRenderServices.Downloader->ForgetFailures();
  std::map<std::int32_t, TAnalysisResult> Cache;
  std::int32_t Cursor = CursorPos;
  const WideString TheContext = NormaliseContext(Context, Cursor);
  const WideString TheWord = NormaliseWord(Word);
  // Busy is set only after normalising; the guard clears it on every way out, exceptions included.
  SetBusy(true);
  struct TBusyGuard {
    TReferenceCollection& Owner;
    ~TBusyGuard() { Owner.SetBusy(false); }
  } Guard{*this};

  WideString ResultWord = TheWord;
  if (TheWord.empty() && TheContext.empty()) {
    // An empty word and an empty context search nothing; they only mark the history as cleared.
    FHistory.SetCleared(true);
  } else {
    const AnsiString LangList = LangRef != nullptr ? LangRef->IdList() : AnsiString();
    WideString FallbackWord = TheWord;
    for (const auto& Reference : FReferences) {
      if (!Reference->Active() || !Reference->GetOpened()) continue;
      if (!PassesFilter(*Reference, LangRef)) continue;
      try {
        if (SearchReference(*Reference, Cache, TheWord, TheContext, Cursor, Options, ResultWord,
                            FallbackWord))
          FResults.push_back(Reference.get());
      } catch (const EQuillonException& Error) {
        // One damaged dictionary must not take the lookup in the others with it.
        Reference->ClearHits();
        FErrors.HandleError(Error, true);
      }
    }
    // When no word was settled on, the fallback word (given, or taken at the cursor) is what
    // history and the callback show.
    if (ResultWord.empty()) ResultWord = FallbackWord;
    if (!FHistory.Replaying()) {
      // A replayed lookup is not recorded again; the stored language list lets ReplayHistory
      // rebuild the filter.
      FHistory.AddLookup(TrimControls(ResultWord), TheContext,
                         LangRef != nullptr ? 0 : FLookupCount, Cursor, LangList);
    }
    FHistory.SetCleared(false);
  }
  if (!FResults.empty()) {
    std::stable_sort(FResults.begin(), FResults.end(),
                     [](const TReference* A, const TReference* B) { return ComesBefore(*A, *B); });
    // LookupID counts only lookups with results. A lookup without results returns 0, and the
    // callback gets the unchanged FLookupCount.
    LookupID = ++FLookupCount;
  }
  if (FOnSearchComplete) FOnSearchComplete(*this, TrimControls(ResultWord), FLookupCount);
  return LookupID;
}

std::int32_t TReferenceCollection::CountHits(bool StopAtFirst, std::int32_t CursorPos,
                                             const WideString& Word, const WideString& Context,
                                             const TLanguageRef* LangRef, std::uint8_t Options) {
  // Counting brackets no search and touches no hits: Exists only asks.
  if (Word.empty() && Context.empty()) return 0;
  std::map<std::int32_t, TAnalysisResult> Cache;
  const WideString Trimmed = TrimControls(Word);
  std::int32_t Count = 0;
  for (const auto& Reference : FReferences) {
    if (!Reference->Active() || !Reference->GetOpened()) continue;
    if (!PassesFilter(*Reference, LangRef)) continue;
    bool Known = false;
    const TAnalysisResult* Result = nullptr;
    try {
      Result = Forms(Cache, Reference->GetLanguage(), Word, Context, CursorPos, nullptr);
    } catch (const std::exception& Error) {
      // Counting answers plug-ins that only ask whether a word is known: a failed
      // analysis is noted and the literal word still counts. Nothing is cached, so
      // the next reference of the language tries again.
      FErrors.HandleError(Error, false);
    }
    if (Result != nullptr) {
      for (const TAnalysedForm& Form : Result->Forms) {
        auto Item = Reference->CreateSearchItem();
        Item->SetText(AnsiToWide(Form.Form));
        Item->SetCategories(Form.Category);
        Item->SetMode(static_cast<std::uint16_t>(
            Options | (Form.CommonFlag ? TSearchItem::AllCategoriesRequired : 0)));
        // The first form a reference knows is enough; the remaining forms are not asked.
        if (Reference->Exists(*Item)) {
          Known = true;
          break;
        }
      }
    }
    // The literal word is trimmed at both ends but not collapsed as it is in Search.
    if (!Known && !Trimmed.empty()) {
      auto Item = Reference->CreateSearchItem();
      Item->SetText(Trimmed);
      Item->SetCategories(0);
      Item->SetMode(Options);
      Known = Reference->Exists(*Item);
    }
    if (Known) {
      ++Count;
      // With StopAtFirst the answer is 1 as soon as one reference knows the word, so it works as a
      // yes or no.
      if (StopAtFirst) return Count;
    }
  }
  return Count;
}

std::int32_t TReferenceCollection::ReplayHistory() {
  const TqlHistoryItem* Entry = FHistory.CurrentLookup();
  if (Entry == nullptr) return 0;
  std::unique_ptr<TLanguageRef> Filter;
  // The stored list is the IdList of the original filter. An empty list, or no language
  // collection, replays without a filter.
  if (!Entry->LanguageRef().empty() && FLanguages != nullptr) {
    Filter = std::make_unique<TLanguageRef>(*FLanguages);
    Filter->AddIds(Entry->LanguageRef());
  }
  // While replaying, Search adds no history entry; the guard ends replaying even when Search
  // raises.
  FHistory.SetReplaying(true);
  struct TReplayGuard {
    TqlHistory& History;
    ~TReplayGuard() { History.SetReplaying(false); }
  } Guard{FHistory};
  // Copies: the lookup may change the history the entry lives in.
  const WideString Text = Entry->Text();
  const WideString Context = Entry->Context();
  // The replay has no screen position, focus window or options, so X and Y are -1 and the rest are
  // 0. It returns what Search returns: -1 when busy, 0 when nothing was found.
  return Search(Entry->StartPos(), Text, Context, -1, -1, Filter.get(), 0, 0);
}

}  // namespace quillon
