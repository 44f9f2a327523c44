#pragma once
// Translation rules: the Name=Value lines of a template's rule sections, parsed once
// and applied in order to a text. Kinds (decided per line in this order): a regular
// expression (Name starts "£RX:"), skipped (empty Name), the acute rule (Value
// "PREVACUTE", UTF-16 text only), plain, plain with marker ("¤" first in Name) and
// wildcard ("¤" elsewhere). Syntax: docs/formats/template.md.

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "articles/RegexRule.h"
#include "platform/Text.h"

namespace quillon {

// What a wildcard rule calls for the text it captured before the value is evaluated.
class TCaptureTranslator {
 public:
  virtual ~TCaptureTranslator() = default;
  virtual void TranslateCaptured(AnsiString& Captured, const AnsiString& Prefix,
                                 const AnsiString& Suffix) = 0;
};

enum class TRuleKind { Skipped, Regex, Acute, Plain, Marker, Wildcard };

struct TTranslationRule {
  TRuleKind Kind = TRuleKind::Skipped;
  // The kind on code-page text, where the acute rule does not exist.
  TRuleKind AnsiKind = TRuleKind::Skipped;
  AnsiString Name;   // decoded; markers removed for Marker rules
  AnsiString Value;  // decoded; markers removed for Marker rules
  AnsiString Prefix;
  AnsiString Suffix;
  WideString WideName;
  WideString WideValue;
  WideString WidePrefix;
  WideString WideSuffix;
  // For Regex rules; nullptr when the pattern did not compile (the rule is skipped).
  std::shared_ptr<const TRegexRule> Regex;
  // The same pattern over UTF-8, for UTF-16 text, and the value in UTF-8; nullptr when
  // it does not compile so (the code-page form then runs).
  std::shared_ptr<const TRegexRule> Utf8Regex;
  std::string Utf8Value;
};

using TRuleList = std::vector<TTranslationRule>;

// Reports a rule that cannot run (a pattern that does not compile or hits a limit).
using TRuleErrorSink = std::function<void(const std::exception&)>;

// Parses Lines into rules. A regular expression that does not compile goes to Report
// and its rule is kept as skipped.
void ParseRules(const std::vector<AnsiString>& Lines, TRuleList& Rules,
                const TRuleErrorSink& Report);

// Applies Rules in order to Text (code-page path).
void ApplyRules(const TRuleList& Rules, AnsiString& Text, TCaptureTranslator& Captures,
                const TRuleErrorSink& Report);
// The same on UTF-16 text: plain rules ignore case, the acute rule exists, wildcard
// rules take the first suffix after the first prefix and never match an empty suffix,
// and regular expressions run over the text as UTF-8, so characters outside the code
// page survive them.
void ApplyRulesW(const TRuleList& Rules, WideString& Text, TCaptureTranslator& Captures,
                 const TRuleErrorSink& Report);

}  // namespace quillon
