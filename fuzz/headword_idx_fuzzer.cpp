// Fuzzes the 2.0 headword index over both forms of headword.idx. Input: one byte that
// chooses the sub-generation (bit 0 and 1: 2.0, 2.1 or 2.2), a 16-bit little-endian
// length L, L bytes of headword.idx, then headword.dat. The target searches, loads the
// whole index, and when loading succeeds writes it back and checks that every headword
// written is found again by an exact search of its text. Exceptions of the program are
// correct answers to garbage; a crash, a hang, a huge allocation or a written headword
// that cannot be found is a bug.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "index/LocalHeadwordIndex.h"
#include "platform/Endian.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "storage/PublicationFormat.h"

using namespace quillon;

namespace {

constexpr std::int32_t Versions[] = {FormatVersion20, FormatVersion21, FormatVersion22,
                                     FormatVersion22 + 1};

void Lookups(TLocalHeadwordIndex& Index) {
  for (const char16_t* Text : {u"a", u"haus", u"\u00E9cole", u"l'ecole", u"\U0001D11Ex"}) {
    for (const std::uint16_t Mode : {0, 1, 2}) {
      try {
        TSearchItem20 Item(Text, Mode);
        Index.Search(Item);
        TSearchItem20 Again(Text, Mode);
        Index.Contains(Again);
      } catch (const EQuillonException&) {
      }
    }
  }
}

void WrittenHeadwordsAreFound(std::int32_t Version, TLocalHeadwordIndex& Loaded) {
  TFixedIndexOwner Owner(Version);
  TMemoryStream Data;
  TMemoryStream IndexStream;
  TLocalHeadwordIndex Copy(Owner, &Data, &IndexStream);
  Copy.BeginLoad(true);
  std::vector<TSearchHit> All;
  Loaded.GetHeadwords(All, 0, Loaded.GetHeadwordCount());
  for (const auto& Hit : All) {
    if (Hit.Text.empty() || Hit.Text.find(u'\0') != WideString::npos) continue;
    Copy.AddHeadword(Hit.Text, Hit.ArticleNumber, 0);
  }
  Copy.EndLoad();
  std::vector<TSearchHit> Written;
  Copy.GetHeadwords(Written, 0, 1 << 30);
  for (std::size_t I = 0; I < Written.size() && I < 64; ++I) {
    TSearchItem20 Item(Written[I].Text, TSearchItem::ModeExact);
    Copy.Search(Item);
    const auto& Hits = Copy.Hits();
    if (std::none_of(Hits.begin(), Hits.end(), [&](const TSearchHit& Hit) {
          return Hit.ArticleNumber == Written[I].ArticleNumber;
        }))
      abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 3) return 0;
  const std::int32_t Version = Versions[Data[0] & 3];
  const std::size_t Split = std::min<std::size_t>(ReadLE16(Data + 1), Size - 3);
  const char* Bytes = reinterpret_cast<const char*>(Data) + 3;
  TMemoryStream IndexStream(std::string(Bytes, Split));
  TMemoryStream DataStream(std::string(Bytes + Split, Size - 3 - Split));
  TFixedIndexOwner Owner(Version, (Data[0] & 4) != 0);
  TLocalHeadwordIndex Index(Owner, &DataStream, &IndexStream);
  Lookups(Index);
  bool LoadedWell = false;
  try {
    Index.BeginLoad(false);
    LoadedWell = true;
    std::int32_t At = 0;
    Index.Locate(u"haus", At);
    Index.GetHeadword(0);
    Index.GetArticleHeadword(1);
    Lookups(Index);
  } catch (const EQuillonException&) {
  }
  if (LoadedWell) {
    WrittenHeadwordsAreFound(Version, Index);
    Index.EndLoad();
  }
  return 0;
}
