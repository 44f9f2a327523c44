#include "capture/CaptureText.h"

#include <vector>

namespace quillon::capture {
namespace {

constexpr char32_t Replacement = 0xFFFD;

bool IsSpace(char32_t Ch) {
  return Ch == ' ' || (Ch >= 0x09 && Ch <= 0x0D) || Ch == 0xA0 || Ch == 0x1680 ||
         (Ch >= 0x2000 && Ch <= 0x200B) || Ch == 0x2028 || Ch == 0x2029 || Ch == 0x202F ||
         Ch == 0x205F || Ch == 0x3000 || Ch == 0xFEFF;
}

// Letters and digits of every script count; among the characters below U+00C0 and the
// punctuation blocks, only letters and digits do.
bool IsWordChar(char32_t Ch) {
  if (Ch < 0x80) return (Ch >= '0' && Ch <= '9') || ((Ch | 0x20) >= 'a' && (Ch | 0x20) <= 'z');
  if (Ch < 0xC0) return Ch == 0xAA || Ch == 0xB5 || Ch == 0xBA;
  if (Ch == 0xD7 || Ch == 0xF7) return false;
  if (Ch >= 0x2000 && Ch <= 0x2BFF) return false;  // punctuation, symbols, arrows
  if (Ch >= 0x3000 && Ch <= 0x303F) return false;
  if (Ch >= 0xFE30 && Ch <= 0xFE6F) return false;
  if (Ch >= 0xFF00 && Ch <= 0xFF0F) return false;
  return Ch != Replacement;
}

// Joins a word when letters stand on both sides: "don't", "well-known".
bool IsJoiner(char32_t Ch) { return Ch == '\'' || Ch == '-' || Ch == 0x2019 || Ch == 0x2010; }

bool EndsSentence(char32_t Ch) { return Ch == '.' || Ch == '!' || Ch == '?' || Ch == ';'; }

// A byte that starts no valid sequence (an overlong form, an encoded surrogate, a code
// point above U+10FFFF, a cut sequence) becomes U+FFFD and decoding goes on after it.
std::vector<char32_t> Decode(std::string_view Text, std::size_t MaxChars) {
  std::vector<char32_t> Result;
  std::size_t At = 0;
  while (At < Text.size() && Result.size() < MaxChars) {
    const auto Lead = static_cast<unsigned char>(Text[At]);
    std::size_t Length = 0;
    char32_t Code = 0;
    char32_t Min = 0;
    if (Lead < 0x80) {
      Length = 1, Code = Lead;
    } else if (Lead >= 0xC2 && Lead < 0xE0) {
      Length = 2, Code = Lead & 0x1FU, Min = 0x80;
    } else if (Lead >= 0xE0 && Lead < 0xF0) {
      Length = 3, Code = Lead & 0x0FU, Min = 0x800;
    } else if (Lead >= 0xF0 && Lead < 0xF5) {
      Length = 4, Code = Lead & 0x07U, Min = 0x10000;
    }
    bool Valid = Length > 0 && At + Length <= Text.size();
    for (std::size_t Index = 1; Valid && Index < Length; ++Index) {
      const auto Next = static_cast<unsigned char>(Text[At + Index]);
      Valid = (Next & 0xC0U) == 0x80;
      Code = (Code << 6U) | (Next & 0x3FU);
    }
    if (Valid && Length > 1)
      Valid = Code >= Min && Code <= 0x10FFFF && !(Code >= 0xD800 && Code <= 0xDFFF);
    Result.push_back(Valid ? Code : Replacement);
    At += Valid ? Length : 1;
  }
  return Result;
}

void Encode(char32_t Ch, std::string& Out) {
  if (Ch < 0x80) {
    Out += static_cast<char>(Ch);
  } else if (Ch < 0x800) {
    Out += static_cast<char>(0xC0 | (Ch >> 6U));
    Out += static_cast<char>(0x80 | (Ch & 0x3FU));
  } else if (Ch < 0x10000) {
    Out += static_cast<char>(0xE0 | (Ch >> 12U));
    Out += static_cast<char>(0x80 | ((Ch >> 6U) & 0x3FU));
    Out += static_cast<char>(0x80 | (Ch & 0x3FU));
  } else {
    Out += static_cast<char>(0xF0 | (Ch >> 18U));
    Out += static_cast<char>(0x80 | ((Ch >> 12U) & 0x3FU));
    Out += static_cast<char>(0x80 | ((Ch >> 6U) & 0x3FU));
    Out += static_cast<char>(0x80 | (Ch & 0x3FU));
  }
}

std::string Encode(const std::vector<char32_t>& Text, std::size_t From, std::size_t To) {
  std::string Out;
  for (std::size_t At = From; At < To; ++At) Encode(Text[At], Out);
  return Out;
}

}  // namespace

std::string_view CutUtf8(std::string_view Text, std::size_t MaxBytes) {
  if (Text.size() <= MaxBytes) return Text;
  std::size_t End = MaxBytes;
  // Back over continuation bytes to the start of the sequence that the cut would split.
  while (End > 0 && (static_cast<unsigned char>(Text[End]) & 0xC0U) == 0x80) --End;
  return Text.substr(0, End);
}

TCapturedText CaptureText(std::string_view Selection) {
  // One space for each run of white space, none at the ends.
  std::vector<char32_t> Text;
  for (const char32_t Ch : Decode(Selection, MaxCapturedChars)) {
    if (IsSpace(Ch)) {
      if (!Text.empty() && Text.back() != ' ') Text.push_back(' ');
    } else {
      Text.push_back(Ch);
    }
  }
  if (!Text.empty() && Text.back() == ' ') Text.pop_back();

  TCapturedText Result;
  std::size_t Start = 0;
  while (Start < Text.size() && !IsWordChar(Text[Start])) ++Start;
  if (Start == Text.size()) return Result;
  std::size_t End = Start;
  while (End < Text.size() &&
         (IsWordChar(Text[End]) || (IsJoiner(Text[End]) && End + 1 < Text.size() &&
                                    IsWordChar(Text[End + 1]) && IsWordChar(Text[End - 1]))))
    ++End;
  Result.Word = Encode(Text, Start, End);

  // The sentence: from the start of the selection to the first sentence mark after the
  // word that a space or the end follows, the mark kept.
  std::size_t SentenceEnd = End;
  while (SentenceEnd < Text.size() &&
         !(EndsSentence(Text[SentenceEnd]) &&
           (SentenceEnd + 1 == Text.size() || Text[SentenceEnd + 1] == ' ')))
    ++SentenceEnd;
  if (SentenceEnd < Text.size()) ++SentenceEnd;
  // Punctuation alone around the word ("houses," or "(house)") is no context.
  bool MoreThanWord = false;
  for (std::size_t At = 0; At < SentenceEnd && !MoreThanWord; ++At)
    MoreThanWord = (At < Start || At >= End) && (IsWordChar(Text[At]) || Text[At] == ' ');
  if (MoreThanWord) {
    Result.Context = Encode(Text, 0, SentenceEnd);
    Result.StartPos = static_cast<std::int32_t>(Encode(Text, 0, Start).size());
  }
  return Result;
}

}  // namespace quillon::capture
