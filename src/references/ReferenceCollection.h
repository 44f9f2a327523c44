#pragma once
// All installed references and the entry of every lookup.
//
// Load discovers the publications of the data folder and of the user folder (the
// UserRefDir setting), entries in name order: "*.QLD" folders and compound files
// (2.0, or 1.x for a folder with "Words.txt"), "*.DIC" compound files (1.x), and
// symbolic links to folders (our shortcuts), whose folders are listed once more
// without following further links and whose ".DIC" files are opened only when their
// header says PublicationType "U". Opening reads headers only: its cost grows with the
// number of publications, not with their size.
//
// A publication that cannot be opened (damaged, truncated, unreadable) is reported
// once to the error handler (EqlReferenceException 22908, argument the path and the
// cause; display on) and left out; the others still load.
//
// Search runs one lookup over the active references: it normalises the word and its
// context, asks the analysis (TWordAnalysis) for the forms of the word in each
// reference's language, searches each reference for those forms and the literal word,
// collects the references with hits in display order (Order setting, then
// description), records the lookup in the history and fires OnSearchComplete. A
// reference whose search fails is reported (display on) and left out of this lookup;
// the lookup goes on. A lookup that starts while another one runs (the shared Busy
// byte, or within this process) returns -1 and changes nothing.
//
// Not thread-safe: one thread (the interface thread, or a tool's) uses a collection.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorHandler.h"
#include "base/QuillonSettings.h"
#include "base/SharedData.h"
#include "platform/Text.h"
#include "references/History.h"
#include "references/Language.h"
#include "references/LanguageRef.h"
#include "references/Reference.h"
#include "references/WordAnalysis.h"

namespace quillon {

class TReferenceCollection {
 public:
  using TSearchCompleteEvent = std::function<void(TReferenceCollection& Sender,
                                                  const WideString& Word, std::int32_t LookupID)>;

  // Errors is not owned and must outlive the collection. Settings (may be nullptr: the
  // defaults) and Shared (may be nullptr: the Busy guard is kept in this object) are
  // not owned either.
  TReferenceCollection(TErrorHandler& Errors, TQuillonSettings* Settings, TSharedData* Shared);
  ~TReferenceCollection();
  TReferenceCollection(const TReferenceCollection&) = delete;
  TReferenceCollection& operator=(const TReferenceCollection&) = delete;

  // The data folder. A trailing '/' is dropped (not from "/" itself).
  const std::string& DataPath() const { return FDataPath; }
  void SetDataPath(const std::string& Value);
  // Further folders listed after the data folder and the UserRefDir folder (tools).
  void AddDataFolder(const std::string& Folder) { FMoreFolders.push_back(Folder); }
  // The linguistic data folder handed to the analysis.
  const std::string& LinguistXPath() const { return FLinguistXPath; }
  void SetLinguistXPath(std::string Value) { FLinguistXPath = std::move(Value); }
  // The languages (loaded after the collection at start-up); not owned; may be nullptr.
  void SetLanguages(const TLanguageCollection* Languages) { FLanguages = Languages; }
  const TLanguageCollection* Languages() const { return FLanguages; }
  // The analysis (not owned); nullptr: TNoAnalysis.
  void SetAnalysis(TWordAnalysis* Analysis);
  void SetOnSearchComplete(TSearchCompleteEvent Event) { FOnSearchComplete = std::move(Event); }

  // Discovers and opens the publications (see above). Always true.
  bool Load();
  // For a process about to end: destroys the references whose destruction writes
  // something, and leaves the others (their memory, descriptors and locks) to the
  // end of the process. Nothing is lost that destroying them would have written. The
  // collection is empty afterwards.
  void ReleaseAtExit();
  // Reads Active, Order and LogActive of every reference from the per-dictionary
  // settings; sorts the references when their Orders are not non-decreasing.
  void ApplySettings();

  std::int32_t Count() const { return static_cast<std::int32_t>(FReferences.size()); }
  TReference& operator[](std::int32_t Index) const {
    return *FReferences[static_cast<std::size_t>(Index)];
  }
  std::int32_t ResultCount() const { return static_cast<std::int32_t>(FResults.size()); }
  TReference& Result(std::int32_t Index) const {
    return *FResults[static_cast<std::size_t>(Index)];
  }
  // The first reference with that DictionaryID (exact comparison); nullptr when none.
  TReference* FindByID(const AnsiString& DictionaryID) const;
  // Adds a reference the caller made (tests, tools); the collection owns it.
  void Add(std::unique_ptr<TReference> Reference);
  // Where 2.2 publications added from now on keep their key directories
  // (TReference20::UseKeyDirectory); empty (the default): they keep none.
  void SetKeyDirectoryFolder(std::filesystem::path Folder) { FKeyFolder = std::move(Folder); }
  const std::filesystem::path& KeyDirectoryFolder() const { return FKeyFolder; }
  // What every reference's templates render with (TReference::SetRenderServices), for
  // the references there are and those added later. None of it is owned.
  void SetRenderServices(const TRenderServices& Services);
  const TRenderServices& RenderServices() const { return FRenderServices; }

