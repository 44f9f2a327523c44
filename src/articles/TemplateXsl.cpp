#include "articles/TemplateXsl.h"

#include <string>
#include <type_traits>

#include "articles/RuleExpression.h"
#include "articles/TextCase.h"
#include "articles/XslTransform.h"
#include "platform/Exceptions.h"
#include "storage/TextLines.h"

namespace quillon {
namespace {

// How each form becomes the processor's UTF-8 and comes back.
std::string ToUtf8(const AnsiString& Text) { return AnsiToUtf8(Text); }
std::string ToUtf8(const WideString& Text) { return WideToUtf8(Text); }
template <class S>
S FromUtf8(const std::string& Text);
template <>
AnsiString FromUtf8<AnsiString>(const std::string& Text) {
  return Utf8ToAnsi(Text);
}
template <>
WideString FromUtf8<WideString>(const std::string& Text) {
  return Utf8ToWide(Text);
}

bool HasWildcard(const AnsiString& Name) { return Name.find(WildcardChar) != AnsiString::npos; }

// The style-sheet section for Name in section Kind (TRANSXSL, TRANSDXSL); empty when
// none applies or it names no section.
AnsiString SectionFor(const TVexMemIniFile& Template, const AnsiString& Kind,
                      const AnsiString& Name) {
  AnsiString Section = Template.ReadString(Kind, Name, "");
  if (Section.empty() && Name != "@TEMPLATESTART" && Name != "TEMPLATESTART" && !HasWildcard(Name))
    Section = Template.ReadString(Kind, "*", "");
  return !Section.empty() && Template.SectionExists(Section) ? Section : AnsiString();
}

// Captured text is a fragment; the processor wants one element around it.
template <class S>
void WrapCaptured(const AnsiString& Name, S& Text) {
  if (HasWildcard(Name)) Text = FromUtf8<S>("<ROOT>") + Text + FromUtf8<S>("</ROOT>");
}

template <class S>
void StripSpan(S& Text) {
  const S Open = FromUtf8<S>("<SPAN>");
  const S Close = FromUtf8<S>("</SPAN>");
  if (Text.size() >= Open.size() + Close.size() && Text.starts_with(Open) && Text.ends_with(Close))
    Text = Text.substr(Open.size(), Text.size() - Open.size() - Close.size());
}

// The serialiser ends its output with a line break that is not part of the result.
std::string TrimmedOutput(const TXslResult& Result) {
  std::string Output = Result.Output;
  while (!Output.empty() && (Output.back() == '\n' || Output.back() == '\r')) Output.pop_back();
  return Output;
}

// UTF-8 text with the entities of section ENTITIES set in.
std::string ExpandEntities(const TVexMemIniFile& Template, std::string Result,
                           TTemplateErrors& Errors) {
  const auto* Lines = Template.SectionStrings("ENTITIES");
  if (Lines == nullptr || Lines->empty()) return Result;
  // Declared entities are set in as text before parsing, so the parser never needs a
  // document type declaration and no entity can expand another.
  for (const auto& Line : *Lines) {
    const TNameValue Split = SplitNameValue(Line);
    std::string_view Name = Split.Name;
    while (!Name.empty() && static_cast<unsigned char>(Name.front()) <= 32) Name.remove_prefix(1);
    while (!Name.empty() && static_cast<unsigned char>(Name.back()) <= 32) Name.remove_suffix(1);
    if (Name.empty()) continue;
    try {
      ReplaceAll(Result, "&" + AnsiToUtf8(DecodeRuleText(Name)) + ";",
                 AnsiToUtf8(DecodeRuleText(Split.Value)), false);
    } catch (const EQuillonException& E) {
      // Too much text: this entity stays unexpanded and the parser will say so.
      Errors.push_back({E.what()});
    }
  }
  return Result;
}

}  // namespace

template <class S>
bool TransformXslWith(const TVexMemIniFile& Template, const AnsiString& Name, S& Text,
                      TTemplateErrors& Errors) {
  if (Text.empty()) return true;
  const AnsiString Section = SectionFor(Template, "TRANSXSL", Name);
  if (Section.empty()) return false;
  WrapCaptured(Name, Text);
  const TXslResult Result = ApplyXsl(ToUtf8(Text), AnsiToUtf8(Template.SectionText(Section)));
  if (!Result.Ok()) {
    Errors.push_back(
        {"Error during XSL transformation - " + Result.Message() + " (TXslTransform): "});
    return true;
  }
  Text = FromUtf8<S>(TrimmedOutput(Result));
  return true;
}

template <class S>
void TransformDomXslWith(const TVexMemIniFile& Template, const AnsiString& Name, S& Text,
                         TTemplateErrors& Errors) {
  if (Text.empty()) return;
  const AnsiString Section = SectionFor(Template, "TRANSDXSL", Name);
  if (Section.empty()) return;
  WrapCaptured(Name, Text);
  const TXslResult Result = ApplyXsl(ExpandEntities(Template, ToUtf8(Text), Errors),
                                     AnsiToUtf8(Template.SectionText(Section)));
  if constexpr (std::is_same_v<S, WideString>) {
    const WideString ErrorText = u"Error in article";
    if (Result.Stage == TXslResult::TStage::SourceFailed) Text = ErrorText;
    StripSpan(Text);
    if (Result.Stage != TXslResult::TStage::Done) {
      Text = ErrorText;
      return;
    }
    // The processor's output is taken only in UTF-16; a sheet that asks for another
    // output encoding leaves the text as it was.
    const std::string Encoding = AsciiLower(Result.DeclaredEncoding);
    if (!Encoding.empty() && Encoding != "utf-16") return;
    Text = Utf8ToWide(TrimmedOutput(Result));
  } else {
    if (Result.Stage == TXslResult::TStage::SourceFailed) {
      for (const auto& Message : Result.Messages) Errors.push_back({Message});
      return;
    }
    if (!Result.Ok()) {
      Errors.push_back({"Error during DXSL transformation"});
      return;
    }
    Text = Utf8ToAnsi(TrimmedOutput(Result));
    StripSpan(Text);
  }
}

template bool TransformXslWith(const TVexMemIniFile&, const AnsiString&, AnsiString&,
                               TTemplateErrors&);
template bool TransformXslWith(const TVexMemIniFile&, const AnsiString&, WideString&,
                               TTemplateErrors&);
template void TransformDomXslWith(const TVexMemIniFile&, const AnsiString&, AnsiString&,
                                  TTemplateErrors&);
template void TransformDomXslWith(const TVexMemIniFile&, const AnsiString&, WideString&,
                                  TTemplateErrors&);

}  // namespace quillon
