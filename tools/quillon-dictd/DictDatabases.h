#pragma once
// The databases the server offers: one per installed publication, named by its
// DictionaryID (the first publication of an ID wins). The catalog is read once from
// the first engine that starts and then shared by every thread; each database's
// headwords for the matching strategies are read once, by the first match that needs
// them, straight from the publication's file (never through an engine, so no engine is
// shared); a server that only defines never holds them.
//
// TDictAnswerer answers the commands that need an engine, on the thread that owns it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DictProtocol.h"
#include "HeadwordMatch.h"

namespace quillon {
class TEngine;
}

namespace quillon::dictd {

struct TDatabase {
  std::string Name;         // the DictionaryID (UTF-8)
  std::string Description;  // UTF-8
  std::string Path;         // the publication's file or folder
};

// What one answer may hold.
struct TAnswerLimits {
  // A DEFINE stops adding definitions once its text passes this (one is always given).
  std::size_t MaxDefinitionBytes = std::size_t{4} << 20;
  // A MATCH gives at most this many headwords over all its databases.
  std::size_t MaxMatches = 2000;
};

class TDatabaseCatalog {
 public:
  // The databases of Engine's collection, in its order. Engine's thread.
  explicit TDatabaseCatalog(TEngine& Engine);
  TDatabaseCatalog(const TDatabaseCatalog&) = delete;
  TDatabaseCatalog& operator=(const TDatabaseCatalog&) = delete;

  const std::vector<TDatabase>& Databases() const { return FDatabases; }
  // The index of the database Name (exact), or -1.
  std::int32_t Find(const std::string& Name) const;
  // Database I's headwords, read now when no thread has yet (another thread that asks
  // meanwhile waits); a publication that cannot be read gives none. Any thread.
  const THeadwordMatch& Headwords(std::size_t I);

 private:
  struct TLoad {
    std::once_flag Once;
    std::unique_ptr<THeadwordMatch> Match;
  };
  std::vector<TDatabase> FDatabases;
  std::vector<std::unique_ptr<TLoad>> FLoads;
};

// The strategies a MATCH names, with their descriptions, for SHOW STRAT; "." is the
// first (lev).
struct TStrategyName {
  const char* Name;
  const char* Description;
};
const std::vector<TStrategyName>& Strategies();

// The text bodies and status lines of every answer, in the protocol's words.
std::string MimeHeader();
std::string ShowDatabasesAnswer(const TDatabaseCatalog& Catalog, bool Mime);
std::string ShowStrategiesAnswer(bool Mime);
std::string HelpAnswer(bool Mime);

class TDictAnswerer {
 public:
  // Engine (started, with the linguistic analysis) and Catalog are not owned and must
  // outlive the answerer. Used on Engine's thread only.
  TDictAnswerer(TEngine& Engine, TDatabaseCatalog& Catalog, const TAnswerLimits& Limits);
  // The whole answer to a DEFINE, MATCH, SHOW DB, SHOW INFO or SHOW SERVER, status
  // lines included. A failure of the engine becomes a 420 answer and is reported.
  std::string Answer(const TCommand& Command, bool Mime);

 private:
  std::string Define(const TCommand& Command, bool Mime);
  std::string Match(const TCommand& Command, bool Mime);
  std::string ShowInfo(const TCommand& Command, bool Mime);
  std::string ShowServer(bool Mime);
  // The databases a name stands for ("*" and "!" all of them); empty when it names none.
  std::vector<std::size_t> Named(const std::string& Name) const;
  // Headwords per database that the linguistic analysis of Word leads to.
  std::vector<std::vector<std::string>> LemmaMatches(const std::string& Word);

  TEngine& FEngine;
  TDatabaseCatalog& FCatalog;
  TAnswerLimits FLimits;
};

}  // namespace quillon::dictd
