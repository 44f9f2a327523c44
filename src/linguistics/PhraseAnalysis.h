#pragma once
// The analysis of a word in the sentence it stands in, as named steps: open the kit,
// tokenise the context, find the word at the cursor, find its sentence, tag the sentence,
// group it, then collect the forms of the groups around the word and of the word (or
// joined term) itself. The steps that only reason about tokens are free functions, so
// each can be tried on tokens made by hand.
//
// Offsets are bytes of the context in UTF-8 (the kit's text); the analysis's own text is
// in the code page.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "linguistics/AnalysisDecoding.h"
#include "linguistics/LxConfiguration.h"
#include "linguistics/LxLanguageKit.h"
#include "linguistics/kit/LinguisticKit.h"
#include "platform/Text.h"

namespace quillon {

// Tokens First ... Last (indexes into the context's tokens, First <= Last).
struct TLxTokenSpan {
  std::size_t First = 0;
  std::size_t Last = 0;

  bool operator==(const TLxTokenSpan&) const = default;
};

// The tokens the word at byte Position with byte Length covers: the first is the token
// holding Position, else the one before the gap Position lies in (token 0 before every
// token, the last after them); the last is the token holding the word's last byte, else
// the last token ending before it (never before the first). A word of at most one byte
// in a gap covers only the first. Tokens is not empty.
TLxTokenSpan FindWordAtCursor(const std::vector<TLxToken>& Tokens, std::size_t Position,
                              std::size_t Length);

// The sentence holding token Of: from a non-space token to the next sentence end with the
// punctuation attached to it, spaces at its end left out; the first sentence that ends at
// or after Of. All tokens when none does. Tokens is not empty.
TLxTokenSpan FindSentence(const std::vector<TLxToken>& Tokens, std::size_t Of);

// The groups of interest: groups (first token and count, relative to Sentence.First) of the
// first group's type that hold all of Word, each trimmed of spaces at both ends; groups
// that reach outside the sentence are left out.
std::vector<TLxTokenSpan> GroupsOfInterest(const std::vector<TLxGroup>& Groups,
                                           const std::vector<TLxToken>& Tokens,
                                           TLxTokenSpan Sentence, TLxTokenSpan Word);

// The unit of interest: a word, or a term the tagger joined (its non-final tokens tagged
// LxTermTag) with the tokens after its marks. Start is where the first unit around the
// word begins (earlier term tokens included); Unit is the last unit, the one reaching
// Word.Last. Tags has one tag per token.
struct TLxUnit {
  std::size_t Start = 0;
  TLxTokenSpan Unit;

  bool operator==(const TLxUnit&) const = default;
};
TLxUnit FindUnitOfInterest(const std::vector<std::string>& Tags, TLxTokenSpan Sentence,
                           TLxTokenSpan Word);

// One run of the phrase analysis over one context. The forms it finds, best first: the
// readings of the word that the sentence's tag admits and those of the term the tagger
// joined it into (at one rank), the phrases around it (noun groups without the function
// words and modifiers at their edges), the word's other readings, and the text as it
// stands. The word's own readings are always among them, whatever the sentence makes of
// it. Kit, configuration and forms are not
// owned and must outlive it; the forms found are added to Forms.
class TPhraseAnalysis final {
 public:
  // The result of Run when the context has no tokens, or the sentence is shorter than
  // MinTokens (then WordUnderCursor is the token at the cursor).
  static constexpr int NoTokens = -1;
  static constexpr int SentenceTooShort = -2;

  TPhraseAnalysis(TLxLanguageKit& Kit, const TLxConfiguration& Configuration, TLxFormList& Forms);

  // Runs every step on Word at byte Position (>= 0) of Context. The number of forms, or
  // a negative result above. Every kit object is freed at the end, also when it raises.
  // Raises EqlLinguistXException 22502 (a data file is missing) or 22500 (the kit failed
  // to start or to run), with the language's name as Argument, and what
  // TLxLanguageKit::Lookup raises.
  int Run(const AnsiString& Word, const AnsiString& Context, std::int32_t Position);

  // The word or phrase the analysis settled on (after a positive result).
  const AnsiString& IdentifiedText() const { return FIdentifiedText; }
  // The token at the cursor (after SentenceTooShort).
  const AnsiString& WordUnderCursor() const { return FWordUnderCursor; }

 private:
  enum class TFailure { SetUpFileMissing, SetUp, Running };
  // The one place the kit's failures become exceptions.
  [[noreturn]] void Fail(TFailure Failure, const std::string& Message) const;

  void OpenKit();
  bool Tokenise(const AnsiString& Context);
  void FindWordOfInterest(const AnsiString& Word, const AnsiString& Context, std::int32_t Position);
  void TagSentence();
  void GroupSentence();
  void CollectUnitForms();
  void CollectWordReadings(const AnsiString& Asked);
  void CollectGroupForms();
  // A function word or free modifier, which a phrase form neither begins nor ends with.
  bool IsEdgeWord(std::size_t Token) const;

  std::string Surface(std::size_t Token) const;
  std::size_t End(std::size_t Token) const;
  // The normalised text of a group's token, or nothing to keep it as it is.
  std::optional<std::string> Replacement(std::size_t Token);
  AnsiString AnalyzeWithTag(const AnsiString& Surface, const std::string& TaggerTag,
                            bool RetryLower);

  TLxLanguageKit& FKit;
  const TLxConfiguration& FConfiguration;
  TLxFormList& FForms;

  std::string FText;  // the context in UTF-8
  std::vector<TLxToken> FTokens;
  TLxTokenSpan FWord;
  TLxTokenSpan FSentence;
  std::vector<std::string> FTags;  // one per token; empty outside the sentence
  std::vector<TLxTokenSpan> FGroups;
  std::int32_t FGroup = 1;
  std::int32_t FRank = 1;
  // The rank after the unit's readings, from which the other forms are ranked.
  std::int32_t FBase = 1;
  AnsiString FUnit;
  AnsiString FPrefix;
  std::size_t FUnitTag = 0;  // the token whose tag is the unit's
  // The word's readings that the sentence puts after its phrases.
  std::vector<TLxItem> FOtherReadings;
  AnsiString FIdentifiedText;
  AnsiString FWordUnderCursor;
};

}  // namespace quillon
