/*
 * Reads a Hunspell .aff and .dic pair into affix classes keyed by flag and a list of stems, then
 * expands those stems into word forms. The constructor reads both files whole, widens them from
 * ISO 8859-1 when SET asks for it, and gathers the FLAG, special-flag and affix lines before
 * turning any of them into rules. Rules (strip, add, continuation flags, condition) are grouped
 * under their flag in FAffixes, and each .dic line becomes a stem with its flags in FStems. Expand
 * walks the stems in file order, applying each stem's flags, one level of continuation suffixes
 * and cross-product prefixes, and hands every form to a callback. Text is held as UTF-32 inside
 * and is UTF-8 at both edges.
 */
#include "Hunspell.h"

#include <unicode/utf8.h>

#include <fstream>
#include <sstream>

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"

namespace quillon::lxc {

namespace {

// Each malformed sequence that U8_NEXT rejects becomes one U+FFFD, so bad bytes never stop the
// decoding.
std::u32string Decode(std::string_view Text) {
  std::u32string Out;
  const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Text.data());
  const auto Length = static_cast<std::int32_t>(Text.size());
  std::int32_t I = 0;
  while (I < Length) {
    UChar32 C = 0;
    U8_NEXT(Bytes, I, Length, C);
    Out.push_back(C < 0 ? U'\uFFFD' : static_cast<char32_t>(C));
  }
  return Out;
}

// A value that U8_APPEND refuses, such as a surrogate or one above U+10FFFF, is dropped rather
// than written.
std::string Encode(const std::u32string& Text) {
  std::string Out;
  for (const char32_t C : Text) {
    char Buffer[4];
    std::int32_t Length = 0;
    UBool Error = false;
    U8_APPEND(reinterpret_cast<std::uint8_t*>(Buffer), Length, 4, static_cast<UChar32>(C), Error);
    if (!Error) Out.append(Buffer, static_cast<std::size_t>(Length));
  }
  return Out;
}

// Each ISO 8859-1 byte is the code point of the same value, so widening byte by byte and encoding
// gives UTF-8; for example, byte 0xE4 becomes C3 A4.
std::string Latin1ToUtf8(std::string_view Text) {
  std::u32string Wide;
  for (const char C : Text) Wide.push_back(static_cast<unsigned char>(C));
  return Encode(Wide);
}

// Splits on any run of whitespace; a blank line gives no fields.
std::vector<std::string> Fields(const std::string& Line) {
  std::vector<std::string> Out;
  std::istringstream In(Line);
  std::string Field;
  while (In >> Field) Out.push_back(Field);
  return Out;
}

// Only a failure to open raises; the whole file is read into memory.
std::string ReadAll(const std::string& Path) {
  std::string Bytes;
  std::ifstream In(Path, std::ios::binary);
  if (!In) {
    Raise<EqlFileException>(ErrorCode::FileNotFound, "THunspellDictionary",
                            "cannot read '" + Path + "'");
  }
  std::ostringstream Buffer;
  Buffer << In.rdbuf();
  return Buffer.str();
}

}  // namespace

// Numeric flags: decimal digits accumulate, a comma ends a flag, and any other character is
// ignored, so "12,3" gives {12, 3} and "1a2" gives {12}; an empty run of digits adds nothing.
std::vector<std::uint32_t> THunspellDictionary::ParseFlags(std::string_view Text) const {
  std::vector<std::uint32_t> Flags;
  if (FFlagKind == TFlagKind::Number) {
    std::uint32_t Value = 0;
    bool Any = false;
    for (const char C : Text) {
      if (C >= '0' && C <= '9') {
        Value = Value * 10 + static_cast<std::uint32_t>(C - '0');
        Any = true;
      } else if (C == ',') {
        if (Any) Flags.push_back(Value);
        Value = 0;
        Any = false;
      }
    }
    if (Any) Flags.push_back(Value);
    return Flags;
  }
  const std::u32string Chars = Decode(Text);
  // Long flags take two code points each, the first packed into the upper 16 bits, so "Aa" gives
  // 0x410061; an odd last character is dropped. Otherwise each code point is one flag.
  if (FFlagKind == TFlagKind::Long) {
    for (std::size_t I = 0; I + 1 < Chars.size(); I += 2) {
      Flags.push_back((static_cast<std::uint32_t>(Chars[I]) << 16) | Chars[I + 1]);
    }
  } else {
    for (const char32_t C : Chars) Flags.push_back(C);
  }
  return Flags;
}

