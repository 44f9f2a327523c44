// Fuzzes the article indexes of both generations. Input: one byte that chooses the kind
// (bits 0 and 1: Articles.bin of 1.0, ArtID.bin of later 1.x, article.idx of 2.0 with
// 8-bit records, article.idx of 2.2 with UTF-16 records), a 16-bit little-endian length
// L, L bytes of the index stream, then the article text. The target looks up numbers the
// index names and a few fixed ones, reads their texts and neighbours, and for 2.2 writes
// what it read into a new index and checks that it reads back the same. Exceptions of the
// program are correct answers to garbage; a crash, a hang, a huge allocation or a text
// that does not read back is a bug.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "articles/ArticleIndex.h"
#include "index/HeadWord.h"
#include "platform/Endian.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "storage/PublicationFormat.h"
#include "storage/SimpleFile.h"

using namespace quillon;

namespace {

constexpr std::int32_t Versions[] = {FormatVersion10, FormatVersion12, FormatVersion20,
                                     FormatVersion22};

void WrittenTextsReadBack(const std::map<std::int32_t, WideString>& Read) {
  TMemoryStream Text;
  TSimpleFile Records(&Text);
  TMemoryStream ArtInfo;
  TArticleIndex20 Index("fuzz", &Records, &ArtInfo, FormatVersion22, nullptr);
  Index.BeginUpdate(true);
  for (const auto& [Number, Body] : Read) Index.AddArticle(Number, Body);
  Index.EndUpdate();
  for (const auto& [Number, Body] : Read)
    if (Index.GetText(Index.GetArticleInfo(Number)) != Body) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 3) return 0;
  const std::int32_t Version = Versions[Data[0] & 3];
  const std::size_t Split = std::min<std::size_t>(ReadLE16(Data + 1), Size - 3);
  const char* Bytes = reinterpret_cast<const char*>(Data) + 3;
  TMemoryStream ArtInfo(std::string(Bytes, Split));
  TMemoryStream Text(std::string(Bytes + Split, Size - 3 - Split));
  TSimpleFile Records(&Text);
  TTagTranslator Tags;
  Tags.LoadFromString("b=2\r\ni=3A\r\nsub=63X\r\n");
  std::unique_ptr<TLocalArticleIndex> Index;
  if (Version >= FormatVersion20)
    Index = std::make_unique<TArticleIndex20>("fuzz", &Records, &ArtInfo, Version, &Tags);
  else
    Index = std::make_unique<TArticleIndex1x>("fuzz", &Records, &ArtInfo, Version);
  std::vector<std::int32_t> Numbers = {
      -255, -1, 0, 1, 2, 3, 7, 0x7FFFFFFF, static_cast<std::int32_t>(0x80000000U)};
  for (std::size_t At = 0; At + 4 <= Split && Numbers.size() < 40; At += 13)
    Numbers.push_back(ReadLE32s(Bytes + At));
  std::map<std::int32_t, WideString> Read;
  for (const std::int32_t Number : Numbers) {
    try {
      const TArticleLocator Locator = Index->GetArticleInfo(Number);
      WideString Body = Index->GetText(Locator);
      if (Version >= FormatVersion22 && Locator.ArticleID == Number)
        Read.try_emplace(Number, std::move(Body));
    } catch (const EQuillonException&) {
    }
    for (const bool Forward : {true, false}) {
      try {
        if (const auto Next = Index->FindAdjacentInfo(Number, Forward)) Index->GetText(*Next);
      } catch (const EQuillonException&) {
      }
    }
  }
  if (!Read.empty()) WrittenTextsReadBack(Read);
  return 0;
}