  // One lookup. CursorPos: the word's position in Context (0-based, UTF-16 code units).
  // X, Y and FocusWindow: where the text came from (-1, -1, 0 when typed). LangRef:
  // the languages to look in (nullptr: all). Options: the comparison mode of the
  // literal search (TSearchItem modes). Returns -1 when refused, 0 when nothing was
  // found, else the new lookup count. Raises std::bad_alloc and failures of the
  // analysis that are not the program's.
  std::int32_t Search(std::int32_t CursorPos, const WideString& Word, const WideString& Context,
                      std::int32_t X, std::int32_t Y, const TLanguageRef* LangRef,
                      std::uintptr_t FocusWindow, std::uint8_t Options);
  std::int32_t Lookup(const WideString& Word) { return Search(0, Word, {}, -1, -1, nullptr, 0, 0); }
  // The number of active references that know the word (at most 1 with StopAtFirst).
  // No history entry, no event, the hits untouched.
  std::int32_t CountHits(bool StopAtFirst, std::int32_t CursorPos, const WideString& Word,
                         const WideString& Context, const TLanguageRef* LangRef,
                         std::uint8_t Options);
  // Repeats the history's current entry as a lookup that adds nothing to the history.
  std::int32_t ReplayHistory();
  // Clears the hits of the last lookup's references and empties the results.
  void ReleaseResults();

  TqlHistory& History() { return FHistory; }
  std::int32_t LookupCount() const { return FLookupCount; }
  std::int32_t LastX() const { return FLastX; }
  std::int32_t LastY() const { return FLastY; }
  std::uintptr_t FocusWindow() const { return FFocusWindow; }

  // Display order: equal Orders by description (ASCII case ignored), an Order of 0
  // after every other, else ascending Order. True when A comes before B.
  static bool ComesBefore(const TReference& A, const TReference& B);

 private:
  void LoadFolder(const std::string& Folder, bool Linked);
  void OpenEntry(const std::filesystem::directory_entry& Entry, bool Linked);
  bool IsBusy() const;
  void SetBusy(bool Value);
  // The cached forms of Language for this lookup, analysed on first use; nullptr when
  // the language is unknown.
  const TAnalysisResult* Forms(std::map<std::int32_t, TAnalysisResult>& Cache,
                               std::int32_t Language, const WideString& Word,
                               const WideString& Context, std::int32_t CursorPos,
                               AnsiString* IdentifiedText);
  bool PassesFilter(const TReference& Reference, const TLanguageRef* LangRef) const;
  // The steps of one reference's search; true when it has hits.
  bool SearchReference(TReference& Reference, std::map<std::int32_t, TAnalysisResult>& Cache,
                       const WideString& Word, const WideString& Context, std::int32_t CursorPos,
                       std::uint8_t Options, WideString& ResultWord, WideString& FallbackWord);

  TErrorHandler& FErrors;
  TQuillonSettings* FSettings;
  TSharedData* FShared;
  const TLanguageCollection* FLanguages = nullptr;
  TNoAnalysis FNoAnalysis;
  TWordAnalysis* FAnalysis = &FNoAnalysis;
  std::string FDataPath;
  std::vector<std::string> FMoreFolders;
  std::filesystem::path FKeyFolder;
  std::string FLinguistXPath;
  std::vector<std::unique_ptr<TReference>> FReferences;
  std::vector<TReference*> FResults;
  TqlHistory FHistory{50};
  std::int32_t FLookupCount = 0;
  std::int32_t FLastX = -1;
  std::int32_t FLastY = -1;
  std::uintptr_t FFocusWindow = 0;
  bool FBusy = false;
  TSearchCompleteEvent FOnSearchComplete;
  TRenderServices FRenderServices;
};

// The context of a lookup as the collection takes it: CR and LF become blanks, leading
// blanks go (the cursor moves left with them), runs of blanks become one blank (the
// cursor moves left for each blank dropped at or before it), trailing blanks go, and
// the cursor is clamped to the text.
WideString NormaliseContext(const WideString& Context, std::int32_t& CursorPos);
// The word of a lookup: CR LF pairs become blanks, double blanks single ones (one pass),
// and characters below 33 are trimmed from both ends.
WideString NormaliseWord(const WideString& Word);

}  // namespace quillon
