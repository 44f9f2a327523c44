/*
 * Builds the dictd protocol answers for the server on top of an engine's reference collection.
 * TDatabaseCatalog turns the collection into one database per distinct usable ID and loads each
 * database's headwords lazily, once, for the matching strategies. TDictAnswerer routes each
 * command to a handler. DEFINE and the lemma strategy go through the engine's lookup service;
 * every other MATCH strategy runs over the catalog's headwords. Each text answer is a status line,
 * an optional MIME header, a dot-stuffed body and a closing "250 ok". The handlers share the
 * reference collection's analysis setting: DEFINE clears it, and a lemma match sets it only for
 * its own lookup.
 */
#include "DictDatabases.h"

#include <algorithm>
#include <set>
#include <utility>

#include "answers/LookupOutput.h"
#include "articles/HtmlText.h"
#include "articles/IndexedPublication.h"
#include "engine/Engine.h"
#include "index/HeadwordPages.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "references/ReferenceLocal.h"

namespace quillon::dictd {

namespace {

// Walks the headword index in pages of 4096 hits and converts each hit's text to UTF-8. The
// reserve uses the page count's total so the vector grows once. If the publication fails to open
// or read, the function returns an empty list instead of throwing.
std::vector<std::string> ReadHeadwords(const std::string& Path) {
  std::vector<std::string> Headwords;
  try {
    TIndexedPublication Publication(Path);
    THeadwordPages Pages(Publication.HeadwordIndex());
    Headwords.reserve(static_cast<std::size_t>(Pages.Count()));
    // A page at a time keeps only the UTF-8 copies whole, not every hit beside them.
    for (auto Page = Pages.Next(4096); !Page.empty(); Page = Pages.Next(4096))
      for (const TSearchHit& Hit : Page) Headwords.push_back(WideToUtf8(Hit.Text));
  } catch (const EQuillonException&) {
    // A publication that cannot be read matches nothing; its lookups report why.
    Headwords.clear();
  }
  return Headwords;
}

// The MIME header goes in only when the client turned MIME on; the text is dot-stuffed either way,
// so a line that starts with "." cannot end the body early.
std::string Body(std::string_view Text, bool Mime) {
  return (Mime ? MimeHeader() : std::string()) + DotStuffed(Text);
}

// Wraps a body between its opening status line and the "250 ok" that every text answer ends with.
std::string TextAnswer(int Code, std::string_view Status, std::string_view Text, bool Mime) {
  return StatusLine(Code, Status) + Body(Text, Mime) + StatusLine(250, "ok");
}

// Built once on first use; C++ makes that initialisation thread-safe, and every caller gets the
// same string.
const std::string& NoMatch() {
  static const std::string Line = StatusLine(552, "no match");
  return Line;
}

const std::string& InvalidDatabase() {
  static const std::string Line =
      StatusLine(550, "invalid database, use \"SHOW DB\" for a list of databases");
  return Line;
}

// The request every command sends through the lookup service: the literal word, every
// hit, nothing shown elsewhere and no history.
TLookupRequest NetworkRequest(const std::string& Word) {
  TLookupRequest Request;
  Request.Word = Utf8ToWide(Word);
  Request.Caller = TLookupCaller::Network;
  Request.AddToHistory = false;
  Request.MaxHits = 0;
  return Request;
}

}  // namespace

// Takes references in collection order and skips any ID that is empty, that is "*" or "!", or that
// was already seen. For example, with two references whose IDs are both "en", only the first
// becomes a database.
TDatabaseCatalog::TDatabaseCatalog(TEngine& Engine) {
  const TReferenceCollection& References = *Engine.References();
  std::set<std::string> Names;
  for (std::int32_t I = 0; I < References.Count(); ++I) {
    const TReference& Reference = References[I];
    TDatabase Database;
    Database.Name = AnsiToUtf8(Reference.GetDictionaryID());
    // "*" and "!" stand for every database; a name must also survive a command line.
    if (Database.Name.empty() || Database.Name == "*" || Database.Name == "!" ||
        !Names.insert(Database.Name).second)
      continue;
    Database.Description = AnsiToUtf8(Reference.GetDescription());
    Database.Path = Reference.FileName();
    FDatabases.push_back(std::move(Database));
    // FLoads runs in parallel with FDatabases, index for index; each TLoad sits behind a
    // unique_ptr because std::once_flag can be neither copied nor moved, so growing the vector
    // must not touch it.
    FLoads.push_back(std::make_unique<TLoad>());
  }
}

// A linear scan with an exact, case-sensitive comparison.
std::int32_t TDatabaseCatalog::Find(const std::string& Name) const {
  for (std::size_t I = 0; I < FDatabases.size(); ++I) {
    if (FDatabases[I].Name == Name) return static_cast<std::int32_t>(I);
  }
  return -1;
}

const THeadwordMatch& TDatabaseCatalog::Headwords(std::size_t I) {
  TLoad& Load = *FLoads[I];
  std::call_once(Load.Once, [&] {
    Load.Match = std::make_unique<THeadwordMatch>(ReadHeadwords(FDatabases[I].Path));
  });
  return *Load.Match;
}

// Order matters: Match uses the front entry ("lev") when the client asks for ".".
const std::vector<TStrategyName>& Strategies() {
  static const std::vector<TStrategyName> List = {
      {"lev", "Words one edit (insertion, deletion, substitution) away"},
      {"exact", "Match headwords exactly (case ignored)"},
      {"prefix", "Match the beginnings of headwords"},
      {"suffix", "Match the ends of headwords"},
      {"substring", "Match any part of headwords"},
      {"re", "Perl-compatible regular expression (case ignored)"},
      {"lemma", "Headwords the word's inflected forms lead to (linguistic analysis)"},
  };
  return List;
}

std::string MimeHeader() {
  return "Content-type: text/plain; charset=utf-8\r\nContent-transfer-encoding: 8bit\r\n\r\n";
}

// An empty catalog gets the bare 554 line. Otherwise there is one line per database, with the name
// as an atom where it can be one and the description always quoted.
std::string ShowDatabasesAnswer(const TDatabaseCatalog& Catalog, bool Mime) {
  const auto& Databases = Catalog.Databases();
  if (Databases.empty()) return StatusLine(554, "no databases present");
  std::string Lines;
  for (const TDatabase& Database : Databases) {
    Lines += AtomOrQuoted(Database.Name) + ' ' + Quoted(Database.Description) + '\n';
  }
  return TextAnswer(110, std::to_string(Databases.size()) + " databases present", Lines, Mime);
}

std::string ShowStrategiesAnswer(bool Mime) {
  std::string Lines;
  for (const TStrategyName& Strategy : Strategies()) {
    Lines += std::string(Strategy.Name) + ' ' + Quoted(Strategy.Description) + '\n';
  }
  return TextAnswer(111, std::to_string(Strategies().size()) + " strategies available", Lines,
                    Mime);
}

std::string HelpAnswer(bool Mime) {
  static const char* const Text =
      "CLIENT info              -- identify client to server\n"
      "DEFINE database word     -- look up word in database (* all, ! the first with one)\n"
      "MATCH database strategy word -- match word in database using strategy (. default)\n"
      "SHOW DB                  -- list all accessible databases\n"
      "SHOW STRAT               -- list available matching strategies\n"
      "SHOW INFO database       -- provide information about the database\n"
      "SHOW SERVER              -- provide site-specific information\n"
      "OPTION MIME              -- use MIME headers\n"
      "STATUS                   -- display timing information\n"
      "HELP                     -- display this help information\n"
      "QUIT                     -- terminate connection\n";
  return TextAnswer(113, "help text follows", Text, Mime);
}

TDictAnswerer::TDictAnswerer(TEngine& Engine, TDatabaseCatalog& Catalog,
                             const TAnswerLimits& Limits)
    : FEngine(Engine), FCatalog(Catalog), FLimits(Limits) {}

// Any command kind without a case here gets 500. Engine and allocation failures are reported to
// the engine's error handler and become 420, so a client still receives a status line.
std::string TDictAnswerer::Answer(const TCommand& Command, bool Mime) {
  try {
    switch (Command.Kind) {
      case TCommandKind::Define:
        return Define(Command, Mime);
      case TCommandKind::Match:
        return Match(Command, Mime);
      case TCommandKind::ShowDatabases:
        return ShowDatabasesAnswer(FCatalog, Mime);
      case TCommandKind::ShowInfo:
        return ShowInfo(Command, Mime);
      case TCommandKind::ShowServer:
        return ShowServer(Mime);
      default:
        return StatusLine(500, "unknown command");
    }
  } catch (const EQuillonException& Error) {
    FEngine.Errors().HandleError(Error, true);
  } catch (const std::bad_alloc& Error) {
    FEngine.Errors().HandleError(Error, true);
  }
  return StatusLine(420, "server temporarily unavailable");
}

// "*" and "!" expand to every catalog index in catalog order; the constructor skips those two
// names, so they cannot also be real database names.
std::vector<std::size_t> TDictAnswerer::Named(const std::string& Name) const {
  std::vector<std::size_t> Indexes;
  if (Name == "*" || Name == "!") {
    for (std::size_t I = 0; I < FCatalog.Databases().size(); ++I) Indexes.push_back(I);
  } else if (const std::int32_t I = FCatalog.Find(Name); I >= 0) {
    Indexes.push_back(static_cast<std::size_t>(I));
  }
  return Indexes;
}

std::string TDictAnswerer::Define(const TCommand& Command, bool Mime) {
  const std::vector<std::size_t> Wanted = Named(Command.Database);
  if (Wanted.empty()) return InvalidDatabase();
  // The lookup runs with no analysis attached to the references. LemmaMatches detaches the
  // analysis in the same way after its own lookup.
  FEngine.References()->SetAnalysis(nullptr);
  const std::shared_ptr<TLookupResults> Results =
      FEngine.Lookups()->Lookup(NetworkRequest(Command.Word));
  // A refused lookup is answered the same way as an engine failure.
  if (Results->Refused()) return StatusLine(420, "server temporarily unavailable");
  const bool FirstOnly = Command.Database == "!";
  lookup::TReadOptions Read;
  Read.FullPages = true;
  Read.Readable = true;
  std::string Definitions;
  std::size_t Count = 0;
  // Definitions in the order of the databases asked for.
  for (const std::size_t Index : Wanted) {
    const TDatabase& Database = FCatalog.Databases()[Index];
    TResultDictionary* Dictionary = Results->FindDictionary(Utf8ToAnsi(Database.Name));
    if (Dictionary == nullptr) continue;
    std::set<std::int32_t> Articles;
    for (std::int32_t Hit = 0; Hit < Dictionary->HitCount(); ++Hit) {
      const std::int32_t Article = Dictionary->Hit(Hit).Article;
      // A set of article IDs keeps several hits that lead to the same article down to one
      // definition.
      if (Article == NoHitArticleID || !Articles.insert(Article).second) continue;
      // The limit is checked before reading, so at least one definition is always sent. For
      // example, with the 4 MiB default and a 5 MiB first article, Count becomes 1 and the next
      // new article stops the loop.
      if (Count > 0 && Definitions.size() >= FLimits.MaxDefinitionBytes) break;
      lookup::THit Read1;
      try {
        Read1 = lookup::ReadHitAlone(*Dictionary, Hit, Read);
      } catch (const EQuillonException& Error) {
        FEngine.Errors().HandleError(Error, true);
        continue;
      }
      // The 151 line carries the headword text as the hit gives it, followed by the database name
      // and its description.
      Definitions += StatusLine(151, Quoted(Read1.Text) + ' ' + AtomOrQuoted(Database.Name) + ' ' +
                                         Quoted(Database.Description));
      Definitions += Body(Read1.Readable.value_or(std::string()), Mime);
      ++Count;
    }
    // Frees the read buffers once this dictionary is done and before moving to the next.
    Dictionary->ReleaseReadBuffers();
    // "!" stops after the first database that gave any definition, and the size limit also ends
    // the outer loop.
    if ((FirstOnly && Count > 0) || (Count > 0 && Definitions.size() >= FLimits.MaxDefinitionBytes))
      break;
  }
  if (Count == 0) return NoMatch();
  return StatusLine(150, std::to_string(Count) + " definitions retrieved") + Definitions +
         StatusLine(250, "ok");
}

// Returns one list per catalog database, indexed like the catalog. Analysis is attached only for
// this lookup and detached whether the lookup returns or throws. Result dictionaries whose ID is
// not in the catalog are ignored, and repeated headword texts within one dictionary are kept once.
std::vector<std::vector<std::string>> TDictAnswerer::LemmaMatches(const std::string& Word) {
  std::vector<std::vector<std::string>> Found(FCatalog.Databases().size());
  TReferenceCollection& References = *FEngine.References();
  References.SetAnalysis(FEngine.Analysis());
  std::shared_ptr<TLookupResults> Results;
  try {
    Results = FEngine.Lookups()->Lookup(NetworkRequest(Word));
  } catch (...) {
    References.SetAnalysis(nullptr);
    throw;
  }
  References.SetAnalysis(nullptr);
  for (std::int32_t D = 0; D < Results->DictionaryCount(); ++D) {
    const TResultDictionary& Dictionary = Results->Dictionary(D);
    const std::int32_t Index = FCatalog.Find(AnsiToUtf8(Dictionary.Id()));
    if (Index < 0) continue;
    std::set<std::string> Seen;
    for (std::int32_t Hit = 0; Hit < Dictionary.HitCount(); ++Hit) {
      if (Dictionary.Hit(Hit).Article == NoHitArticleID) continue;
      std::string Text = WideToUtf8(Dictionary.Hit(Hit).Text);
      if (Seen.insert(Text).second)
        Found[static_cast<std::size_t>(Index)].push_back(std::move(Text));
    }
  }
  return Found;
}

std::string TDictAnswerer::Match(const TCommand& Command, bool Mime) {
  const std::vector<std::size_t> Wanted = Named(Command.Database);
  if (Wanted.empty()) return InvalidDatabase();
  // "." picks the first strategy in Strategies(), which is "lev".
  const std::string Name = Command.Strategy == "." ? Strategies().front().Name : Command.Strategy;
  const bool Lemma = Name == "lemma";
  const auto Strategy = THeadwordMatch::StrategyNamed(Name);
  // "lemma" is not a THeadwordMatch strategy, so it is checked separately and served through
  // LemmaMatches.
  if (!Lemma && !Strategy) {
    return StatusLine(551, "invalid strategy, use \"SHOW STRAT\" for a list of strategies");
  }
  std::vector<std::vector<std::string>> Lemmas;
  if (Lemma) Lemmas = LemmaMatches(Command.Word);
  const bool FirstOnly = Command.Database == "!";
  std::string Lines;
  std::size_t Count = 0;
  for (const std::size_t Index : Wanted) {
    // Count never exceeds MaxMatches, because each database is capped at the room that is left.
    // For example, with 2000 allowed and 1500 found in the first database, the next one may add at
    // most 500.
    const std::size_t Room = FLimits.MaxMatches - Count;
    if (Room == 0) break;
    std::vector<std::string> Found;
    if (Lemma) {
      // Indexes in Wanted are distinct, so each list in Lemmas is moved from only once.
      Found = std::move(Lemmas[Index]);
      if (Found.size() > Room) Found.resize(Room);
    } else {
      THeadwordMatch::TResult Result =
          FCatalog.Headwords(Index).Match(*Strategy, Command.Word, Room);
      // A bad pattern ends the whole answer with 501 and drops any lines collected from earlier
      // databases.
      if (Result.BadPattern) return StatusLine(501, "syntax error, bad regular expression");
      Found = std::move(Result.Headwords);
    }
    const std::string Prefix = AtomOrQuoted(FCatalog.Databases()[Index].Name) + ' ';
    for (const std::string& Headword : Found) Lines += Prefix + Quoted(Headword) + '\n';
    Count += Found.size();
    if (FirstOnly && Count > 0) break;
  }
  if (Count == 0) return NoMatch();
  return TextAnswer(152, std::to_string(Count) + " matches found", Lines, Mime);
}

std::string TDictAnswerer::ShowInfo(const TCommand& Command, bool Mime) {
  // Uses Find directly rather than Named, so "*" and "!" get 550 here.
  const std::int32_t Index = FCatalog.Find(Command.Database);
  if (Index < 0) return InvalidDatabase();
  const TDatabase& Database = FCatalog.Databases()[static_cast<std::size_t>(Index)];
  std::string Text = "Database: " + Database.Name + "\nDescription: " + Database.Description + '\n';
  TReferenceCollection& References = *FEngine.References();
  for (std::int32_t I = 0; I < References.Count(); ++I) {
    // Only local references contribute a colophon. The first one with this ID is used, and its
    // HTML is turned into plain text.
    auto* Local = dynamic_cast<TReferenceLocal*>(&References[I]);
    if (Local == nullptr || AnsiToUtf8(Local->GetDictionaryID()) != Database.Name) continue;
    const std::string Colophon = HtmlToText(AnsiToUtf8(Local->GetKolofon()));
    if (!Colophon.empty()) Text += '\n' + Colophon + '\n';
    break;
  }
  return TextAnswer(112, "database information follows", Text, Mime);
}

std::string TDictAnswerer::ShowServer(bool Mime) {
  // QUILLON_DICTD_VERSION must expand to a string literal, because it is joined to the text around
  // it at compile time.
  std::string Text = "quillon-dictd " QUILLON_DICTD_VERSION "\n";
  Text += "Databases: " + std::to_string(FCatalog.Databases().size()) + '\n';
  Text += "Strategies: " + std::to_string(Strategies().size()) +
          " (lemma through the linguistic analysis)\n";
  return TextAnswer(114, "server information follows", Text, Mime);
}

}  // namespace quillon::dictd
