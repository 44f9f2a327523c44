/*
 * Compiles a PCRE2 pattern once and replaces all of its matches in a text. The constructor keeps
 * the compiled code in TState, together with a match context that carries the match and depth
 * limits; the destructor frees both. Replace allocates its own match data on each call. For each
 * match it appends the text before the match and then the replacement with its group references
 * filled in. The search then goes on at the match's end or, after an empty match, one character
 * later.
 */
#include "articles/RegexRule.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "articles/TextCase.h"
#include "platform/Exceptions.h"

namespace quillon {

namespace {

std::string ErrorMessage(int Code) {
  PCRE2_UCHAR Buffer[256];
  // A negative length means PCRE2 could not give the message (an unknown code or a buffer too
  // small), so the number is reported instead.
  const int Length = pcre2_get_error_message(Code, Buffer, sizeof Buffer);
  return Length < 0
             ? "error " + std::to_string(Code)
             : std::string(reinterpret_cast<const char*>(Buffer), static_cast<std::size_t>(Length));
}

}  // namespace

struct TRegexRule::TState {
  pcre2_code* Code = nullptr;
  pcre2_match_context* Context = nullptr;
  // This also runs when the constructor raises, with Code or Context still null; PCRE2's free
  // functions ignore null.
  ~TState() {
    pcre2_match_context_free(Context);
    pcre2_code_free(Code);
  }
};

TRegexRule::TRegexRule(std::string_view Pattern, bool Utf8)
    : FPattern(Pattern), FUtf8(Utf8), FState(std::make_unique<TState>()) {
  int Error = 0;
  PCRE2_SIZE Offset = 0;
  FState->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(Pattern.data()), Pattern.size(),
                               PCRE2_DOTALL | (Utf8 ? PCRE2_UTF : 0U), &Error, &Offset, nullptr);
  if (FState->Code == nullptr)
    Raise(ErrorCode::InvalidFormat, "TRegexRule.Compile",
          "Invalid regular expression '" + FPattern + "' at offset " + std::to_string(Offset) +
              ": " + ErrorMessage(Error),
          FPattern);
  FState->Context = pcre2_match_context_create(nullptr);
  if (FState->Context == nullptr) throw std::bad_alloc();
  pcre2_set_match_limit(FState->Context, MatchLimit);
  pcre2_set_depth_limit(FState->Context, DepthLimit);
}

// Defined here, where TState is complete, because unique_ptr's deleter needs the complete type.
TRegexRule::~TRegexRule() = default;

std::string TRegexRule::Replace(std::string_view Text, std::string_view Replacement) const {
  // Sized from the pattern, so the ovector holds every group. Guard frees it on every way out,
  // Raise included.
  pcre2_match_data* Match = pcre2_match_data_create_from_pattern(FState->Code, nullptr);
  if (Match == nullptr) throw std::bad_alloc();
  struct TFree {
    pcre2_match_data* Data;
    ~TFree() { pcre2_match_data_free(Data); }
  } Guard{Match};

  const auto* Subject = reinterpret_cast<PCRE2_SPTR>(Text.data());
  std::string Result;
  std::size_t Copied = 0;
  std::size_t Start = 0;
  while (Start <= Text.size()) {
    const int Count =
        pcre2_match(FState->Code, Subject, Text.size(), Start, 0, Match, FState->Context);
    if (Count == PCRE2_ERROR_NOMATCH) break;
    if (Count < 0)
      Raise(ErrorCode::InvalidFormat, "TRegexRule.Replace",
            "Regular expression '" + FPattern + "' failed: " + ErrorMessage(Count), FPattern);
    const PCRE2_SIZE* Vector = pcre2_get_ovector_pointer(Match);
    // \K can move a match's start before the search start or past its end; the
    // match is then clipped to what is not copied yet.
    const std::size_t From = Vector[0] < Copied ? Copied : Vector[0];
    const std::size_t To = Vector[1];
    const std::size_t End = To < From ? From : To;
    CheckRenderedSize(Result.size() + (From - Copied) + Replacement.size(), "TRegexRule.Replace");
    Result.append(Text.substr(Copied, From - Copied));
    for (std::size_t I = 0; I < Replacement.size(); ++I) {
      const char Ch = Replacement[I];
      if (Ch == '$' && I + 1 < Replacement.size() && Replacement[I + 1] >= '0' &&
          Replacement[I + 1] <= '9') {
        // Only one digit is read, so "$12" is group 1 followed by "2".
        const auto Group = static_cast<std::size_t>(Replacement[I + 1] - '0');
        // Count is the highest set pair plus one, so a higher group did not take part and adds
        // nothing.
        if (Group < static_cast<std::size_t>(Count) && Vector[2 * Group] != PCRE2_UNSET &&
            Vector[2 * Group + 1] >= Vector[2 * Group])
          Result.append(Text.substr(Vector[2 * Group], Vector[2 * Group + 1] - Vector[2 * Group]));
        ++I;
        continue;
      }
      Result += Ch;
    }
    Copied = End;
    // With pattern "a*", replacement "-" and text "ba": the empty match at 0 gives "-" and copies
    // "b"; "a" at 1 gives "-"; at 2 an empty match gives "-", and the loop stops at the end,
    // giving "-b--".
    if (End == From) {
      // A match of no length: keep the character it stands before and look on after
      // it (in UTF-8 a search may not start inside a character).
      if (End >= Text.size()) break;
      std::size_t Next = End + 1;
      while (FUtf8 && Next < Text.size() && (static_cast<unsigned char>(Text[Next]) & 0xC0) == 0x80)
        ++Next;
      Result.append(Text.substr(End, Next - End));
      Copied = Next;
      Start = Next;
    } else {
      Start = End;
    }
  }
  if (Copied < Text.size()) Result.append(Text.substr(Copied));
  return Result;
}

}  // namespace quillon