// Each character position gets one set: "[...]" is a set, "[^...]" a negated set, "." a negated
// empty set that any character passes, and any other character a set of one. "[^aeiou]y" gives
// (negated "aeiou"), (plain "y"), and a lone "." gives no sets and matches every word.
THunspellDictionary::TCondition THunspellDictionary::ParseCondition(const std::u32string& Text) {
  TCondition Condition;
  if (Text == U".") return Condition;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    if (Text[I] == U'[') {
      const auto End = Text.find(U']', I);
      // An unclosed "[" ends the condition, and the sets read so far are kept.
      if (End == std::u32string::npos) break;
      std::u32string Set = Text.substr(I + 1, End - I - 1);
      const bool Negated = !Set.empty() && Set[0] == U'^';
      if (Negated) Set.erase(0, 1);
      Condition.Sets.emplace_back(Negated, Set);
      I = End;
    } else if (Text[I] == U'.') {
      Condition.Sets.emplace_back(true, std::u32string());
    } else {
      Condition.Sets.emplace_back(false, std::u32string(1, Text[I]));
    }
  }
  return Condition;
}

// The sets are laid over the last Count characters for a suffix or the first Count for a prefix,
// and a position fails when the character's membership equals the negation flag. For "baby" and
// "[^aeiou]y", 'b' lies outside "aeiou" and 'y' is in "y", so it matches. A word shorter than the
// condition never matches.
bool THunspellDictionary::Matches(const TCondition& Condition, const std::u32string& Word,
                                  bool AtEnd) {
  const std::size_t Count = Condition.Sets.size();
  if (Count > Word.size()) return false;
  const std::size_t Start = AtEnd ? Word.size() - Count : 0;
  for (std::size_t I = 0; I < Count; ++I) {
    const auto& [Negated, Set] = Condition.Sets[I];
    const bool In = Set.find(Word[Start + I]) != std::u32string::npos;
    if (In == Negated) return false;
  }
  return true;
}

// Flag 0 marks a special flag the .aff never set, so it matches no stem.
bool THunspellDictionary::Has(const std::vector<std::uint32_t>& Flags, std::uint32_t Flag) const {
  return Flag != 0 && std::find(Flags.begin(), Flags.end(), Flag) != Flags.end();
}

