/*
 * Evaluates template rule values against the text a rule captured. DecodeRuleText turns
 * three-digit "#" escapes into bytes. EvaluateRuleValue replaces each call, written as
 * CommandChar, a name, "(" and WildcardChar, by what it yields from the captured text. Last, it
 * replaces every bare WildcardChar with the captured text itself. EvaluateCase serves the CASE
 * call from a key:result list, and every replacement goes through ReplaceFrom.
 */
#include "articles/RuleExpression.h"

#include <charconv>
#include <optional>
#include <string>
#include <vector>

#include "articles/TextCase.h"

namespace quillon {

namespace {

bool IsDigit(char Ch) { return Ch >= '0' && Ch <= '9'; }

// Bytes 0 to 32 count as blanks: the space and every control character.
std::string TrimControl(std::string_view Text, bool Left, bool Right) {
  std::size_t From = 0;
  std::size_t To = Text.size();
  if (Left)
    while (From < To && static_cast<unsigned char>(Text[From]) <= 32) ++From;
  if (Right)
    while (To > From && static_cast<unsigned char>(Text[To - 1]) <= 32) --To;
  return std::string(Text.substr(From, To - From));
}

// KeepLast keeps the left strip off the last byte. So "000" stripped of "0" from the left gives
// "0" with KeepLast and "" without it.
std::string StripChars(std::string_view Text, std::string_view Chars, bool Left, bool Right,
                       bool KeepLast) {
  std::size_t From = 0;
  std::size_t To = Text.size();
  if (Left) {
    const std::size_t Limit = KeepLast && To > 0 ? To - 1 : To;
    while (From < Limit && Chars.find(Text[From]) != std::string_view::npos) ++From;
  }
  if (Right)
    while (To > From && Chars.find(Text[To - 1]) != std::string_view::npos) --To;
  return std::string(Text.substr(From, To - From));
}

// Replaces every occurrence of What in Text by With, left to right, from From on; the
// inserted text is not looked at again. Returns where the first replacement ended.
std::size_t ReplaceFrom(std::string& Text, const std::string& What, const std::string& With,
                        std::size_t From) {
  std::string Result(Text, 0, From);
  std::size_t Pos = From;
  std::size_t FirstEnd = std::string::npos;
  for (std::size_t At = Text.find(What, Pos); At != std::string::npos; At = Text.find(What, Pos)) {
    CheckRenderedSize(Result.size() + (At - Pos) + With.size(), "EvaluateRuleValue");
    Result.append(Text, Pos, At - Pos);
    Result += With;
    if (FirstEnd == std::string::npos) FirstEnd = Result.size();
    Pos = At + What.size();
  }
  Result.append(Text, Pos, std::string::npos);
  Text = std::move(Result);
  return FirstEnd == std::string::npos ? Text.size() : FirstEnd;
}

// A call "£NAME(¤," blanks, a quoted string, then up to the first ")": its end (after
// the ")") and the unquoted string. Nothing when the call is not complete.
struct TStringCall {
  std::size_t End;
  std::string Argument;
};

// Only spaces are skipped before the opening quote. A doubled quote inside stands for one, so
// 'it''s' gives it's. Anything after the closing quote up to the first ")" is skipped.
std::optional<TStringCall> ParseStringCall(const std::string& Text, std::size_t ArgStart) {
  std::size_t Pos = ArgStart;
  while (Pos < Text.size() && Text[Pos] == ' ') ++Pos;
  if (Pos >= Text.size() || (Text[Pos] != '\'' && Text[Pos] != '"')) return std::nullopt;
  const char Quote = Text[Pos++];
  std::string Argument;
  while (true) {
    if (Pos >= Text.size()) return std::nullopt;
    if (Text[Pos] == Quote) {
      if (Pos + 1 < Text.size() && Text[Pos + 1] == Quote) {
        Argument += Quote;
        Pos += 2;
        continue;
      }
      ++Pos;
      break;
    }
    Argument += Text[Pos++];
  }
  const std::size_t Close = Text.find(')', Pos);
  if (Close == std::string::npos) return std::nullopt;
  return TStringCall{Close + 1, std::move(Argument)};
}

// Blanks are trimmed and one leading "+" is allowed. Any other text, a trailing character or a
// number beyond 64 bits gives 0: " +3 " gives 3, "3x" gives 0 and "-2" gives -2.
std::int64_t ParseCount(std::string_view Text) {
  const std::string Trimmed = TrimControl(Text, true, true);
  std::int64_t Value = 0;
  const char* First = Trimmed.data();
  const char* Last = Trimmed.data() + Trimmed.size();
  if (First != Last && *First == '+') ++First;
  const auto [End, Error] = std::from_chars(First, Last, Value);
  if (Error != std::errc() || End != Last || First == Last) return 0;
  return Value;
}

// Splits Text at its first separator Sep not escaped by a backslash; "\\" before a
// separator stands for one backslash and the separator counts. The escapes of Sep are
// resolved in both parts; other backslashes stay.
std::vector<std::string> SplitEscaped(std::string_view Text, char Sep, bool FirstOnly) {
  std::vector<std::string> Parts(1);
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char Ch = Text[I];
    if (Ch == '\\' && I + 1 < Text.size() && Text[I + 1] == Sep) {
      Parts.back() += Sep;
      ++I;
      continue;
    }
    // With ':' as the separator, a\\:b (two backslashes) gives "a\" and "b": one backslash is
    // kept, and the second is skipped so the separator is seen next.
    if (Ch == '\\' && I + 2 < Text.size() && Text[I + 1] == '\\' && Text[I + 2] == Sep) {
      Parts.back() += '\\';
      ++I;
      continue;
    }
    // With FirstOnly, once a second part exists, later separators stay as text: "a:b:c" gives "a"
    // and "b:c".
    if (Ch == Sep && !(FirstOnly && Parts.size() == 2)) {
      Parts.emplace_back();
      continue;
    }
    Parts.back() += Ch;
  }
  return Parts;
}

std::string ReplaceWildcard(std::string Text, const std::string& Captured) {
  const std::string Wildcard(1, WildcardChar);
  ReplaceFrom(Text, Wildcard, Captured, 0);
  return Text;
}

}  // namespace

