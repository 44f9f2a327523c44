/*
 * Trims text and applies one rewrite rule to a word. The rule is trimmed and split at its first
 * two semicolons into kind, Find and Replacement, and the upper-cased first letter of the kind
 * picks the match: E, P and W compare with SameText, while A and M search case-sensitively.
 */
#include "linguistics/WordRules.h"

namespace quillon {

AnsiString Trimmed(const AnsiString& Text) {
  std::size_t First = 0;
  std::size_t Last = Text.size();
  while (First < Last && static_cast<unsigned char>(Text[First]) <= ' ') ++First;
  while (Last > First && static_cast<unsigned char>(Text[Last - 1]) <= ' ') --Last;
  return Text.substr(First, Last - First);
}

bool ApplyWordRule(const AnsiString& Rule, const AnsiString& Word, AnsiString& Result) {
  const AnsiString Text = Trimmed(Rule);
  const auto First = Text.find(';');
  const AnsiString KindPart = Text.substr(0, First);
  if (KindPart.empty()) return false;
  AnsiString Find;
  AnsiString Replacement;
  if (First != AnsiString::npos) {
    const auto Second = Text.find(';', First + 1);
    // Text after a third semicolon stays in Replacement: "E;ies;y;x" gives "y;x".
    Find =
        Text.substr(First + 1, Second == AnsiString::npos ? AnsiString::npos : Second - First - 1);
    if (Second != AnsiString::npos) Replacement = Text.substr(Second + 1);
  }
  // This keeps every Word.size() - Find.size() below from underflowing.
  if (Find.size() > Word.size()) return false;
  const char Kind = static_cast<char>(std::toupper(static_cast<unsigned char>(KindPart[0])));
  switch (Kind) {
    case 'A': {
      if (Find.empty()) return false;
      AnsiString Out;
      std::size_t At = 0;
      // Each search resumes after the last hit, so "A;ss;s" on "mississippi" gives "misisippi".
      for (auto Hit = Word.find(Find); Hit != AnsiString::npos; Hit = Word.find(Find, At)) {
        Out += Word.substr(At, Hit - At);
        Out += Replacement;
        At = Hit + Find.size();
      }
      Out += Word.substr(At);
      // A rule that changes nothing counts as not applying.
      if (Out == Word) return false;
      Result = Out;
      return true;
    }
    case 'E': {
      // With an empty Find the rule appends: "E;;s" on "cat" gives "cats".
      const AnsiString Ending = Word.substr(Word.size() - Find.size());
      if (!Find.empty() && !SameText(Ending, Find)) return false;
      Result = Word.substr(0, Word.size() - Find.size()) + Replacement;
      return true;
    }
    case 'M': {
      if (Find.empty()) return false;
      const auto At = Word.find(Find);
      // Only the first occurrence is tried, and it needs a byte on each side: "M;a;o" turns "man"
      // into "mon" but fails on "an".
      if (At == AnsiString::npos || At < 1 || At + Find.size() > Word.size() - 1) return false;
      Result = Word.substr(0, At) + Replacement + Word.substr(At + Find.size());
      return true;
    }
    case 'P': {
      if (!Find.empty() && !SameText(Word.substr(0, Find.size()), Find)) return false;
      Result = Replacement + Word.substr(Find.size());
      return true;
    }
    case 'W':
      if (!SameText(Word, Find)) return false;
      Result = Replacement;
      return true;
    default:
      return false;
  }
}

}  // namespace quillon
