#pragma once
// What an importer writes a publication through. The publication writer implements it;
// tests and benchmarks use small stand-ins. All text is UTF-8: headwords as the source
// spells them, article HTML as a fragment (no <html> or <body>) whose word links are
// relative ("../WORD/<word>", resolved against the article's internal address).

#include <string>
#include <vector>

namespace quillon {

class TImportSink {
 public:
  virtual ~TImportSink() = default;

  // The publication's description (the dictionary's short name) and its longer notice
  // (the source's information text, copyright included), both plain text.
  virtual void SetDescription(const std::string& Description) = 0;
  virtual void SetInformation(const std::string& Information) = 0;
  // Where the source says it comes from; empty when it does not say.
  virtual void SetSourceUrl(const std::string& Url) = 0;
  // Language names or codes as given on the command line; empty when unknown.
  virtual void SetLanguages(const std::string& Source, const std::string& Target) = 0;
  // One article and every headword that leads to it (at least one).
  virtual void AddEntry(const std::vector<std::string>& Headwords, const std::string& Html) = 0;
};

}  // namespace quillon
