#pragma once
// Reads a written publication back for the writer's tests through the program's own
// readers (TIndexedPublication: the header, the headword index and the article index of
// its generation), plus its streams as stored and with the scrambling undone.

#include <string>
#include <vector>

#include "articles/IndexedPublication.h"
#include "storage/PublicationFormat.h"
#include "storage/Scrambling.h"
#include "storage/qLStream.h"

namespace quillon::test {

class TPublicationReadBack {
 public:
  explicit TPublicationReadBack(const std::string& Path) : FPub(Path) {}

  const TqLDictionaryHeader& Header() const { return FPub.Header(); }
  std::int32_t FormatVersion() const { return FPub.GetFormatVersion(); }

  // The stream's bytes, unscrambled when the publication type says it is scrambled.
  std::string Stream(const AnsiString& Name) { return Read(Name, false); }
  // The bytes as stored.
  std::string RawStream(const AnsiString& Name) { return Read(Name, true); }

  // The hits of one search item, as the index gives them.
  std::vector<TSearchHit> Search(const WideString& Word, std::uint16_t Mode = 0) {
    return FPub.Search(Word, Mode);
  }
  // Every headword with its article number, in index order.
  std::vector<TSearchHit> Headwords() { return FPub.AllHeadwords(); }
  // The text of an article as the article reader gives it.
  WideString Article(std::int32_t Number) { return FPub.ArticleText(Number); }

 private:
  std::string Read(const AnsiString& Name, bool Raw) {
    auto S = FPub.Loader().OpenStream(Name);
    if (!Raw && IsStreamScrambled(Name, Header().GetPublicationType())) S->SetKey(StreamKey);
    std::string Bytes = S->ReadToEnd();
    FPub.Loader().FreeStream(S);
    return Bytes;
  }

  TIndexedPublication FPub;
};

}  // namespace quillon::test
