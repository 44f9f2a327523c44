/*
 * Opens a 1.x publication over its container and runs headword searches on it. The constructor
 * refuses 2.0 and later headers and picks the early or later 1.x layout from the format version.
 * It then builds the indexed publication, and Search, BeginSearch and EndSearch forward to that
 * publication's headword index.
 */
#include "references/Reference1x.h"

#include "index/SearchItem.h"
#include "platform/Exceptions.h"
#include "storage/PublicationFormat.h"

namespace quillon {

TReference1x::TReference1x(std::unique_ptr<TStreamLoader> Loader)
    : TReferenceLocal(std::move(Loader)) {
  // Checked before any stream is opened, so a newer publication fails at once.
  if (GetFormatVersion() >= FormatVersion20) {
    Raise<EqlReferenceException>(
        ErrorCode::UnknownFormatVersion, "TReference1x.CreateInternalObjects",
        "Unknown format version in reference \"" + AnsiToUtf8(GetDictionaryID()) + "\"",
        AnsiToUtf8(GetDictionaryID()), 1);
  }
  // 1.0, 1.1 and a missing version are the early layout.
  const TFormatGeneration Generation = GetFormatVersion() > FormatVersion10 + 1
                                           ? TFormatGeneration::Later1x
                                           : TFormatGeneration::Early1x;
  FPublication =
      std::make_unique<TIndexedPublication>(*this->Loader(), Header(), Generation, false);
  SetOpened(true);
}

TReference1x::~TReference1x() {
  // The article index goes first, while the publication it was made over still exists.
  ForgetArticleIndex();
  FPublication.reset();
}

std::int32_t TReference1x::Search(TSearchItem& Item) {
  if (!GetOpened()) {
    Raise<EqlReferenceException>(
        ErrorCode::ReferenceDisabled, "TReference1x.Search",
        "Illegal search on a disabled reference\r\n(If the UserDictionary window is open, try to "
        "close it)",
        {}, 1);
  }
  return FPublication->HeadwordIndex().Search(Item);
}

std::unique_ptr<TSearchItem> TReference1x::CreateSearchItem() {
  return std::make_unique<TSearchItem>();
}

void TReference1x::BeginSearch() {
  // Cached articles belong to the last search's hits, which the headword index's BeginSearch sets
  // aside.
  ClearArticleCache();
  FPublication->HeadwordIndex().BeginSearch();
}

void TReference1x::EndSearch() { FPublication->HeadwordIndex().EndSearch(); }

}  // namespace quillon