THunspellDictionary::THunspellDictionary(const std::string& AffPath, const std::string& DicPath) {
  std::string Aff = ReadAll(AffPath);
  std::string Dic = ReadAll(DicPath);
  bool Latin1 = false;
  {
    std::istringstream In(Aff);
    std::string Line;
    while (std::getline(In, Line)) {
      const auto F = Fields(Line);
      if (F.size() >= 2 && F[0] == "SET") Latin1 = F[1].find("8859-1") != std::string::npos;
    }
  }
  if (Latin1) {
    Aff = Latin1ToUtf8(Aff);
    Dic = Latin1ToUtf8(Dic);
  }
  std::istringstream In(Aff);
  std::string Line;
  std::map<std::string, std::uint32_t> Special;
  std::vector<std::vector<std::string>> RuleLines;
  while (std::getline(In, Line)) {
    // Stripping the CR of CRLF files keeps it out of the last field.
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    const auto F = Fields(Line);
    if (F.empty() || F[0][0] == '#') continue;
    if (F[0] == "FLAG" && F.size() >= 2) {
      if (F[1] == "long") FFlagKind = TFlagKind::Long;
      if (F[1] == "num") FFlagKind = TFlagKind::Number;
    } else if ((F[0] == "NEEDAFFIX" || F[0] == "FORBIDDENWORD" || F[0] == "ONLYINCOMPOUND") &&
               F.size() >= 2) {
      Special[F[0]] = 0;
      RuleLines.push_back(F);
    } else if ((F[0] == "SFX" || F[0] == "PFX") && F.size() >= 4) {
      RuleLines.push_back(F);
    }
  }
  // Flags are parsed once the flag kind is known, wherever FLAG stood.
  std::map<std::uint32_t, std::size_t> Pending;
  // Each special-flag line takes the first flag of its field, or 0 when there is none.
  for (const auto& F : RuleLines) {
    if (F[0] == "NEEDAFFIX" || F[0] == "FORBIDDENWORD" || F[0] == "ONLYINCOMPOUND") {
      const auto Flags = ParseFlags(F[1]);
      const std::uint32_t Flag = Flags.empty() ? 0 : Flags[0];
      if (F[0] == "NEEDAFFIX") FNeedAffix = Flag;
      if (F[0] == "FORBIDDENWORD") FForbidden = Flag;
      if (F[0] == "ONLYINCOMPOUND") FOnlyInCompound = Flag;
      continue;
    }
    const auto Names = ParseFlags(F[1]);
    if (Names.empty()) continue;
    const std::uint32_t Name = Names[0];
    auto& Affix = FAffixes[Name];
    // A line counts as a header only while no rules of that flag are still owed (Pending is 0),
    // its third field is Y or N, and it has exactly four fields. It sets cross-product, suffix or
    // prefix, and the number of rule lines to follow. Pending[Name] inserts 0 for a new flag.
    if (Pending[Name] == 0 && (F[2] == "Y" || F[2] == "N") && F.size() == 4) {
      Affix.Cross = F[2] == "Y";
      Affix.Suffix = F[0] == "SFX";
      Pending[Name] = static_cast<std::size_t>(std::atoi(F[3].c_str()));
      continue;
    }
    if (F.size() < 5 && !(F.size() == 4)) continue;
    if (Pending[Name] > 0) --Pending[Name];
    TRule Rule;
    // A "0" strip or add is empty text, and text after "/" in the add field is continuation flags,
    // so "ies/XY" adds "ies" and carries X and Y.
    Rule.Strip = F[2] == "0" ? std::u32string() : Decode(F[2]);
    std::string Add = F[3];
    if (const auto Slash = Add.find('/'); Slash != std::string::npos) {
      Rule.Continuation = ParseFlags(std::string_view(Add).substr(Slash + 1));
      Add.resize(Slash);
    }
    Rule.Add = Add == "0" ? std::u32string() : Decode(Add);
    // A rule line without a condition field takes ".", which matches any word.
    Rule.Condition = ParseCondition(Decode(F.size() >= 5 ? F[4] : "."));
    Affix.Rules.push_back(std::move(Rule));
  }
  std::istringstream DicIn(Dic);
  bool First = true;
  while (std::getline(DicIn, Line)) {
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    // The first .dic line holds the stem count and is skipped.
    if (First) {
      First = false;
      continue;
    }
    if (Line.empty() || Line[0] == '#' || Line[0] == '\t') continue;
    // The word ends at the first unescaped "/" or at a blank or tab (morphology follows).
    std::string Word;
    std::string FlagText;
    std::size_t I = 0;
    // For example, "a\/b/XY po:noun" gives the word "a/b" and the flags "XY".
    for (; I < Line.size(); ++I) {
      if (Line[I] == '\\' && I + 1 < Line.size() && Line[I + 1] == '/') {
        Word += '/';
        ++I;
      } else if (Line[I] == '/') {
        const auto End = Line.find_first_of(" \t", I + 1);
        FlagText = Line.substr(I + 1, End == std::string::npos ? std::string::npos : End - I - 1);
        break;
      } else if (Line[I] == '\t' || Line[I] == ' ') {
        break;
      } else {
        Word += Line[I];
      }
    }
    // A line that starts with "/" or a blank has no word and is skipped.
    if (Word.empty()) continue;
    FStems.push_back({Decode(Word), ParseFlags(FlagText)});
  }
}

