#pragma once
// The placeholders of a template's page and of the texts its sections set in: how they
// are found, taken apart and replaced. One template serves both text forms a page
// takes, code-page bytes (std::string) and UTF-16 (WideString); TTextForm says how
// each converts and compares. Syntax: docs/formats/template.md.
//
// - "<#" Spec [":" Modifier] ">": a field (ParseField, LookupField, ApplyModifierTo);
// - "<£REG;" Name ">": a settings value (InsertNamedValues);
// - "<£URL:" Spec [":" Modifier] ">": a downloaded page (ParseUrlPlaceholder);
// - "<£LOOP;" Name [";" Count] ">" … "<£ENDLOOP>" and "<£LOOPXML;" … "<£ENDLOOPXML>",
//   with "<£/HEAD>" and "<£FOOT>" inside (ExpandConstructs).
//
// What a placeholder stands for comes from the data and the value sources
// (TemplateSources.h); the translation and XSL steps a value runs through are the
// template manager's. Replacing raises EQuillonException 22003 (the text unchanged)
// when the text would grow beyond MaxRenderedText (TextCase.h).

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "articles/TemplateManager.h"
#include "articles/TextCase.h"
#include "platform/Text.h"

namespace quillon {

// How a text form converts to and from the code page and compares.
template <class S>
struct TTextForm;

template <>
struct TTextForm<std::string> {
  static constexpr bool Wide = false;
  static std::string FromAnsi(const AnsiString& Text) { return Text.Bytes(); }
  static std::string FromAnsi(AnsiString&& Text) { return std::move(Text).Bytes(); }
  static AnsiString ToAnsi(const std::string& Text) { return AnsiString(Text); }
  static std::string Fold(const std::string& Text) { return FoldAnsi(Text); }
  static std::string Lower(const std::string& Text) {
    return AnsiLowerCase(AnsiString(Text)).Bytes();
  }
  static std::string Upper(const std::string& Text) {
    return AnsiUpperCase(AnsiString(Text)).Bytes();
  }
  static std::size_t Find(const std::string& Text, const std::string& What, std::size_t From) {
    return Text.find(What, From);
  }
};

// Where What (of at least two units) first lies in Text at or after From, npos when
// nowhere; the search of TTextForm<WideString>::Find.
std::size_t FindWide(const WideString& Text, std::u16string_view What, std::size_t From = 0);

template <>
struct TTextForm<WideString> {
  static constexpr bool Wide = true;
  static WideString FromAnsi(const AnsiString& Text) { return AnsiToWide(Text); }
  static AnsiString ToAnsi(const WideString& Text) { return WideToAnsi(Text); }
  static WideString Fold(const WideString& Text) { return FoldWide(Text); }
  static WideString Lower(const WideString& Text) { return WideLowerCase(Text); }
  static WideString Upper(const WideString& Text) { return WideUpperCase(Text); }
  static std::size_t Find(const WideString& Text, const WideString& What, std::size_t From) {
    return FindWide(Text, What, From);
  }
};

// "<£" Rest: the start of a template command, in the code page.
AnsiString Cmd(std::string_view Rest);

// Text as a decimal integer (a leading "+" allowed); false when it is none.
bool ParseDecimal(std::string_view Text, std::int64_t& Value);

// A field placeholder's inner text (Spec [":" Modifier]) taken apart.
struct TFieldSpec {
  bool Applies = false;        // it names a field of this data
  AnsiString Spec;             // before the colon
  AnsiString Name;             // the field, without the prefix and the translation name
  AnsiString TranslationName;  // after the first blank of the name; empty when none
  AnsiString Modifier;         // after the colon
};

// Inside a loop (Prefix set) a field applies when its Spec is Prefix "." Name (the
// prefix compared without regard to case); outside one when its Spec has no dot.
TFieldSpec ParseField(const AnsiString& Inner, const AnsiString& Prefix);

// The value of field Name in Value into Out; false when the placeholder does not apply.
// An array gives element Name (0 for a name that is no number; empty beyond its end),
// a recordset its current row's field, a string itself for "*" and "0". Raises what
// the recordset raises.
bool LookupField(const TTemplateData& Value, const AnsiString& Name, WideString& Out);

// Text without the characters below 33 at both ends, in place (a field's value may be
// a whole article).
void TrimControls(WideString& Text);

// The modifiers of both forms: "C" lower case, "U" upper case, "Ln" the first n
// characters, "Rn" the last n (1 <= n < the length); anything else leaves Value alone.
template <class S>
void ApplyModifierTo(S& Value, const AnsiString& Modifier) {
  if (Modifier.empty() || Value.empty()) return;
  const char Letter = AsciiUpper(Modifier.View().substr(0, 1))[0];
  std::int64_t N = 0;
  const bool HasN = ParseDecimal(Modifier.View().substr(1), N);
  const bool Keeps = HasN && N >= 1 && static_cast<std::size_t>(N) < Value.size();
  switch (Letter) {
    case 'C':
      Value = TTextForm<S>::Lower(Value);
      break;
    case 'U':
      Value = TTextForm<S>::Upper(Value);
      break;
    case 'L':
      if (Keeps) Value.resize(static_cast<std::size_t>(N));
      break;
    case 'R':
      if (Keeps) Value.erase(0, Value.size() - static_cast<std::size_t>(N));
      break;
    default:
      break;
  }
}

// One pass over Text: each Head … ">" placeholder is replaced by what Resolve (given
// its inner text) returns, or left when it returns nothing; the scan goes on after it.
// Identical placeholders (compared without regard to case) resolve once, and text set
// in is never scanned again, so a value holding placeholders cannot make the page grow
// without end. Returns the number replaced.
template <class S, class F>
std::int32_t ReplacePlaceholders(S& Text, const S& Head, F Resolve) {
  using Form = TTextForm<S>;
  std::size_t Pos = Form::Find(Text, Head, 0);
  if (Pos == S::npos) return 0;
  std::map<S, std::optional<S>> Known;
  S Out(Text, 0, Pos);
  std::int32_t Count = 0;
  while (true) {
    const std::size_t Open = Form::Find(Text, Head, Pos);
    if (Open == S::npos) break;
    const auto Close = Text.find(static_cast<typename S::value_type>('>'), Open + Head.size());
    if (Close == S::npos) break;
    Out.append(Text, Pos, Open - Pos);
    const S Placeholder = Text.substr(Open, Close - Open + 1);
    const S Key = Form::Fold(Placeholder);
    auto Found = Known.find(Key);
    if (Found == Known.end())
      Found =
          Known.emplace(Key, Resolve(Text.substr(Open + Head.size(), Close - Open - Head.size())))
              .first;
    if (Found->second) {
      Out += *Found->second;
      CheckRenderedSize(Out.size(), "TTemplateManager.InsertFields");
      ++Count;
    } else {
      Out += Placeholder;
    }
    Pos = Close + 1;
  }
  Out.append(Text, Pos, S::npos);
  Text = std::move(Out);
  return Count;
}

// Every "<£REG;" Name ">" replaced by the value List has for Name (compared without
// regard to case; empty when it has none).
template <class S>
std::int32_t InsertNamedValues(S& Text, const std::vector<TTemplateManager::TNamedValue>& List) {
  using Form = TTextForm<S>;
  return ReplacePlaceholders(Text, Form::FromAnsi(Cmd("REG;")), [&](const S& Inner) {
    const AnsiString Name = Form::ToAnsi(Inner);
    for (const auto& Entry : List)
      if (SameText(Entry.Name, Name)) return std::optional<S>(Form::FromAnsi(Entry.Value));
    return std::optional<S>(S());
  });
}

// A "<£URL:" placeholder's inner text taken apart: Name [" " TranslationName] before
// the first ":", the modifier after it. Nothing before the ":": it does not apply.
struct TUrlSpec {
  bool Applies = false;
  AnsiString Name;
  AnsiString Translation;  // the translation name, else the whole spec
  AnsiString Modifier;
};
TUrlSpec ParseUrlPlaceholder(const AnsiString& Inner);

// A loop construct found in a text: Start … End (its end tag included).
template <class S>
struct TLoop {
  std::size_t Start = 0;
  std::size_t End = 0;
  AnsiString Name;
  std::int64_t Count = -1;  // no limit
  S Head, Body, Foot;
};

// Finds the next construct StartTag … ">" … EndTag at or after From.
template <class S>
bool FindLoop(const S& Text, const S& StartTag, const S& EndTag, std::size_t From, TLoop<S>& Loop) {
  using Form = TTextForm<S>;
  const std::size_t Start = Text.find(StartTag, From);
  if (Start == S::npos) return false;
  const auto Close = Text.find(static_cast<typename S::value_type>('>'), Start + StartTag.size());
  if (Close == S::npos) return false;
  const std::size_t EndAt = Text.find(EndTag, Close + 1);
  if (EndAt == S::npos) return false;
  const AnsiString Argument =
      Form::ToAnsi(Text.substr(Start + StartTag.size(), Close - Start - StartTag.size()));
  const std::size_t Semi = Argument.find(';');
  Loop.Name = Argument.substr(0, Semi);
  Loop.Count = -1;
  if (Semi != AnsiString::npos) {
    std::int64_t Count = 0;
    if (ParseDecimal(Argument.View().substr(Semi + 1), Count)) Loop.Count = Count;
  }
  const S Inner = Text.substr(Close + 1, EndAt - Close - 1);
  const S HeadTag = Form::FromAnsi(Cmd("/HEAD>"));
  const S FootTag = Form::FromAnsi(Cmd("FOOT>"));
  std::size_t BodyStart = 0;
  Loop.Head.clear();
  if (const std::size_t H = Inner.find(HeadTag); H != S::npos) {
    Loop.Head = Inner.substr(0, H);
    BodyStart = H + HeadTag.size();
  }
  std::size_t BodyEnd = Inner.size();
  Loop.Foot.clear();
  if (const std::size_t F = Inner.find(FootTag, BodyStart); F != S::npos) {
    Loop.Foot = Inner.substr(F + FootTag.size());
    BodyEnd = F;
  }
  Loop.Body = Inner.substr(BodyStart, BodyEnd - BodyStart);
  Loop.Start = Start;
  Loop.End = EndAt + EndTag.size();
  return true;
}

// Expands every construct StartTag … EndTag with a body through Rows(Loop, Output), in
// one pass: the output of a construct is not scanned again; a construct without a body
// stays. Returns the number expanded.
template <class S, class F>
std::int32_t ExpandConstructs(S& Text, const AnsiString& StartTag, const AnsiString& EndTag,
                              F Rows) {
  const S Start = TTextForm<S>::FromAnsi(StartTag);
  const S End = TTextForm<S>::FromAnsi(EndTag);
  std::int32_t Count = 0;
  std::size_t From = 0;
  TLoop<S> Loop;
  S Result;
  while (FindLoop(Text, Start, End, From, Loop)) {
    Result.append(Text, From, Loop.Start - From);
    if (Loop.Body.empty()) {
      Result.append(Text, Loop.Start, Loop.End - Loop.Start);
    } else {
      Rows(Loop, Result);
      CheckRenderedSize(Result.size(), "TTemplateManager.ExpandLoops");
      ++Count;
    }
    From = Loop.End;
  }
  if (From == 0) return Count;
  Result.append(Text, From, S::npos);
  Text = std::move(Result);
  return Count;
}

// The entry of List whose Name equals Name without regard to case; nullptr when none.
template <class E>
const E* FindNamed(const std::vector<E>& List, const AnsiString& Name) {
  for (const auto& Entry : List)
    if (SameText(Entry.Name, Name)) return &Entry;
  return nullptr;
}

}  // namespace quillon
