/*
 * Parses Name=Value rule lines into TTranslationRule records and applies them in list order to
 * code-page or UTF-16 text, each rule working on the output of the rules before it. ParseRules
 * settles each rule's two kinds once (Kind for UTF-16, AnsiKind for code page) and converts the
 * wide and UTF-8 forms ahead, so the apply functions only switch on a kind. Wildcard captures go
 * through the caller's TCaptureTranslator before the value is evaluated, and a rule that fails
 * goes to the error sink while the rest still run.
 */
#include "articles/TranslationRules.h"

#include "articles/RuleExpression.h"
#include "articles/TextCase.h"
#include "platform/Exceptions.h"
#include "storage/TextLines.h"

namespace quillon {

namespace {

// The head of a regular-expression rule name: CommandChar followed by "RX:"; the pattern is
// everything after it.
const AnsiString RegexHead = AnsiString(std::string{CommandChar, 'R', 'X', ':'});

AnsiString WithoutMarkers(const AnsiString& Text) {
  std::string Result;
  Result.reserve(Text.size());
  for (const char Ch : Text.View())
    if (Ch != WildcardChar) Result += Ch;
  return AnsiString(std::move(Result));
}

// Replaces each prefix-suffix span by the value evaluated on the captured text. Output is built
// apart and assigned only at the end, so a size check that raises midway leaves Text untouched. An
// empty suffix captures up to the end of the text.
void ApplyWildcard(const TTranslationRule& Rule, std::string& Text, TCaptureTranslator& Captures) {
  const std::string& Prefix = Rule.Prefix.Bytes();
  const std::string& Suffix = Rule.Suffix.Bytes();
  std::string Output;
  std::size_t Pos = 0;
  bool Matched = false;
  while (true) {
    std::size_t Start = Text.find(Prefix, Pos);
    if (Start == std::string::npos) break;
    std::size_t End = Text.size();
    if (!Suffix.empty()) {
      End = Text.find(Suffix, Start + Prefix.size());
      if (End == std::string::npos) break;
      // The innermost pair: the last prefix that still ends before this suffix.
      for (std::size_t Next = Text.find(Prefix, Start + 1);
           Next != std::string::npos && Next + Prefix.size() <= End;
           Next = Text.find(Prefix, Next + 1))
        Start = Next;
    }
    // With prefix "[" and suffix "]", "x[a[b]" first finds Start 1 and End 5; the prefix at 3 ends
    // at 4, within 5, so Start becomes 3, the capture is "b" and "x[a" is copied before the value.
    AnsiString Captured(Text.substr(Start + Prefix.size(), End - Start - Prefix.size()));
    Captures.TranslateCaptured(Captured, Rule.Prefix, Rule.Suffix);
    Output.append(Text, Pos, Start - Pos);
    Output += EvaluateRuleValue(Rule.Value, Captured).Bytes();
    CheckRenderedSize(Output.size(), "TTemplateManager.Translate");
    // Scanning resumes after the suffix, so text the value produced is never matched again by this
    // rule.
    Pos = End + Suffix.size();
    Matched = true;
  }
  if (!Matched) return;
  Output.append(Text, Pos, std::string::npos);
  Text = std::move(Output);
}

// Pairs the first suffix with the first prefix, so "x[a[b]" captures "a[b". The capture passes
// through the code page, so the translator and the value see code-page text. An empty suffix makes
// the rule do nothing here.
void ApplyWildcardW(const TTranslationRule& Rule, WideString& Text, TCaptureTranslator& Captures) {
  const WideString& Prefix = Rule.WidePrefix;
  const WideString& Suffix = Rule.WideSuffix;
  if (Suffix.empty()) return;
  WideString Output;
  std::size_t Pos = 0;
  bool Matched = false;
  while (true) {
    const std::size_t Start = Text.find(Prefix, Pos);
    if (Start == WideString::npos) break;
    const std::size_t End = Text.find(Suffix, Start + Prefix.size());
    if (End == WideString::npos) break;
    AnsiString Captured = WideToAnsi(
        std::u16string_view(Text).substr(Start + Prefix.size(), End - Start - Prefix.size()));
    Captures.TranslateCaptured(Captured, Rule.Prefix, Rule.Suffix);
    Output.append(Text, Pos, Start - Pos);
    Output += AnsiToWide(EvaluateRuleValue(Rule.Value, Captured));
    CheckRenderedSize(Output.size(), "TTemplateManager.TranslateW");
    Pos = End + Suffix.size();
    Matched = true;
  }
  if (!Matched) return;
  Output.append(Text, Pos, WideString::npos);
  Text = std::move(Output);
}

// Each marker is removed and U+0301 is inserted before the last unit already copied: for "ab|c"
// with marker "|", Out is "ab", the accent goes in at index 1, and the result is "a" U+0301 "bc".
void ApplyAcute(const WideString& Marker, WideString& Text) {
  if (Marker.empty()) return;
  std::size_t At = Text.find(Marker);
  if (At == WideString::npos) return;
  WideString Out;
  Out.reserve(Text.size() + 8);
  std::size_t Pos = 0;
  while (At != WideString::npos) {
    Out.append(Text, Pos, At - Pos);
    // The accent goes in front of the character before the marker; with none before
    // it the marker alone goes.
    if (!Out.empty()) Out.insert(Out.size() - 1, 1, u'\u0301');
    Pos = At + Marker.size();
    At = Text.find(Marker, Pos);
  }
  Out.append(Text, Pos, WideString::npos);
  Text = std::move(Out);
}

// False when the rule could not run; Text is then unchanged.
bool ApplyRegex(const TTranslationRule& Rule, std::string& Text, const TRuleErrorSink& Report) {
  if (!Rule.Regex) return false;
  try {
    // Text is assigned only after Replace returns, so a pattern that raises leaves it as it was.
    Text = Rule.Regex->Replace(Text, Rule.Value.View());
    return true;
  } catch (const EQuillonException& E) {
    if (Report) Report(E);
    return false;
  }
}

}  // namespace

// A line without a name gives no rule, nor does a non-regex line whose decoded name is empty.
// Regex rules are kept even when compiling raised.
void ParseRules(const std::vector<AnsiString>& Lines, TRuleList& Rules,
                const TRuleErrorSink& Report) {
  for (const auto& Line : Lines) {
    const TNameValue Split = SplitNameValue(Line);
    if (!Split.HasName) continue;
    TTranslationRule Rule;
    Rule.Name = DecodeRuleText(Split.Name);
    Rule.Value = DecodeRuleText(Split.Value);
    if (Rule.Name.starts_with(RegexHead)) {
      Rule.Kind = Rule.AnsiKind = TRuleKind::Regex;
      try {
        Rule.Regex = std::make_shared<const TRegexRule>(Rule.Name.View().substr(RegexHead.size()));
        try {
          const AnsiString Pattern(Rule.Name.View().substr(RegexHead.size()));
          // A second compilation over UTF-8, tried only once the code-page pattern compiled; if it
          // fails, Utf8Regex stays null and nothing is reported.
          Rule.Utf8Regex = std::make_shared<const TRegexRule>(AnsiToUtf8(Pattern), true);
          Rule.Utf8Value = AnsiToUtf8(Rule.Value);
        } catch (const EQuillonException&) {
          // A pattern that compiles on bytes only: the code-page form runs.
        }
      } catch (const EQuillonException& E) {
        if (Report) Report(E);
      }
      Rules.push_back(std::move(Rule));
      continue;
    }
    if (Rule.Name.empty()) continue;
    // The first WildcardChar decides the kind: none gives a plain rule, one at position 0 a marker
    // rule, and one elsewhere splits the name, so "ab", WildcardChar, "cd" gives Prefix "ab" and
    // Suffix "cd".
    const std::size_t Marker = Rule.Name.find(WildcardChar);
    if (Marker == AnsiString::npos) {
      Rule.AnsiKind = TRuleKind::Plain;
    } else if (Marker == 0) {
      Rule.AnsiKind = TRuleKind::Marker;
    } else {
      Rule.AnsiKind = TRuleKind::Wildcard;
      Rule.Prefix = Rule.Name.substr(0, Marker);
      Rule.Suffix = Rule.Name.substr(Marker + 1);
      Rule.WidePrefix = AnsiToWide(Rule.Prefix);
      Rule.WideSuffix = AnsiToWide(Rule.Suffix);
    }
    // Value "PREVACUTE" makes this the acute rule on UTF-16 text only; AnsiKind keeps the kind
    // found above, so code-page text treats it as a plain replacement.
    Rule.Kind = Rule.Value == "PREVACUTE" ? TRuleKind::Acute : Rule.AnsiKind;
    if (Rule.AnsiKind == TRuleKind::Marker) {
      Rule.Name = WithoutMarkers(Rule.Name);
      if (Rule.Kind == TRuleKind::Marker) Rule.Value = WithoutMarkers(Rule.Value);
    }
    // The acute rule looks for its name as decoded, markers included, because ApplyAcute searches
    // for that exact text.
    Rule.WideName =
        AnsiToWide(Rule.Kind == TRuleKind::Acute ? DecodeRuleText(Split.Name) : Rule.Name);
    Rule.WideValue = AnsiToWide(Rule.Value);
    Rules.push_back(std::move(Rule));
  }
}

void ApplyRules(const TRuleList& Rules, AnsiString& Text, TCaptureTranslator& Captures,
                const TRuleErrorSink& Report) {
  std::string Work = std::move(Text).Bytes();
  for (const auto& Rule : Rules) {
    // A rule that cannot finish leaves the text as it was before it.
    try {
      switch (Rule.AnsiKind) {
        case TRuleKind::Regex:
          ApplyRegex(Rule, Work, Report);
          break;
        case TRuleKind::Plain:
        case TRuleKind::Marker: {
          // A PREVACUTE rule is a plain one here: the value is the literal text.
          const AnsiString& Value =
              Rule.Kind == TRuleKind::Acute && Rule.AnsiKind == TRuleKind::Marker
                  ? WithoutMarkers(Rule.Value)
                  : Rule.Value;
          // Case-sensitive on code-page text, unlike the UTF-16 path; a result over
          // MaxRenderedText raises and is caught below with Work unchanged.
          ReplaceAll(Work, Rule.Name.View(), Value.View(), false);
          break;
        }
        case TRuleKind::Wildcard:
          ApplyWildcard(Rule, Work, Captures);
          break;
        case TRuleKind::Skipped:
        case TRuleKind::Acute:
          break;
      }
    } catch (const EQuillonException& E) {
      if (Report) Report(E);
    }
  }
  Text = AnsiString(std::move(Work));
}

void ApplyRulesW(const TRuleList& Rules, WideString& Text, TCaptureTranslator& Captures,
                 const TRuleErrorSink& Report) {
  for (const auto& Rule : Rules) {
    try {
      switch (Rule.Kind) {
        case TRuleKind::Regex: {
          if (Rule.Utf8Regex) {
            // Not through the code page: a character it lacks would become '?'.
            try {
              // Text is replaced only when both conversions and the replacement succeed; a failure
              // is reported, and the code-page form is not tried.
              Text = Utf8ToWide(Rule.Utf8Regex->Replace(WideToUtf8(Text), Rule.Utf8Value));
            } catch (const EQuillonException& E) {
              if (Report) Report(E);
            }
            break;
          }
          if (!Rule.Regex) break;
          // For a pattern that compiles only on bytes: the text goes through the code page and
          // back, so characters outside it are lost even when nothing matches.
          std::string Narrow = WideToAnsi(Text).Bytes();
          if (ApplyRegex(Rule, Narrow, Report)) Text = AnsiToWide(AnsiString(std::move(Narrow)));
          break;
        }
        case TRuleKind::Acute:
          ApplyAcute(Rule.WideName, Text);
          break;
        case TRuleKind::Plain:
        case TRuleKind::Marker:
          // Case-blind; the name and value were converted, with markers already removed, when the
          // rules were parsed.
          ReplaceAll(Text, Rule.WideName, Rule.WideValue, true);
          break;
        case TRuleKind::Wildcard:
          ApplyWildcardW(Rule, Text, Captures);
          break;
        case TRuleKind::Skipped:
          break;
      }
    } catch (const EQuillonException& E) {
      if (Report) Report(E);
    }
  }
}

}  // namespace quillon
