/*
 * Keeps the kit's objects in a handle table under one mutex. Data files, analyzers, tokenizers,
 * taggers, groupers and dictionaries are stored as variants under handles taken from an increasing
 * counter. Data files are shared through a per-path cache that is reloaded when the file's device,
 * inode, size or modification time changes. Failures come back as codes: the last message for each
 * code is kept for ErrorText, and some calls also store the code on the handle's entry for
 * ObjectError. Tokenize, Tag, Group and Lookup copy the object's shared pointer under the lock and
 * run it without the lock.
 */
#include "linguistics/kit/LxKit.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/Exceptions.h"

namespace quillon {

namespace {
// ErrorText cuts its result to this many bytes.
constexpr std::size_t MaxErrorText = 300;
}

int TLxKit::Initialize() {
  const std::lock_guard Guard(FLock);
  // Initialize calls are counted, and Finalize lowers the count without going below zero and
  // without freeing objects. ReadAutomaton and MakeDictionary refuse to work while the count is
  // zero.
  ++FInitialized;
  return 0;
}

void TLxKit::Finalize() {
  const std::lock_guard Guard(FLock);
  if (FInitialized > 0) --FInitialized;
}

std::string TLxKit::ErrorText(int Code) const {
  const std::lock_guard Guard(FLock);
  std::string Text;
  switch (Code) {
    case LxError::NotInitialized:
      Text = "the library is not initialized";
      break;
    case LxError::FileUnreadable:
      Text = "the data file cannot be read";
      break;
    case LxError::BadData:
      Text = "the data file is damaged";
      break;
    case LxError::BadHandle:
      Text = "no such object";
      break;
    case LxError::WrongObject:
      Text = "the object is of the wrong kind";
      break;
    case LxBufferTooSmall:
      Text = "the output buffer is too small";
      break;
    case LxError::Internal:
      Text = "internal error";
      break;
    default:
      Text = "error " + std::to_string(Code);
      break;
  }
  // The message is the latest one recorded for this code across all handles; a later failure with
  // the same code replaces it.
  if (const auto It = FMessages.find(Code); It != FMessages.end()) Text += ": " + It->second;
  if (Text.size() > MaxErrorText) Text.resize(MaxErrorText);
  return Text;
}

// Fail takes no lock, so the caller must hold FLock, as every caller here does.
int TLxKit::Fail(int Code, const std::string& Message) {
  FMessages[Code] = Message;
  return Code;
}

// Find takes no lock; the returned pointer is only usable while FLock is held, because Free may
// erase the entry.
TLxKit::TEntry* TLxKit::Find(TLxHandle Handle) {
  const auto It = FObjects.find(Handle);
  return It == FObjects.end() ? nullptr : &It->second;
}

// An unknown handle gives 0, the same as a handle with no recorded error.
int TLxKit::ObjectError(TLxHandle Handle) const {
  const std::lock_guard Guard(FLock);
  const auto It = FObjects.find(Handle);
  return It == FObjects.end() ? 0 : It->second.LastError;
}

TLxHandle TLxKit::Add(TObject Object) {
  // Handles come from a counter that only goes up, so a freed handle is never handed out again.
  // The caller holds the lock.
  const TLxHandle Handle = FNext++;
  FObjects.emplace(Handle, TEntry{std::move(Object), 0});
  return Handle;
}

std::shared_ptr<const TLxDataFile> TLxKit::Load(const std::string& Path, std::uint32_t Kind) {
  struct stat Info {};
  if (::stat(Path.c_str(), &Info) != 0) {
    Raise<EqlFileException>(ErrorCode::FileNotFound, "TLxKit.Load",
                            "'" + Path + "': " + std::strerror(errno));
  }
  // The modification time is folded into nanoseconds, so 2 s plus 5 ns becomes 2000000005.
  const auto Modified =
      static_cast<std::int64_t>(Info.st_mtim.tv_sec) * 1000000000 + Info.st_mtim.tv_nsec;
  auto& Cached = FFiles[Path];
  if (!Cached.Data || Cached.Device != Info.st_dev || Cached.Inode != Info.st_ino ||
      Cached.Size != static_cast<std::uint64_t>(Info.st_size) || Cached.Modified != Modified) {
    // The old file is released before the new one is built. If the constructor throws, Data stays
    // null, so the next Load tries again, and MappedBytes skips the empty entry.
    Cached.Data.reset();
    Cached.Data = std::make_shared<const TLxDataFile>(Path, TLxDataFile::AnyKind);
    Cached.Device = Info.st_dev;
    Cached.Inode = Info.st_ino;
    Cached.Size = static_cast<std::uint64_t>(Info.st_size);
    Cached.Modified = Modified;
  }
  // The kind is checked on the cached file rather than while parsing, so one cached file can serve
  // loads that ask for different kinds.
  if (Kind != TLxDataFile::AnyKind && Cached.Data->Kind() != Kind) {
    Raise<EqlFileException>(ErrorCode::InvalidFormat, "TLxKit.Load",
                            "'" + Path + "' is the wrong kind of data file");
  }
  return Cached.Data;
}

TLxHandle TLxKit::ReadAutomaton(const std::string& Path) {
  const std::lock_guard Guard(FLock);
  if (FInitialized == 0) return LxError::NotInitialized;
  try {
    auto Data = Load(Path, TLxDataFile::AnyKind);
    // Analyzer files become analyzers at once. Any other kind is stored as the raw data file, for
    // MakeTokenizer, MakeTagger or MakeGrouper to build on.
    if (Data->Kind() == LxAnalyzerKind) return Add(std::make_shared<TLxAnalyzer>(Data));
    return Add(std::move(Data));
  } catch (const EQuillonException& E) {
    // No entry exists yet, so the code is only recorded through Fail and not on an object.
    return Fail(E.Code() == ErrorCode::FileNotFound || E.Code() == ErrorCode::FileIO
                    ? LxError::FileUnreadable
                    : LxError::BadData,
                E.Message());
  }
}

TLxHandle TLxKit::MakeDictionary() {
  const std::lock_guard Guard(FLock);
  if (FInitialized == 0) return LxError::NotInitialized;
  return Add(TDictionary{});
}

int TLxKit::LoadDictionary(TLxHandle Dictionary, const std::string& Path) {
  const std::lock_guard Guard(FLock);
  auto* Entry = Find(Dictionary);
  if (Entry == nullptr) return LxError::BadHandle;
  auto* Target = std::get_if<TDictionary>(&Entry->Object);
  // The assignment both stores the code on the entry and returns it.
  if (Target == nullptr) return Entry->LastError = LxError::WrongObject;
  try {
    // If Load throws, the assignment does not happen, so the dictionary keeps the file it had
    // before.
    Target->Data = Load(Path, LxDictionaryKind);
    const auto* Terms = Target->Data->Table(LxTermTable);
    // The result is the number of entries in the term table, or 0 when the file has none.
    return Terms == nullptr ? 0 : static_cast<int>(Terms->Count());
  } catch (const EQuillonException& E) {
    return Entry->LastError = Fail(LxError::BadData, E.Message());
  }
}

TLxHandle TLxKit::MakeTokenizer(TLxHandle Automaton) {
  const std::lock_guard Guard(FLock);
  auto* Entry = Find(Automaton);
  if (Entry == nullptr) return LxError::BadHandle;
  const auto* Data = std::get_if<std::shared_ptr<const TLxDataFile>>(&Entry->Object);
  if (Data == nullptr || (*Data)->Kind() != LxTokenizerKind) return LxError::WrongObject;
  return Add(std::make_shared<TLxTokenizer>(*Data));
}

TLxHandle TLxKit::MakeTagger(TLxHandle Lexicon, const std::string& ModelPath,
                             TLxHandle Dictionary) {
  const std::lock_guard Guard(FLock);
  auto* LexiconEntry = Find(Lexicon);
  auto* DictionaryEntry = Find(Dictionary);
  // Dictionary 0 means the tagger gets no dictionary.
  if (LexiconEntry == nullptr || (Dictionary != 0 && DictionaryEntry == nullptr)) {
    return LxError::BadHandle;
  }
  const auto* Data = std::get_if<std::shared_ptr<const TLxDataFile>>(&LexiconEntry->Object);
  if (Data == nullptr || (*Data)->Kind() != LxLexiconKind) return LxError::WrongObject;
  std::shared_ptr<const TLxDataFile> Terms;
  if (DictionaryEntry != nullptr) {
    const auto* Target = std::get_if<TDictionary>(&DictionaryEntry->Object);
    if (Target == nullptr) return LxError::WrongObject;
    // The tagger shares the dictionary's current file, so a later LoadDictionary does not change
    // taggers already made.
    Terms = Target->Data;
  }
  try {
    return Add(std::make_shared<TLxTagger>(*Data, Load(ModelPath, LxModelKind), Terms));
  } catch (const EQuillonException& E) {
    return Fail(E.Code() == ErrorCode::FileNotFound ? LxError::FileUnreadable : LxError::BadData,
                E.Message());
  }
}

TLxHandle TLxKit::MakeGrouper(TLxHandle Automaton) {
  const std::lock_guard Guard(FLock);
  auto* Entry = Find(Automaton);
  if (Entry == nullptr) return LxError::BadHandle;
  const auto* Data = std::get_if<std::shared_ptr<const TLxDataFile>>(&Entry->Object);
  if (Data == nullptr || (*Data)->Kind() != LxGrouperKind) return LxError::WrongObject;
  try {
    return Add(std::make_shared<TLxGrouper>(*Data));
  } catch (const EQuillonException& E) {
    return Fail(LxError::BadData, E.Message());
  }
}

// Erasing an unknown handle does nothing. Objects that running calls or other objects still hold
// through shared pointers stay alive.
void TLxKit::Free(TLxHandle Handle) {
  const std::lock_guard Guard(FLock);
  FObjects.erase(Handle);
}

int TLxKit::Tokenize(TLxHandle Tokenizer, std::string_view Text, std::span<TLxToken> Tokens,
                     std::size_t& Consumed) {
  // The pointer is copied under the lock and the work runs outside it, so other calls can proceed
  // and Free cannot destroy the object mid-call.
  std::shared_ptr<TLxTokenizer> Object;
  {
    const std::lock_guard Guard(FLock);
    auto* Entry = Find(Tokenizer);
    if (Entry == nullptr) return LxError::BadHandle;
    const auto* Found = std::get_if<std::shared_ptr<TLxTokenizer>>(&Entry->Object);
    if (Found == nullptr) return Entry->LastError = LxError::WrongObject;
    Object = *Found;
  }
  try {
    return Object->Tokenize(Text, Tokens, Consumed);
  } catch (const EQuillonException& E) {
    // The lock is taken again only to record the message; this failure is not stored on the
    // entry's LastError.
    const std::lock_guard Guard(FLock);
    return Fail(LxError::BadData, E.Message());
  }
}

int TLxKit::Tag(TLxHandle Tagger, std::string_view Text, std::span<const TLxToken> Tokens,
                bool JoinTerms, std::vector<std::string>& Tags) {
  std::shared_ptr<TLxTagger> Object;
  {
    const std::lock_guard Guard(FLock);
    auto* Entry = Find(Tagger);
    if (Entry == nullptr) return LxError::BadHandle;
    const auto* Found = std::get_if<std::shared_ptr<TLxTagger>>(&Entry->Object);
    if (Found == nullptr) return Entry->LastError = LxError::WrongObject;
    Object = *Found;
  }
  for (const auto& Token : Tokens) {
    // Each token must lie within Text before the tagger reads it; the subtraction form avoids
    // overflowing Offset + Length.
    if (Token.Offset > Text.size() || Token.Length > Text.size() - Token.Offset) {
      return LxError::Internal;
    }
  }
  try {
    Tags = Object->Tag(Text, Tokens, JoinTerms);
    return 0;
  } catch (const EQuillonException& E) {
    const std::lock_guard Guard(FLock);
    return Fail(LxError::BadData, E.Message());
  }
}

int TLxKit::Group(TLxHandle Grouper, std::string_view /*Text*/, std::span<const TLxToken> Tokens,
                  const std::vector<std::string>& Tags, bool SubGroups,
                  std::vector<TLxGroup>& Groups) {
  std::shared_ptr<TLxGrouper> Object;
  {
    const std::lock_guard Guard(FLock);
    auto* Entry = Find(Grouper);
    if (Entry == nullptr) return LxError::BadHandle;
    const auto* Found = std::get_if<std::shared_ptr<TLxGrouper>>(&Entry->Object);
    if (Found == nullptr) return Entry->LastError = LxError::WrongObject;
    Object = *Found;
  }
  // There must be exactly one tag per token; Text is not used when grouping.
  if (Tags.size() != Tokens.size()) return LxError::Internal;
  try {
    Groups = Object->Group(Tags, SubGroups);
    return 0;
  } catch (const EQuillonException& E) {
    const std::lock_guard Guard(FLock);
    return Fail(LxError::BadData, E.Message());
  }
}

int TLxKit::Lookup(TLxHandle Analyzer, std::string_view Word, std::span<char> Buffer) {
  std::shared_ptr<TLxAnalyzer> Object;
  {
    const std::lock_guard Guard(FLock);
    auto* Entry = Find(Analyzer);
    if (Entry == nullptr) return LxError::BadHandle;
    const auto* Found = std::get_if<std::shared_ptr<TLxAnalyzer>>(&Entry->Object);
    if (Found == nullptr) return Entry->LastError = LxError::WrongObject;
    Object = *Found;
  }
  try {
    const auto Analyses = Object->Analyze(Word);
    std::size_t Needed = 0;
    // Each analysis needs its bytes plus a terminating NUL, so "a[N]" and "b" need 5 + 2 = 7
    // bytes. Nothing is written when the buffer is too small, and an unknown word returns 0.
    for (const auto& A : Analyses) Needed += A.size() + 1;
    if (Needed > Buffer.size()) return LxBufferTooSmall;
    std::size_t At = 0;
    for (const auto& A : Analyses) {
      std::memcpy(Buffer.data() + At, A.data(), A.size());
      At += A.size();
      Buffer[At++] = '\0';
    }
    return static_cast<int>(Analyses.size());
  } catch (const EQuillonException& E) {
    const std::lock_guard Guard(FLock);
    return Fail(LxError::BadData, E.Message());
  }
}

// The sum covers every file the cache still holds, including files that no live object uses any
// more.
std::uint64_t TLxKit::MappedBytes() const {
  const std::lock_guard Guard(FLock);
  std::uint64_t Total = 0;
  for (const auto& [Path, Cached] : FFiles) {
    if (Cached.Data) Total += Cached.Data->Size();
  }
  return Total;
}

// A function-local static is built on its first call, and C++ makes that initialization
// thread-safe.
TLxKit& DefaultLinguisticKit() {
  static TLxKit Kit;
  return Kit;
}

}  // namespace quillon