// Each TForm refers to Form, Stem and Add, which the next Send overwrites, so Emit must copy
// whatever it keeps beyond the call. Sent resets for each stem, and the bare stem counts toward
// MaxPerStem.
void THunspellDictionary::Expand(const std::function<void(const TForm&)>& Emit,
                                 const TLimits& Limits) const {
  const std::size_t MaxPerStem = Limits.MaxPerStem;
  const bool Continuations = Limits.Continuations;
  std::string Form, Stem, Add;
  std::size_t Sent = 0;
  const auto Send = [&](const std::u32string& F, const std::u32string& S, const std::u32string& A,
                        bool Prefixed) {
    if (MaxPerStem > 0 && Sent >= MaxPerStem) return;
    ++Sent;
    Form = Encode(F);
    Stem = Encode(S);
    Add = Encode(A);
    Emit(TForm{Form, Stem, Add, Prefixed});
  };
  // The condition is tested on the word before stripping: strip "y", add "ies" and condition
  // "[^aeiou]y" turn "baby" into "babies". A result left empty is refused.
  const auto ApplySuffix = [](const TRule& Rule, const std::u32string& Word, std::u32string& Out) {
    if (Word.size() < Rule.Strip.size() || !Word.ends_with(Rule.Strip)) return false;
    if (!Matches(Rule.Condition, Word, true)) return false;
    Out = Word.substr(0, Word.size() - Rule.Strip.size()) + Rule.Add;
    return !Out.empty();
  };
  // Mirrors the suffix case at the start of the word: the strip must lead it, and the add goes in
  // front.
  const auto ApplyPrefix = [](const TRule& Rule, const std::u32string& Word, std::u32string& Out) {
    if (Word.size() < Rule.Strip.size() || !Word.starts_with(Rule.Strip)) return false;
    if (!Matches(Rule.Condition, Word, false)) return false;
    Out = Rule.Add + Word.substr(Rule.Strip.size());
    return !Out.empty();
  };
  std::u32string Suffixed, Twice, Prefixed;
  for (const auto& Entry : FStems) {
    // A forbidden stem yields no form at all, not even through its affixes.
    if (Has(Entry.Flags, FForbidden)) continue;
    Sent = 0;
    // The bare stem is sent only when it needs no affix and is not compound-only.
    if (!Has(Entry.Flags, FNeedAffix) && !Has(Entry.Flags, FOnlyInCompound)) {
      Send(Entry.Word, Entry.Word, {}, false);
    }
    for (const std::uint32_t Flag : Entry.Flags) {
      const auto It = FAffixes.find(Flag);
      if (It == FAffixes.end()) continue;
      const TAffix& Affix = It->second;
      for (const TRule& Rule : Affix.Rules) {
        if (Affix.Suffix) {
          if (!ApplySuffix(Rule, Entry.Word, Suffixed)) continue;
          // A suffixed form whose continuation carries NEEDAFFIX is held back itself but still
          // feeds the continuation suffixes below.
          if (!Has(Rule.Continuation, FNeedAffix)) Send(Suffixed, Entry.Word, Rule.Add, false);
          // Only one level: continuation suffixes apply to the once-suffixed form, their own
          // continuations are not followed, and continuation prefixes are skipped.
          for (const std::uint32_t Next :
               Continuations ? Rule.Continuation : std::vector<std::uint32_t>{}) {
            const auto Second = FAffixes.find(Next);
            if (Second == FAffixes.end() || !Second->second.Suffix) continue;
            for (const TRule& Rule2 : Second->second.Rules) {
              if (ApplySuffix(Rule2, Suffixed, Twice)) Send(Twice, Entry.Word, Rule2.Add, false);
            }
          }
          // Cross product: each cross-product prefix among the stem's own flags is applied to the
          // suffixed form, reporting the first suffix's add. Twice-suffixed forms get no prefix.
          if (!Affix.Cross || !Limits.Prefixes) continue;
          for (const std::uint32_t PrefixFlag : Entry.Flags) {
            const auto P = FAffixes.find(PrefixFlag);
            if (P == FAffixes.end() || P->second.Suffix || !P->second.Cross) continue;
            for (const TRule& Rule2 : P->second.Rules) {
              if (ApplyPrefix(Rule2, Suffixed, Prefixed))
                Send(Prefixed, Entry.Word, Rule.Add, true);
            }
          }
        } else if (Limits.Prefixes && ApplyPrefix(Rule, Entry.Word, Prefixed)) {
          Send(Prefixed, Entry.Word, {}, true);
        }
      }
    }
  }
}

}  // namespace quillon::lxc
