#pragma once
// A publication of the 1.x generation. The later layout (FormatVersion 1.2 up to below
// 2.0) has its headwords in "Words.txt" with "HWHeader.bin" and "WAHeader.bin", its
// article text compressed in "Articles.cbh"/"Articles.txt" and the article offsets in
// "ArtID.bin"; the early layout (1.0, 1.1, and 0 for a missing version) has
// "Articles.bin" for both headwords and articles and the plain record file
// "Articles.txt". Streams that are absent are simply not there (no headwords, no
// articles). Opening reads the header and opens the headword index
// (TIndexedPublication); the article text is opened on first use.
//
// Failures: a FormatVersion of 2.0 or above raises EqlReferenceException 22903
// (severity 1, place "TReference1x.CreateInternalObjects", the DictionaryID in double
// quotes in the message); Search on a reference that is not opened raises 22902
// ("TReference1x.Search").

#include <memory>

#include "references/ReferenceLocal.h"

namespace quillon {

class TReference1x final : public TReferenceLocal {
 public:
  // Takes the container; raises what opening the header and the streams raises.
  explicit TReference1x(std::unique_ptr<TStreamLoader> Loader);
  ~TReference1x() override;

  std::int32_t Search(TSearchItem& Item) override;
  std::unique_ptr<TSearchItem> CreateSearchItem() override;
  void BeginSearch() override;
  void EndSearch() override;
};

}  // namespace quillon
