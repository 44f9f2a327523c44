#pragma once
// What the analysis wrapper asks of a linguistic kit: a library to initialise, data files
// read into objects named by handles, a tokenizer, a tagger with its client dictionary of
// multi-word terms, a noun-group grouper and the lexical lookup of a word. TLxKit is the
// real kit; tests drive the wrapper through scripted fakes of this class.
//
// All text handed over and back is UTF-8. Negative results are error codes whose text
// ErrorText gives; LxBufferTooSmall asks the caller to retry with a larger buffer.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

inline constexpr int LxBufferTooSmall = -12;

// Kind flags of a token.
namespace LxTokenKind {
inline constexpr std::uint32_t Space = 1;        // white space only
inline constexpr std::uint32_t SentenceEnd = 2;  // ends a sentence
inline constexpr std::uint32_t Attached = 4;     // punctuation with no space before it
}  // namespace LxTokenKind

// A token: byte range of the text handed to Tokenize.
struct TLxToken {
  std::uint32_t Offset = 0;
  std::uint32_t Length = 0;
  std::uint32_t Kind = 0;
};

// A group of tokens (indexes into the token list given to Group).
struct TLxGroup {
  std::int32_t First = 0;
  std::int32_t Count = 0;
  std::string Type;
};

// The tag of the non-final tokens of a joined multi-word term.
inline constexpr std::string_view LxTermTag = "__mwt";

// A kit object: a positive number; 0 names nothing.
using TLxHandle = std::int32_t;

class TLinguisticKit {
 public:
  virtual ~TLinguisticKit() = default;

  // 0 when the library is ready, else a negative code. Each successful Initialize is
  // ended by one Finalize; objects are freed by Free.
  virtual int Initialize() = 0;
  virtual void Finalize() = 0;
  // The text of a code (at most 300 characters).
  virtual std::string ErrorText(int Code) const = 0;
  // The last error of an object, 0 when it had none or the handle names nothing.
  virtual int ObjectError(TLxHandle Handle) const = 0;

  // A data file of the kit: its handle, or a negative code.
  virtual TLxHandle ReadAutomaton(const std::string& Path) = 0;
  // An empty client dictionary and the loading of entries into it (their number, or a
  // negative code).
  virtual TLxHandle MakeDictionary() = 0;
  virtual int LoadDictionary(TLxHandle Dictionary, const std::string& Path) = 0;
  virtual TLxHandle MakeTokenizer(TLxHandle Automaton) = 0;
  virtual TLxHandle MakeTagger(TLxHandle Lexicon, const std::string& ModelPath,
                               TLxHandle Dictionary) = 0;
  virtual TLxHandle MakeGrouper(TLxHandle Automaton) = 0;
  // Frees an object; objects made from it stay usable (they share its data).
  virtual void Free(TLxHandle Handle) = 0;

  // Fills Tokens from the start of Text; Consumed becomes the number of bytes the tokens
  // written cover (the whole text when it fits). The number of tokens, or a negative code.
  virtual int Tokenize(TLxHandle Tokenizer, std::string_view Text, std::span<TLxToken> Tokens,
                       std::size_t& Consumed) = 0;
  // One tag per token of one sentence. With JoinTerms, the non-final tokens of a
  // multi-word term get LxTermTag. 0 or a negative code.
  virtual int Tag(TLxHandle Tagger, std::string_view Text, std::span<const TLxToken> Tokens,
                  bool JoinTerms, std::vector<std::string>& Tags) = 0;
  // The noun groups of one tagged sentence (with SubGroups also their sub-groups).
  // 0 or a negative code.
  virtual int Group(TLxHandle Grouper, std::string_view Text, std::span<const TLxToken> Tokens,
                    const std::vector<std::string>& Tags, bool SubGroups,
                    std::vector<TLxGroup>& Groups) = 0;
  // The analyses of Word ("stem[Tag][Tag]…", compound parts joined by "#", an optional
  // "+n" rank mark) written into Buffer, each ended by a NUL byte. The number of
  // analyses, LxBufferTooSmall when they do not fit, or another negative code.
  virtual int Lookup(TLxHandle Analyzer, std::string_view Word, std::span<char> Buffer) = 0;
};

}  // namespace quillon
