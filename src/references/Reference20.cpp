/*
 * Opens a 2.0-generation publication, searches its headword index, controls when its streams stay
 * open, and reads and writes its tag list. BeginSearch and EndSearch bracket a search: the five
 * streams stay open between them, and afterwards the container's own keep-open mode applies again.
 * SetTagList only changes the list in memory and marks it modified; Save writes it out.
 */
#include "references/Reference20.h"

#include "index/HeadWord.h"
#include "index/KeyDirectoryFile.h"
#include "index/SearchItem.h"
#include "platform/Exceptions.h"
#include "storage/PublicationFormat.h"
#include "storage/Scrambling.h"

namespace quillon {

TReference20::TReference20(std::unique_ptr<TStreamLoader> Loader)
    : TReferenceLocal(std::move(Loader)) {
  FPublication = std::make_unique<TIndexedPublication>(*this->Loader(), Header(),
                                                       TFormatGeneration::Gen20, true);
  SetOpened(true);
}

TReference20::~TReference20() {
  ForgetArticleIndex();
  FPublication.reset();
}

TqLStream* TReference20::Stream(const AnsiString& Name) { return FPublication->Stream(Name); }

void TReference20::UseKeyDirectory(const std::filesystem::path& Folder) {
  // A key directory needs a folder, a product publication that lies in a file, and FormatVersion22
  // or later; otherwise nothing happens.
  if (Folder.empty() || IsUser() || FileName().empty() || GetFormatVersion() < FormatVersion22)
    return;
  auto Directory = std::make_unique<TKeyDirectoryFile>(Folder, FileName(), GetFormatVersion());
  // Now, while the file just opened is the one the path names.
  if (Directory->Identify()) FPublication->SetKeyDirectory(std::move(Directory));
}

std::int32_t TReference20::Search(TSearchItem& Item) {
  if (!GetOpened()) {
    Raise<EqlReferenceException>(ErrorCode::ReferenceDisabled, "TReference20.Search",
                                 "Illegal search on a disabled reference", {}, 1);
  }
  return FPublication->HeadwordIndex().Search(Item);
}

std::unique_ptr<TSearchItem> TReference20::CreateSearchItem() {
  return std::make_unique<TSearchItem20>();
}

void TReference20::BeginSearch() {
  FPublication->SetStreamsKeepOpen(true);
  ClearArticleCache();
  FPublication->HeadwordIndex().BeginSearch();
}

void TReference20::EndSearch() {
  const auto* Local = dynamic_cast<const TLocalStreamLoader*>(Loader());
  // Only a local stream loader has a keep-open mode. Any other container gets false, so its
  // streams are not held open after the search.
  FPublication->SetStreamsKeepOpen(Local != nullptr && Local->KeepOpen());
  FPublication->HeadwordIndex().EndSearch();
}

const AnsiString& TReference20::GetTagList() { return FPublication->TagList(); }

void TReference20::SetTagList(const AnsiString& Text) {
  // An unchanged list leaves the modified flag as it is, so Save does not write it.
  if (GetTagList() == Text) return;
  FPublication->SetTagList(Text);
  FTagListModified = true;
}

void TReference20::Save() {
  if (Loader() != nullptr && FTagListModified) {
    std::unique_ptr<TqLStream> Stream = Loader()->StreamExists("taglist.txt")
                                            ? Loader()->OpenStream("taglist.txt")
                                            : Loader()->CreateStream("taglist.txt");
    if (Stream == nullptr) {
      Raise<EqlFileException>(ErrorCode::ReadOnly, "TReference20.Save",
                              "The publication cannot be written", "taglist.txt");
    }
    // Truncating first keeps a shorter list from leaving the old list's tail in an existing
    // stream.
    Stream->SetSize(0);
    // Only product publications get the key, matching the scrambling of their other streams.
    if (!IsUser()) Stream->SetKey(StreamKey);
    Stream->WriteString(GetTagList().Bytes());
    Loader()->FreeStream(Stream);
    // The flag clears only after the write, so a write that raised is tried again by the next
    // Save.
    FTagListModified = false;
  }
  TReferenceLocal::Save();
}

}  // namespace quillon
