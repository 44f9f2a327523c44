// Fuzzes the 1.x headword index. Input: one byte (bit 0: 1.2 with article lists, else
// 1.0; bit 1: AlwaysHit), two 16-bit little-endian lengths H and L, H bytes of the header
// stream (HWHeader.bin or Articles.bin), L bytes of WAHeader.bin, then Words.txt. The
// target lists every headword, then searches for a few fixed words and, when Words.txt
// is in collation order, for every listed headword, which must be found. Whatever the
// order, every headword the bisection misses must be found as a filing of every headword
// by its sort key finds it. Exceptions of the program are correct answers to garbage; a
// crash, a hang, a huge allocation, a listed headword that is not found or other
// headwords than the filing's is a bug.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "index/HeadwordIndex10.h"
#include "platform/Collation.h"
#include "platform/Endian.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "storage/PublicationFormat.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 5) return 0;
  const std::int32_t Version = (Data[0] & 1) != 0 ? FormatVersion12 : FormatVersion10;
  const char* Bytes = reinterpret_cast<const char*>(Data) + 5;
  const std::size_t Rest = Size - 5;
  const std::size_t HeaderSize = std::min<std::size_t>(ReadLE16(Data + 1), Rest);
  const std::size_t ListSize = std::min<std::size_t>(ReadLE16(Data + 3), Rest - HeaderSize);
  TMemoryStream Header(std::string(Bytes, HeaderSize));
  TMemoryStream Lists(std::string(Bytes + HeaderSize, ListSize));
  TMemoryStream Words(std::string(Bytes + HeaderSize + ListSize, Rest - HeaderSize - ListSize));
  TFixedIndexOwner Owner(Version, (Data[0] & 2) != 0);
  try {
    THeadwordIndex10 Index(Owner, &Header, &Words, &Lists);
    std::vector<TSearchHit> All;
    Index.GetHeadwords(All, 0, Index.GetHeadwordCount());
    for (const char16_t* Text : {u"a", u"Polish", u"caf\u00E9", u""}) {
      TSearchItem Item(Text);
      Index.Search(Item);
    }
    // Out of order, a stored headword may lie beyond the bisection's reach; in order, none may.
    const TCollation& Collation = TCollation::ForLanguage(Owner.GetSortLangID());
    bool Sorted = Index.GetHeadwordCount() <= 256;
    for (std::int32_t I = 1; Sorted && I < Index.GetHeadwordCount(); ++I)
      Sorted = Collation.CompareAnsi(Index.GetWord(I - 1), Index.GetWord(I)) <= 0;
    for (std::size_t I = 0; Sorted && I < All.size() && I < 32; ++I) {
      // A text with a line break cannot be typed as one word; the code page may also
      // not hold a character of a text that came back through it.
      const AnsiString Typed = WideToAnsi(All[I].Text);
      if (Typed.empty() || AnsiToWide(Typed) != All[I].Text) continue;
      TSearchItem Item(All[I].Text);
      Index.Search(Item);
      const auto& Hits = Index.Hits();
      if (std::none_of(Hits.begin(), Hits.end(), [&](const TSearchHit& Hit) {
            return Hit.ArticleNumber == All[I].ArticleNumber;
          }))
        abort();
    }
    // Misses of the bisection, held against every headword filed by its sort key.
    if (Index.GetHeadwordCount() <= 256) {
      std::map<std::string, std::vector<std::int32_t>> Filed;
      for (std::int32_t I = 0; I < Index.GetHeadwordCount(); ++I) {
        const AnsiString Word = Index.ReadWord(I);
        if (!Word.empty()) Filed[Collation.SortKeyAnsi(Word)].push_back(I);
      }
      for (std::int32_t I = 0; I < Index.GetHeadwordCount() && I < 32; ++I) {
        for (const AnsiString& Text : {Index.ReadWord(I), Index.ReadWord(I) + "x"}) {
          std::int32_t Where = 0;
          if (Text.empty() || Index.FindWord(Text, Where)) continue;
          const auto At = Filed.find(Collation.SortKeyAnsi(Text));
          if (Index.FindAllWords(Text) !=
              (At == Filed.end() ? std::vector<std::int32_t>{} : At->second))
            abort();
        }
      }
    }
    std::int32_t At = 0;
    Index.Locate(u"m", At);
  } catch (const EQuillonException&) {
  }
  return 0;
}