AnsiString DecodeRuleText(std::string_view Text) {
  if (Text.find('#') == std::string_view::npos) return AnsiString(Text);
  std::string Result;
  Result.reserve(Text.size());
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const char Ch = Text[I];
    if (Ch != '#') {
      Result += Ch;
      continue;
    }
    // A "#" right after "&" and followed by digits and ";" is an HTML numeric reference and stays,
    // so "&#065;" is kept as written.
    if (I > 0 && Text[I - 1] == '&') {
      std::size_t J = I + 1;
      while (J < Text.size() && IsDigit(Text[J])) ++J;
      if (J > I + 1 && J < Text.size() && Text[J] == ';') {
        Result += Ch;
        continue;
      }
    }
    // Exactly three digits with a value up to 255 make one byte: "#065" becomes "A", while "#256"
    // and "#65" stay as text.
    if (I + 3 < Text.size() && IsDigit(Text[I + 1]) && IsDigit(Text[I + 2]) &&
        IsDigit(Text[I + 3])) {
      const int Code = (Text[I + 1] - '0') * 100 + (Text[I + 2] - '0') * 10 + (Text[I + 3] - '0');
      if (Code <= 255) {
        Result += static_cast<char>(Code);
        I += 3;
        continue;
      }
    }
    Result += Ch;
  }
  return AnsiString(std::move(Result));
}

AnsiString EvaluateCase(const AnsiString& Captured, std::string_view Choices) {
  // An empty list yields empty text, not the captured text.
  if (Choices.empty()) return {};
  const std::vector<std::string> Pairs = SplitEscaped(Choices, ';', false);
  const std::string& C = Captured.Bytes();
  for (const auto& Pair : Pairs) {
    const std::vector<std::string> KeyResult = SplitEscaped(Pair, ':', true);
    const std::string Result = KeyResult.size() > 1 ? KeyResult[1] : std::string();
    // Keys compare byte for byte, and KeyResult always has a first part. A pair without ":" has an
    // empty result.
    if (KeyResult[0] == C) return AnsiString(ReplaceWildcard(Result, C));
  }
  // Only the last pair can act as a "*" default. With no match and no default, the captured text
  // is returned. With "a:1;b:2;*:?", "b" gives "2" and "z" gives "?".
  const std::vector<std::string> Last = SplitEscaped(Pairs.back(), ':', true);
  if (Last[0] == "*") return AnsiString(ReplaceWildcard(Last.size() > 1 ? Last[1] : "", C));
  return Captured;
}

