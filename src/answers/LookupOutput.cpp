#include "answers/LookupOutput.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>

#include "answers/RenderPool.h"
#include "articles/HtmlText.h"
#include "base/ErrorHandler.h"
#include "engine/LookupResults.h"
#include "linguistics/LinguistXResult.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "references/QuillonMoniker.h"

namespace quillon::lookup {

namespace {

// Text of one dictionary that goes on in one piece: large enough that passing it on
// costs nothing beside making it, small enough to bound what an answer holds.
constexpr std::size_t ChunkBytes = std::size_t{64} * 1024;
// What a dictionary that got ahead of those before it keeps before it waits for them.
constexpr std::size_t MaxKeptBytes = std::size_t{1024} * 1024;

THit HitOf(const TResultDictionary& Dictionary, std::int32_t Number) {
  const TLookupHit& Found = Dictionary.Hit(Number);
  THit Hit;
  Hit.Text = WideToUtf8(Found.Text);
  Hit.Article = Found.Article;
  return Hit;
}

// Reads what Read asks for of hit Number; true when an article was read.
bool ReadHit(TResultDictionary& Dictionary, std::int32_t Number, THit& Hit,
             const TReadOptions& Read) {
  const bool Pages = Read.ShortPages || Read.FullPages;
  const bool Record = Read.Records && Hit.Article != NoHitArticleID;
  // The article reads its record once and renders both pages from it.
  if (!Pages && !Record) return false;
  TResultArticle Article = Dictionary.Article(Number);
  if (!Article) return false;
  if (Record) Hit.Record = WideToUtf8(Article.Text());
  if (Read.ShortPages) Hit.ShortHtml = WideToUtf8(Article.ShortHtml());
  if (Read.FullPages) Hit.FullHtml = WideToUtf8(Article.FullHtml());
  if (Pages) Hit.PageUrl = ArticleBaseUrl(Dictionary.Id(), Hit.Article);
  if (Read.Readable) {
    const std::optional<std::string>& Page = Hit.FullHtml ? Hit.FullHtml : Hit.Record;
    if (Page) Hit.Readable = HtmlToText(*Page);
  }
  return true;
}

// Reads hit Number into Hit; a failure goes to Failures. Each hit's article is read
// once: the publication need not keep it (a million hits would keep a million pages).
void ReadHitOnce(TResultDictionary& Dictionary, std::int32_t Number, THit& Hit,
                 const TReadOptions& Read, std::vector<std::exception_ptr>& Failures) {
  bool ArticleRead = true;
  try {
    ArticleRead = ReadHit(Dictionary, Number, Hit, Read);
  } catch (...) {
    Failures.push_back(std::current_exception());
  }
  if (ArticleRead) Dictionary.ForgetArticles();
}

// Hands the failures of Dictionary's articles to Errors in order; a failure that is not
// the program's goes on up once the others are reported.
void ReportFailures(const TResultDictionary& Dictionary,
                    const std::vector<std::exception_ptr>& Failures, TErrorHandler& Errors,
                    std::exception_ptr& Foreign) {
  for (const auto& Failure : Failures) {
    try {
      std::rethrow_exception(Failure);
    } catch (const EQuillonException& Error) {
      // One unreadable article costs its own text, not the answer. The line names the
      // publication and what was wrong, which the failure's own text (such as "Error in
      // compressed file. Invalid offset.") does not.
      const std::string& File = Dictionary.FileName();
      const std::string Where =
          File.empty() ? AnsiToUtf8(Dictionary.Description()) : DisplayPath(File);
      EqlReferenceException Report(
          ErrorCode::ArticleUnreadable, "'" + Where + "' (" + Error.Message() + ")",
          Error.Severity(), "TLookup.ReadAnswer",
          "An article of the publication '" + Where + "' could not be read: " + Error.Message());
      for (const auto& Place : Error.Places()) Report.AddPlace(Place);
      Errors.HandleError(Report, true);
    } catch (...) {
      if (!Foreign) Foreign = std::current_exception();
    }
  }
}

std::string JsonString(const std::string& Text) {
  return nlohmann::ordered_json(Text).dump(-1, ' ', false,
                                           nlohmann::json::error_handler_t::replace);
}

// The layout nlohmann writes for the objects of JsonResults, piece by piece, so that an
// answer written as it is read comes out as the answer dumped whole would.
void AppendJsonHit(std::string& Out, const THit& Hit) {
  nlohmann::ordered_json Entry = {{"text", Hit.Text}, {"article", Hit.Article}};
  if (Hit.Record) Entry["record"] = *Hit.Record;
  if (Hit.ShortHtml) Entry["shortHtml"] = *Hit.ShortHtml;
  if (Hit.FullHtml) Entry["fullHtml"] = *Hit.FullHtml;
  Out += Entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string JsonDictionaryHead(const std::string& Id, const std::string& Description,
                               std::int32_t Language) {
  return "{\"dictionaryId\":" + JsonString(Id) + ",\"description\":" + JsonString(Description) +
         ",\"language\":" + std::to_string(Language) + ",\"hits\":[";
}

constexpr const char* JsonDictionaryTail = "]}";

void AppendTextHit(std::string& Text, const THit& Hit) {
  Text += "  " + Hit.Text + "\n";
  const std::optional<std::string>& Page = Hit.FullHtml ? Hit.FullHtml : Hit.Record;
  if (!Page && !Hit.Readable) return;
  const std::string Readable = Hit.Readable ? *Hit.Readable : HtmlToText(*Page);
  if (Readable.empty()) return;
  // Empty lines stay empty: no trailing blanks for a reader to trip over.
  std::size_t From = 0;
  while (From <= Readable.size()) {
    std::size_t End = Readable.find('\n', From);
    if (End == std::string::npos) End = Readable.size();
    if (End > From) Text.append("    ").append(Readable, From, End - From);
    Text += '\n';
    From = End + 1;
  }
}

// The texts of an answer's dictionaries, passed on in dictionary order whichever
// thread makes them: the dictionary whose turn it is passes its text on at once,
// one that got ahead keeps it (and waits once it keeps MaxKeptBytes) until the
// dictionaries before it are done. Passing on is done by one thread at a time.
class TOrderedText {
 public:
  // Pass: text of the dictionary whose turn it is; Done: that dictionary is through.
  TOrderedText(std::size_t Parts, std::function<void(std::string& Text)> Pass,
               std::function<void(std::size_t Part)> Done)
      : FParts(Parts), FPass(std::move(Pass)), FDone(std::move(Done)) {}

  void Add(std::size_t Part, std::string Text) {
    std::unique_lock Guard(FLock);
    FParts[Part].KeptBytes += Text.size();
    FParts[Part].Kept.push_back(std::move(Text));
    PassOn(Guard);
    FDrained.wait(Guard, [&] { return FParts[Part].KeptBytes <= MaxKeptBytes; });
  }
  void Finish(std::size_t Part) {
    std::unique_lock Guard(FLock);
    FParts[Part].Finished = true;
    PassOn(Guard);
  }

 private:
  struct TPart {
    // Passed on in the pieces it came in, so every piece stays small.
    std::deque<std::string> Kept;
    std::size_t KeptBytes = 0;
    bool Finished = false;
  };

  // Guard is held on entry and on return, not while text is passed on.
  void PassOn(std::unique_lock<std::mutex>& Guard) {
    if (FPassing) return;  // that thread passes this text on too
    FPassing = true;
    while (FTurn < FParts.size()) {
      TPart& Part = FParts[FTurn];
      if (!Part.Kept.empty()) {
        std::string Text = std::move(Part.Kept.front());
        Part.Kept.pop_front();
        Part.KeptBytes -= Text.size();
        Guard.unlock();
        FPass(Text);
        Guard.lock();
        FDrained.notify_all();
      } else if (Part.Finished) {
        const std::size_t Done = FTurn++;
        Guard.unlock();
        FDone(Done);
        Guard.lock();
        FDrained.notify_all();
      } else {
        break;
      }
    }
    FPassing = false;
  }

  std::mutex FLock;
  std::condition_variable FDrained;
  std::vector<TPart> FParts;
  std::size_t FTurn = 0;
  bool FPassing = false;
  std::function<void(std::string&)> FPass;
  std::function<void(std::size_t)> FDone;
};

}  // namespace

THit ReadHitAlone(TResultDictionary& Dictionary, std::int32_t Number, const TReadOptions& Read) {
  THit Hit = HitOf(Dictionary, Number);
  const bool ArticleRead = ReadHit(Dictionary, Number, Hit, Read);
  if (ArticleRead) Dictionary.ForgetArticles();
  return Hit;
}

TAnswer ReadAnswer(TLookupResults& Results, std::string Word, std::int32_t LookupId,
                   const TReadOptions& Read, TErrorHandler& Errors, TRenderPool* Pool) {
  TAnswer Answer;
  Answer.Word = std::move(Word);
  Answer.LookupId = LookupId;
  // The dictionaries and their hits first; then the articles, one dictionary (with its
  // own publication, storage and caches) per task.
  const auto Count = static_cast<std::size_t>(Results.DictionaryCount());
  for (std::size_t D = 0; D < Count; ++D) {
    const TResultDictionary& Dictionary = Results.Dictionary(static_cast<std::int32_t>(D));
    TDictionaryResult Result;
    Result.DictionaryId = AnsiToUtf8(Dictionary.Id());
    Result.Description = AnsiToUtf8(Dictionary.Description());
    Result.Language = Dictionary.Language();
    for (std::int32_t H = 0; H < Dictionary.HitCount(); ++H)
      Result.Hits.push_back(HitOf(Dictionary, H));
    Answer.Results.push_back(std::move(Result));
  }
  std::vector<std::vector<std::exception_ptr>> Failures(Count);
  auto Render = [&](std::size_t D) {
    TResultDictionary& Dictionary = Results.Dictionary(static_cast<std::int32_t>(D));
    auto& Hits = Answer.Results[D].Hits;
    if (Hits.empty()) return;
    for (std::size_t H = 0; H < Hits.size(); ++H)
      ReadHitOnce(Dictionary, static_cast<std::int32_t>(H), Hits[H], Read, Failures[D]);
    // An answer over hundreds of dictionaries would otherwise keep an expanded block
    // in each: the next dictionary reuses the memory this one leaves, already mapped.
    Dictionary.ReleaseReadBuffers();
  };
  if (Pool != nullptr) {
    Pool->Run(Count, Render);
  } else {
    for (std::size_t D = 0; D < Count; ++D) Render(D);
  }
  std::exception_ptr Foreign;
  for (std::size_t D = 0; D < Count; ++D)
    ReportFailures(Results.Dictionary(static_cast<std::int32_t>(D)), Failures[D], Errors, Foreign);
  if (Foreign) std::rethrow_exception(Foreign);
  return Answer;
}

void WriteAnswer(TLookupResults& Results, const std::string& Word, TAnswerFormat Format,
                 const TReadOptions& Read, TErrorHandler& Errors, TRenderPool* Pool,
                 const std::function<void(std::string& Text)>& Send) {
  const bool Json = Format == TAnswerFormat::Json;
  const auto Count = static_cast<std::size_t>(Results.DictionaryCount());
  std::string Text;
  if (Json) {
    Text = "[";
    Send(Text);
  } else if (Count == 0) {
    Text = "No match for " + Word + "\n";
    Send(Text);
    return;
  }
  std::vector<std::vector<std::exception_ptr>> Failures(Count);
  std::exception_ptr Foreign;
  TOrderedText Ordered(Count, Send, [&](std::size_t D) {
    ReportFailures(Results.Dictionary(static_cast<std::int32_t>(D)), Failures[D], Errors, Foreign);
    Failures[D].clear();
  });
  auto Render = [&](std::size_t D) {
    TResultDictionary& Dictionary = Results.Dictionary(static_cast<std::int32_t>(D));
    std::string Out;
    if (Json) {
      if (D > 0) Out += ',';
      Out += JsonDictionaryHead(AnsiToUtf8(Dictionary.Id()), AnsiToUtf8(Dictionary.Description()),
                                Dictionary.Language());
    } else {
      Out += AnsiToUtf8(Dictionary.Description()) + "\n";
    }
    for (std::int32_t H = 0; H < Dictionary.HitCount(); ++H) {
      THit Hit = HitOf(Dictionary, H);
      ReadHitOnce(Dictionary, H, Hit, Read, Failures[D]);
      if (Json) {
        if (H > 0) Out += ',';
        AppendJsonHit(Out, Hit);
      } else {
        AppendTextHit(Out, Hit);
      }
      if (Out.size() >= ChunkBytes) Ordered.Add(D, std::exchange(Out, {}));
    }
    if (Json) Out += JsonDictionaryTail;
    Dictionary.ReleaseReadBuffers();
    Ordered.Add(D, std::move(Out));
    Ordered.Finish(D);
  };
  if (Pool != nullptr) {
    Pool->Run(Count, Render);
  } else {
    for (std::size_t D = 0; D < Count; ++D) Render(D);
  }
  if (Foreign) std::rethrow_exception(Foreign);
  if (Json) {
    Text = "]";
    Send(Text);
  }
}

std::string JsonLine(const TAnswer& Answer) {
  return JsonLine(Answer.Word, Answer.LookupId, JsonResults(Answer));
}

std::string JsonLineHead(const std::string& Word, std::int32_t LookupId) {
  // The layout nlohmann writes for {"word":W,"lookupId":N,"results":R} on one line.
  return "{\"word\":" + JsonString(Word) + ",\"lookupId\":" + std::to_string(LookupId) +
         ",\"results\":";
}

std::optional<std::string> JsonAnswerLine(TLookupResults& Results, const std::string& Word,
                                          TErrorHandler& Errors, std::size_t MaxBytes) {
  struct TTooLong {};
  // Numbered as quillon-lookup numbers the lookups of a run that found anything.
  std::string Line = JsonLineHead(Word, Results.LookupId() > 0 ? 1 : 0);
  try {
    WriteAnswer(Results, Word, TAnswerFormat::Json, {}, Errors, nullptr, [&](std::string& Text) {
      // Room is kept for the closing brace.
      if (Line.size() + Text.size() + 1 > MaxBytes) throw TTooLong{};
      Line += Text;
    });
  } catch (const TTooLong&) {
    return std::nullopt;
  }
  Line += '}';
  return Line;
}

std::string JsonLine(const std::string& Word, std::int32_t LookupId, const std::string& Results) {
  return JsonLineHead(Word, LookupId) + Results + "}";
}

std::string JsonResults(const TAnswer& Answer) {
  std::string Out = "[";
  for (std::size_t R = 0; R < Answer.Results.size(); ++R) {
    const auto& Result = Answer.Results[R];
    if (R > 0) Out += ',';
    Out += JsonDictionaryHead(Result.DictionaryId, Result.Description, Result.Language);
    for (std::size_t H = 0; H < Result.Hits.size(); ++H) {
      if (H > 0) Out += ',';
      AppendJsonHit(Out, Result.Hits[H]);
    }
    Out += JsonDictionaryTail;
  }
  return Out + "]";
}

std::string AnalysisJsonLine(const std::string& Word, const std::string& Language,
                             const std::vector<TAnalysedForm>& Forms) {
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

std::string TextAnswer(const TAnswer& Answer) {
  if (Answer.Results.empty()) return "No match for " + Answer.Word + "\n";
  std::string Text;
  for (const auto& Result : Answer.Results) {
    Text += Result.Description + "\n";
    for (const auto& Hit : Result.Hits) AppendTextHit(Text, Hit);
  }
  return Text;
}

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
