#pragma once
// What quillon-lookup prints for one lookup, from the results view of the engine's
// lookup service: written as it is read (WriteAnswer), or read into plain values first
// (ReadAnswer, for the HTML document), as one JSON line or as text.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "references/WordAnalysis.h"

namespace quillon {
class TErrorHandler;
class TLookupResults;
class TResultDictionary;
}  // namespace quillon

namespace quillon::lookup {

struct THit {
  std::string Text;  // UTF-8
  std::int32_t Article = 0;
  std::optional<std::string> Record;  // the article text, when asked for
  // The article's pages through its publication's templates, when asked for (UTF-8).
  std::optional<std::string> ShortHtml;
  std::optional<std::string> FullHtml;
  // The page's own address ("mk:@Quillon::<id>/ARTID/<n>"), when a page was read.
  std::string PageUrl;
  // HtmlToText of the full page, else of the record, when asked for.
  std::optional<std::string> Readable;
};

struct TDictionaryResult {
  std::string DictionaryId;
  std::string Description;
  std::int32_t Language = 0;
  std::vector<THit> Hits;
};

struct TAnswer {
  std::string Word;  // as given, unchanged
  std::int32_t LookupId = 0;
  std::vector<TDictionaryResult> Results;
};

// What ReadAnswer reads of each hit besides its headword.
struct TReadOptions {
  bool Records = false;     // the article text (not for the no-hit hit)
  bool ShortPages = false;  // the short page through the publication's templates
  bool FullPages = false;   // the full page
  bool Readable = false;    // the readable text TextAnswer prints
};

class TRenderPool;

// Results in their order, with what Read asks for. An article that cannot be read is
// reported to Errors and its text and pages left out. With a Pool, the articles of
// different dictionaries are read on its threads, each dictionary on one thread at a
// time; the answer and the order of the reported errors are the same as without.
TAnswer ReadAnswer(TLookupResults& Results, std::string Word, std::int32_t LookupId,
                   const TReadOptions& Read, TErrorHandler& Errors, TRenderPool* Pool = nullptr);

// Hit Number of Dictionary with what Read asks for, its article let go once read (a
// caller that reads hits one by one, as the dictionary server does). Raises what
// reading the article raises.
THit ReadHitAlone(TResultDictionary& Dictionary, std::int32_t Number, const TReadOptions& Read);

enum class TAnswerFormat : std::uint8_t { Json, Text };

// Writes the answer to Results as ReadAnswer and then JsonResults (Json) or TextAnswer
// (Text) would, without holding it: Send gets the text in pieces, in order, one call at
// a time (on the calling thread or a pool thread), and each hit's article is let go
// once its text is written, so the memory an answer takes does not grow with its hits.
// With a Pool, dictionaries are read side by side (each on one thread at a time) and
// a dictionary that gets ahead of those before it keeps a bounded amount of text, then
// waits. A dictionary's failed articles are reported to Errors once its text has gone
// to Send, in hit order. Word: as given (the text form's "No match for WORD").
void WriteAnswer(TLookupResults& Results, const std::string& Word, TAnswerFormat Format,
                 const TReadOptions& Read, TErrorHandler& Errors, TRenderPool* Pool,
                 const std::function<void(std::string& Text)>& Send);

// {"word":W,"lookupId":N,"results":[{"dictionaryId":ID,"description":D,"language":L,
// "hits":[{"text":T,"article":N[,"record":R][,"shortHtml":S,"fullHtml":F]}]}]} on one
// line. Text that is not valid UTF-8 is written with U+FFFD in place of the bad bytes.
std::string JsonLine(const TAnswer& Answer);
// The same line in steps, for an answer numbered after it was read: the "results"
// array alone, then the line around it, or its beginning up to the array.
std::string JsonResults(const TAnswer& Answer);
std::string JsonLine(const std::string& Word, std::int32_t LookupId, const std::string& Results);
std::string JsonLineHead(const std::string& Word, std::int32_t LookupId);
// The line quillon-lookup --json prints for Word asked alone (lookupId 1 when the lookup
// found anything, else 0; nothing read but the headwords), without its line feed;
// nullopt when it would be longer than MaxBytes.
std::optional<std::string> JsonAnswerLine(TLookupResults& Results, const std::string& Word,
                                          TErrorHandler& Errors, std::size_t MaxBytes);
// Per dictionary its description, then each hit's headword and, when read, its article
// as readable text (HtmlToText of the full page, else of the record), indented by four
// spaces (a hit's Readable when it was read); "No match for WORD" when there is none.
std::string TextAnswer(const TAnswer& Answer);

// {"word":W,"language":L,"forms":[{"text":T,"categories":[...],"common":B,"group":G,
// "rank":R}]} on one line, the forms in the analysis's order; categories are the names
// of the form's category flags ("noun", "verb", ...). Bad UTF-8 as in JsonLine.
std::string AnalysisJsonLine(const std::string& Word, const std::string& Language,
                             const std::vector<TAnalysedForm>& Forms);

// The UTF-16 offset of code point Position of Text (UTF-8); the end when it lies beyond.
std::int32_t Utf16Offset(const std::string& Text, std::int64_t Position);

}  // namespace quillon::lookup