AnsiString EvaluateRuleValue(const AnsiString& Value, const AnsiString& Captured) {
  // Without WildcardChar there is no call and no placeholder, so the value is returned untouched.
  if (Value.find(WildcardChar) == AnsiString::npos) return Value;
  const std::string& C = Captured.Bytes();
  const std::string Command(1, CommandChar);
  const std::string Wildcard(1, WildcardChar);
  std::string Text = Value.Bytes();

  const auto Simple = [&](const char* Name, const std::string& Result) {
    const std::string Call = Command + Name + "(" + Wildcard + ")";
    if (Text.find(Call) != std::string::npos) ReplaceFrom(Text, Call, Result, 0);
  };
  const auto HasCall = [&](const char* Name) {
    return Text.find(Command + Name + "(" + Wildcard) != std::string::npos;
  };
  // These calls run before the bare WildcardChar is replaced; otherwise a call would lose its
  // WildcardChar and could no longer be found. HasCall looks only for the opening of a call, while
  // Simple replaces only the closed form.
  if (HasCall("UCASE")) Simple("UCASE", AnsiUpperCase(Captured).Bytes());
  if (HasCall("LCASE")) Simple("LCASE", AnsiLowerCase(Captured).Bytes());
  if (HasCall("TRIM")) Simple("TRIM", TrimControl(C, true, true));
  if (HasCall("LTRIM")) Simple("LTRIM", TrimControl(C, true, false));
  if (HasCall("RTRIM")) Simple("RTRIM", TrimControl(C, false, true));
  // Each early return skips the later stages once no WildcardChar is left to act on.
  if (Text.find(WildcardChar) == std::string::npos) return AnsiString(std::move(Text));

  enum class TFunc { LeftPart, RightPart, Strip, LStrip, RStrip, Case, Left, Right };
  struct TCallKind {
    const char* Name;
    TFunc Func;
  };
  const auto RunCalls = [&](const TCallKind& Kind) {
    // The comma after WildcardChar sets these calls apart from the simple ones. LEFT's head does
    // not match LEFTPART, whose name goes on before "(".
    const std::string Head = Command + Kind.Name + "(" + Wildcard + ",";
    std::size_t From = 0;
    for (std::size_t At = Text.find(Head, From); At != std::string::npos;
         At = Text.find(Head, From)) {
      const std::size_t ArgStart = At + Head.size();
      std::string Result;
      std::size_t End = 0;
      if (Kind.Func == TFunc::Left || Kind.Func == TFunc::Right) {
        // The count runs up to the first ")". A call without one stops this kind's scan and stays
        // in the text.
        const std::size_t Close = Text.find(')', ArgStart);
        if (Close == std::string::npos) break;
        End = Close + 1;
        const std::int64_t N =
            ParseCount(std::string_view(Text).substr(ArgStart, Close - ArgStart));
        const auto Size = static_cast<std::int64_t>(C.size());
        // With captured "abcdef", LEFT 2 gives "ab" and RIGHT 2 gives "ef". A count of 0, below 0
        // or unreadable gives nothing; a count of 6 or more gives the whole text.
        if (N <= 0)
          Result.clear();
        else if (N >= Size)
          Result = C;
        else if (Kind.Func == TFunc::Left)
          Result = C.substr(0, static_cast<std::size_t>(N));
        else
          Result = C.substr(static_cast<std::size_t>(Size - N));
      } else {
        const auto Call = ParseStringCall(Text, ArgStart);
        // An unterminated quote or a missing ")" stops the scan for this kind and leaves the call
        // as written.
        if (!Call) break;
        End = Call->End;
        const std::string& S = Call->Argument;
        switch (Kind.Func) {
          case TFunc::LeftPart: {
            // With captured "key=value" and "=", LEFTPART gives "key" and RIGHTPART gives "value".
            // If the string is empty or not found, LEFTPART gives the whole text and RIGHTPART
            // gives nothing.
            const std::size_t Found = S.empty() ? std::string::npos : C.find(S);
            Result = Found == std::string::npos ? C : C.substr(0, Found);
            break;
          }
          case TFunc::RightPart: {
            const std::size_t Found = S.empty() ? std::string::npos : C.find(S);
            Result = Found == std::string::npos ? std::string() : C.substr(Found + S.size());
            break;
          }
          case TFunc::Strip:
            Result = StripChars(C, S, true, true, false);
            break;
          case TFunc::LStrip:
            Result = StripChars(C, S, true, false, true);
            break;
          case TFunc::RStrip:
            Result = StripChars(C, S, false, true, false);
            break;
          case TFunc::Case:
            Result = EvaluateCase(Captured, S).Bytes();
            break;
          default:
            break;
        }
      }
      // Every occurrence of this exact call gets the result; the scan goes on after the
      // first one, so a result that holds a call is never evaluated again.
      const std::string CallText = Text.substr(At, End - At);
      From = ReplaceFrom(Text, CallText, Result, At);
    }
  };
  static constexpr TCallKind StringCalls[] = {
      {"LEFTPART", TFunc::LeftPart}, {"RIGHTPART", TFunc::RightPart}, {"STRIP", TFunc::Strip},
      {"LSTRIP", TFunc::LStrip},     {"RSTRIP", TFunc::RStrip},       {"CASE", TFunc::Case},
  };
  for (const auto& Kind : StringCalls) RunCalls(Kind);
  if (Text.find(WildcardChar) == std::string::npos) return AnsiString(std::move(Text));
  RunCalls({"LEFT", TFunc::Left});
  RunCalls({"RIGHT", TFunc::Right});
  // Every WildcardChar still left, whether in plain text or in an incomplete call, becomes the
  // captured text.
  ReplaceFrom(Text, Wildcard, C, 0);
  return AnsiString(std::move(Text));
}

}  // namespace quillon
