#include "linguistics/kit/LxTokenizer.h"

#include <unicode/uchar.h>

#include "linguistics/kit/LxText.h"

namespace quillon {

namespace {
bool IsSentenceEnd(std::int32_t C) { return C == '.' || C == '!' || C == '?' || C == 0x2026; }
bool IsInnerJoiner(std::int32_t C) { return C == '\'' || C == '-' || C == 0x2019; }
}  // namespace

bool TLxTokenizer::IsAbbreviation(std::string_view Word) const {
  if (!FData) return false;
  const auto* Table = FData->Table(LxAbbreviationTable);
  return Table != nullptr && Table->Find(LxLower(Word)).has_value();
}

int TLxTokenizer::Tokenize(std::string_view Text, std::span<TLxToken> Tokens,
                           std::size_t& Consumed) const {
  std::size_t Count = 0;
  std::size_t At = 0;
  Consumed = 0;
  bool SpaceBefore = true;
  while (At < Text.size()) {
    const auto [C, Size] = LxDecode(Text, At);
    if (u_isUWhiteSpace(C) || C < 0x20) {
      At += Size;
      SpaceBefore = true;
      Consumed = At;
      continue;
    }
    if (Count == Tokens.size()) return static_cast<int>(Count);
    TLxToken Token;
    Token.Offset = static_cast<std::uint32_t>(At);
    std::size_t End = At + Size;
    if (LxIsWordChar(C)) {
      while (End < Text.size()) {
        const auto [Next, NextSize] = LxDecode(Text, End);
        if (LxIsWordChar(Next)) {
          End += NextSize;
          continue;
        }
        // An apostrophe, hyphen or dot between word characters stays inside the word
        // ("don't", "ice-cream", "z.B"); a dot only when a letter follows directly.
        if ((IsInnerJoiner(Next) || Next == '.') && End + NextSize < Text.size()) {
          const auto [After, AfterSize] = LxDecode(Text, End + NextSize);
          if (LxIsWordChar(After) && (Next != '.' || u_isalpha(After))) {
            End += NextSize + AfterSize;
            continue;
          }
        }
        break;
      }
      // The dot that closes an abbreviation belongs to it and ends no sentence.
      if (End < Text.size() && Text[End] == '.' && IsAbbreviation(Text.substr(At, End - At))) {
        ++End;
      }
    } else {
      // A run of the same punctuation ("...", "!!") is one token.
      while (End < Text.size()) {
        const auto [Next, NextSize] = LxDecode(Text, End);
        if (Next != C) break;
        End += NextSize;
      }
      if (IsSentenceEnd(C)) Token.Kind |= LxTokenKind::SentenceEnd;
      if (!SpaceBefore) Token.Kind |= LxTokenKind::Attached;
    }
    Token.Length = static_cast<std::uint32_t>(End - At);
    Tokens[Count++] = Token;
    At = End;
    Consumed = At;
    SpaceBefore = false;
  }
  Consumed = Text.size();
  return static_cast<int>(Count);
}

}  // namespace quillon
