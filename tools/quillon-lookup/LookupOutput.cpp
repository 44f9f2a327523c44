/*
 * Builds a lookup answer from a reference collection and turns it into JSON lines or indented
 * text. ReadAnswer first copies each result and its headword hits, then reads the hits' articles
 * in tasks grouped by reference, on the render pool when one is given. Failures are kept per task
 * and reported on the calling thread afterwards, sorted by result and hit. JsonLine, JsonResults
 * and AnalysisJsonLine write one-line JSON. TextAnswer writes readable text. Utf16Offset turns a
 * code-point position into a UTF-16 offset.
 */
#include "LookupOutput.h"

#include <algorithm>
#include <exception>
#include <iterator>
#include <nlohmann/json.hpp>

#include "RenderPool.h"
#include "articles/ArticleIndex.h"
#include "articles/HtmlText.h"
#include "base/ErrorHandler.h"
#include "linguistics/LinguistXResult.h"
#include "platform/Text.h"
#include "references/QuillonMoniker.h"
#include "references/ReferenceCollection.h"

namespace quillon::lookup {

namespace {

// What reading one hit's article raised, handled on the calling thread in hit order.
struct THitFailure {
  const TReference* Reference = nullptr;
  // Result and Hit index Answer.Results and that result's Hits; they are the keys that put
  // failures from different tasks back into hit order.
  std::size_t Result = 0;
  std::size_t Hit = 0;
  std::exception_ptr Error;
};

// Number is the hit's index in its result, passed to GetHitArticle. A hit with NoHitArticle gets
// no record but may still have its pages asked for, and a null article leaves the hit as it was.
void ReadHit(TReference& Reference, std::int32_t Number, THit& Hit, const TReadOptions& Read) {
  const bool Pages = Read.ShortPages || Read.FullPages;
  const bool Record = Read.Records && Hit.Article != NoHitArticle;
  // The article reads its record once and renders both pages from it.
  if (!Pages && !Record) return;
  const TArticleRef Article = Reference.GetHitArticle(Number);
  if (!Article) return;
  if (Record) Hit.Record = WideToUtf8(Article->GetText());
  if (Read.ShortPages) Hit.ShortHtml = WideToUtf8(Article->GetShortHtml());
  if (Read.FullPages) Hit.FullHtml = WideToUtf8(Article->GetFullHtml());
  if (Pages) Hit.PageUrl = ArticleBaseUrl(Reference.GetDictionaryID(), Hit.Article);
  if (Read.Readable) {
    // The readable text prefers the full page and falls back to the record; with neither read,
    // Readable stays unset.
    const std::optional<std::string>& Page = Hit.FullHtml ? Hit.FullHtml : Hit.Record;
    if (Page) Hit.Readable = HtmlToText(*Page);
  }
}

}  // namespace

// Results[R] and References[R] share the index R, which the tasks, the failures and the sort below
// all rely on.
TAnswer ReadAnswer(const TReferenceCollection& Collection, std::string Word, std::int32_t LookupId,
                   const TReadOptions& Read, TErrorHandler& Errors, TRenderPool* Pool) {
  TAnswer Answer;
  Answer.Word = std::move(Word);
  Answer.LookupId = LookupId;
  // The results and their hits first; then the articles, one dictionary (one reference
  // with its own publication, storage and caches) per task.
  std::vector<TReference*> References;
  for (std::int32_t I = 0; I < Collection.ResultCount(); ++I) {
    TReference& Reference = Collection.Result(I);
    TDictionaryResult Result;
    Result.DictionaryId = AnsiToUtf8(Reference.GetDictionaryID());
    Result.Description = AnsiToUtf8(Reference.GetDescription());
    Result.Language = Reference.GetLanguage();
    // A reference without a headword index still gives a result, with no hits, so it appears in
    // the answer but gets no task.
    if (const TSearchIndex* Index = Reference.GetHeadwordIndex()) {
      for (std::int32_t H = 0; H < Index->GetHitCount(); ++H) {
        THit Hit;
        Hit.Text = WideToUtf8(Index->GetHitWideText(H));
        Hit.Article = Index->GetHitArticle(H);
        Result.Hits.push_back(std::move(Hit));
      }
    }
    References.push_back(&Reference);
    Answer.Results.push_back(std::move(Result));
  }
  std::vector<std::vector<std::size_t>> Tasks;  // result numbers, grouped by reference
  // Results that share one reference join one task, so no reference is read by two threads at
  // once. With results 0 and 2 on reference A and result 1 on B, the tasks are {0, 2} and {1}.
  for (std::size_t R = 0; R < References.size(); ++R) {
    if (Answer.Results[R].Hits.empty()) continue;
    auto Same = std::find_if(Tasks.begin(), Tasks.end(), [&](const std::vector<std::size_t>& Task) {
      return References[Task.front()] == References[R];
    });
    if (Same != Tasks.end())
      Same->push_back(R);
    else
      Tasks.push_back({R});
  }
  // One failure list per task, so threads never append to the same vector and need no lock.
  std::vector<std::vector<THitFailure>> Failures(Tasks.size());
  auto Render = [&](std::size_t T) {
    for (const std::size_t R : Tasks[T]) {
      auto& Hits = Answer.Results[R].Hits;
      for (std::size_t H = 0; H < Hits.size(); ++H) {
        try {
          ReadHit(*References[R], static_cast<std::int32_t>(H), Hits[H], Read);
        } catch (...) {
          // The exception is kept rather than reported, since this may run on a pool thread; the
          // next hit is still read.
          Failures[T].push_back({References[R], R, H, std::current_exception()});
        }
      }
    }
    // An answer over hundreds of dictionaries would otherwise keep an expanded block
    // in each: the next dictionary reuses the memory this one leaves, already mapped.
    References[Tasks[T].front()]->ReleaseReadBuffers();
  };
  // Render catches what ReadHit throws, as the pool's Run requires of its task. Without a pool the
  // tasks run one after another on this thread.
  if (Pool != nullptr) {
    Pool->Run(Tasks.size(), Render);
  } else {
    for (std::size_t T = 0; T < Tasks.size(); ++T) Render(T);
  }
  std::vector<THitFailure> InOrder;
  for (auto& Task : Failures) std::move(Task.begin(), Task.end(), std::back_inserter(InOrder));
  // Tasks end in any order and a task can hold results out of order, e.g. {0, 2}, so sorting on
  // result, then hit, gives the same report order whatever the threads did.
  std::sort(InOrder.begin(), InOrder.end(), [](const THitFailure& A, const THitFailure& B) {
    return A.Result != B.Result ? A.Result < B.Result : A.Hit < B.Hit;
  });
  for (const auto& Failure : InOrder) {
    try {
      // Only EQuillonException is caught here; any other exception leaves ReadAnswer from this
      // line.
      std::rethrow_exception(Failure.Error);
    } catch (const EQuillonException& Error) {
      // One unreadable article costs its own text, not the answer. The line names the
      // publication and what was wrong, which the failure's own text (such as "Error in
      // compressed file. Invalid offset.") does not.
      const std::string& File = Failure.Reference->FileName();
      // A reference with no file name is named by its description instead.
      const std::string Where =
          File.empty() ? AnsiToUtf8(Failure.Reference->GetDescription()) : DisplayPath(File);
      EqlReferenceException Report(
          ErrorCode::ArticleUnreadable, "'" + Where + "' (" + Error.Message() + ")",
          Error.Severity(), "TLookup.ReadAnswer",
          "An article of the publication '" + Where + "' could not be read: " + Error.Message());
      for (const auto& Place : Error.Places()) Report.AddPlace(Place);
      Errors.HandleError(Report, true);
    }
  }
  return Answer;
}

std::string JsonLine(const TAnswer& Answer) {
  return JsonLine(Answer.Word, Answer.LookupId, JsonResults(Answer));
}

// Results goes in as it stands, so it must already be JSON. Word is escaped by nlohmann, and
// invalid UTF-8 in it becomes U+FFFD instead of throwing.
std::string JsonLine(const std::string& Word, std::int32_t LookupId, const std::string& Results) {
  // The layout nlohmann writes for {"word":W,"lookupId":N,"results":R} on one line.
  return "{\"word\":" +
         nlohmann::ordered_json(Word).dump(-1, ' ', false,
                                           nlohmann::json::error_handler_t::replace) +
         ",\"lookupId\":" + std::to_string(LookupId) + ",\"results\":" + Results + "}";
}

std::string JsonResults(const TAnswer& Answer) {
  // ordered_json keeps insertion order, so each hit prints text and article, then whichever of
  // record, shortHtml and fullHtml were read. An unset optional leaves its key out rather than
  // writing null.
  nlohmann::ordered_json Results = nlohmann::ordered_json::array();
  for (const auto& Result : Answer.Results) {
    nlohmann::ordered_json Hits = nlohmann::ordered_json::array();
    for (const auto& Hit : Result.Hits) {
      nlohmann::ordered_json Entry = {{"text", Hit.Text}, {"article", Hit.Article}};
      if (Hit.Record) Entry["record"] = *Hit.Record;
      if (Hit.ShortHtml) Entry["shortHtml"] = *Hit.ShortHtml;
      if (Hit.FullHtml) Entry["fullHtml"] = *Hit.FullHtml;
      Hits.push_back(std::move(Entry));
    }
    Results.push_back({{"dictionaryId", Result.DictionaryId},
                       {"description", Result.Description},
                       {"language", Result.Language},
                       {"hits", std::move(Hits)}});
  }
  // Indent -1 keeps the whole array on one line.
  return Results.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string AnalysisJsonLine(const std::string& Word, const std::string& Language,
                             const std::vector<TAnalysedForm>& Forms) {
  // Category is a bit set: a form flagged both Noun and Verb lists both, in this table's order,
  // and one with no known flag gets an empty array.
  static constexpr std::pair<std::uint16_t, const char*> CategoryNames[] = {
      {LxCategory::Abbreviation, "abbreviation"},
      {LxCategory::Adjective, "adjective"},
      {LxCategory::Adverb, "adverb"},
      {LxCategory::Conj, "conjunction"},
      {LxCategory::Determiner, "determiner"},
      {LxCategory::Interjection, "interjection"},
      {LxCategory::Noun, "noun"},
      {LxCategory::Number, "number"},
      {LxCategory::Preposition, "preposition"},
      {LxCategory::Pronoun, "pronoun"},
      {LxCategory::ProperName, "proper name"},
      {LxCategory::Verb, "verb"}};
  nlohmann::ordered_json List = nlohmann::ordered_json::array();
  for (const auto& Form : Forms) {
    nlohmann::ordered_json Categories = nlohmann::ordered_json::array();
    for (const auto& [Flag, Name] : CategoryNames) {
      if ((Form.Category & Flag) != 0) Categories.push_back(Name);
    }
    List.push_back({{"text", AnsiToUtf8(Form.Form)},
                    {"categories", std::move(Categories)},
                    {"common", Form.CommonFlag},
                    {"group", Form.Group},
                    {"rank", Form.Rank}});
  }
  const nlohmann::ordered_json Line = {
      {"word", Word}, {"language", Language}, {"forms", std::move(List)}};
  return Line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Each result prints its description, each hit its text two spaces in, and then the article's
// lines four spaces in. Readable is used when set, else text made from the full page or the
// record.
std::string TextAnswer(const TAnswer& Answer) {
  // Only an answer with no results at all gets the no-match line; a result with no hits prints
  // just its description.
  if (Answer.Results.empty()) return "No match for " + Answer.Word + "\n";
  std::string Text;
  for (const auto& Result : Answer.Results) {
    Text += Result.Description + "\n";
    for (const auto& Hit : Result.Hits) {
      Text += "  " + Hit.Text + "\n";
      const std::optional<std::string>& Page = Hit.FullHtml ? Hit.FullHtml : Hit.Record;
      if (!Page && !Hit.Readable) continue;
      const std::string Readable = Hit.Readable ? *Hit.Readable : HtmlToText(*Page);
      if (Readable.empty()) continue;
      // Empty lines stay empty: no trailing blanks for a reader to trip over.
      std::size_t From = 0;
      // The <= also handles the text after the last newline. "a\n\nb" gives "    a", an empty
      // line, then "    b"; "a\n" gives "    a" and then one empty line.
      while (From <= Readable.size()) {
        std::size_t End = Readable.find('\n', From);
        if (End == std::string::npos) End = Readable.size();
        if (End > From) Text.append("    ").append(Readable, From, End - From);
        Text += '\n';
        From = End + 1;
      }
    }
  }
  return Text;
}

// Walks Position code points from the start and returns how many UTF-16 units they take. For "a😀b"
// and Position 2 the result is 3, because the emoji is a surrogate pair. A lone surrogate counts
// as one code point, a Position past the end gives the whole length, and 0 or less gives 0.
std::int32_t Utf16Offset(const std::string& Text, std::int64_t Position) {
  const WideString Wide = Utf8ToWide(Text);
  std::int64_t CodePoints = 0;
  std::size_t I = 0;
  while (I < Wide.size() && CodePoints < Position) {
    const bool Pair = Wide[I] >= 0xD800 && Wide[I] <= 0xDBFF && I + 1 < Wide.size() &&
                      Wide[I + 1] >= 0xDC00 && Wide[I + 1] <= 0xDFFF;
    I += Pair ? 2 : 1;
    ++CodePoints;
  }
  return static_cast<std::int32_t>(I);
}

}  // namespace quillon::lookup
