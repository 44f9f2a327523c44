#pragma once
// The per-language rewrite rules of words ("Kind;Find;Replacement" in the language's
// ini file): A replaces every Find, E replaces an ending, M a middle part, P a
// beginning, W the whole word.

#include "platform/Text.h"

namespace quillon {

// Applies Rule to Word. True, with Result set, when the rule applies; an empty or
// unknown kind, or a Find longer than Word, never applies.
bool ApplyWordRule(const AnsiString& Rule, const AnsiString& Word, AnsiString& Result);

// Text without the blanks and control characters (bytes up to ' ') at either end; the
// rules and the kit's analyses are trimmed alike.
AnsiString Trimmed(const AnsiString& Text);

}  // namespace quillon
