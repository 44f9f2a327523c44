// Fuzzes the reading of headword.dat groups. Input: one byte that chooses the text form
// (bit 0: UTF-16 as in 2.2, else code-page text), then a sequence of groups. Each group
// is read from a stream and from memory; both must agree, and a group read well must
// write back to bytes that read back the same. Exceptions of the program are correct
// answers to garbage.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "index/HeadWord.h"
#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "storage/PublicationFormat.h"

using namespace quillon;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
  if (Size < 1) return 0;
  const std::int32_t Version = (Data[0] & 1) != 0 ? FormatVersion22 : FormatVersion20;
  const std::string Bytes(reinterpret_cast<const char*>(Data) + 1, Size - 1);
  TMemoryStream Stream(Bytes);
  std::size_t Offset = 0;
  for (int Groups = 0; Groups < 64 && Offset < Bytes.size(); ++Groups) {
    THeadwordCollection FromStream(u"base", Version);
    THeadwordCollection FromBytes(u"base", Version);
    bool StreamFailed = false;
    bool BytesFailed = false;
    Stream.SetPosition(static_cast<std::int64_t>(Offset));
    try {
      FromStream.LoadFromStream(Stream);
    } catch (const EqlFileException&) {
      StreamFailed = true;
    }
    try {
      FromBytes.LoadFromBytes(Bytes, Offset);
    } catch (const EqlFileException&) {
      BytesFailed = true;
    }
    if (StreamFailed != BytesFailed) abort();
    if (BytesFailed) break;
    if (FromStream.Count() != FromBytes.Count() ||
        Stream.GetPosition() != static_cast<std::int64_t>(Offset))
      abort();
    std::string Written;
    FromBytes.AppendTo(Written);
    THeadwordCollection Again(u"base", Version);
    std::size_t At = 0;
    Again.LoadFromBytes(Written, At);
    if (At != Written.size() || Again.Count() != FromBytes.Count()) abort();
    for (std::int32_t I = 0; I < Again.Count(); ++I) {
      const auto& A = Again.Headwords()[static_cast<std::size_t>(I)];
      const auto& B = FromBytes.Headwords()[static_cast<std::size_t>(I)];
      if (A.ArticleNumber() != B.ArticleNumber() || A.Flags() != B.Flags()) abort();
      if (Version == FormatVersion22 && A.Text() != B.Text()) abort();
    }
  }
  return 0;
}
