#include "references/Reference1x.h"

#include "platform/Exceptions.h"
#include "storage/CompressedFile.h"
#include "storage/PublicationFormat.h"
#include "storage/Scrambling.h"
#include "storage/SimpleFile.h"

namespace quillon {

TReference1x::TReference1x(std::unique_ptr<TStreamLoader> Loader)
    : TReferenceLocal(std::move(Loader)) {
  SetOpened(true);
  try {
    CreateInternalObjects();
  } catch (...) {
    FreeInternalObjects();
    throw;
  }
  SetOpened(true);
}

TReference1x::~TReference1x() { FreeInternalObjects(); }

bool TReference1x::IsLater() const { return GetFormatVersion() > FormatVersion10 + 1; }

TqLStream* TReference1x::OpenIfPresent(const AnsiString& Name) {
  if (!Loader()->StreamExists(Name)) return nullptr;
  std::unique_ptr<TqLStream> Stream = Loader()->OpenStream(Name);
  if (IsStreamScrambled(Name, GetPublicationType())) Stream->SetKey(StreamKey);
  FStreams.push_back(std::move(Stream));
  return FStreams.back().get();
}

void TReference1x::CreateInternalObjects() {
  if (GetFormatVersion() >= FormatVersion20) {
    Raise<EqlReferenceException>(
        ErrorCode::UnknownFormatVersion, "TReference1x.CreateInternalObjects",
        "Unknown format version in reference \"" + AnsiToUtf8(GetDictionaryID()) + "\"",
        AnsiToUtf8(GetDictionaryID()), 1);
  }
  TqLStream* Words = OpenIfPresent("Words.txt");
  if (IsLater()) {
    TqLStream* Header = OpenIfPresent("HWHeader.bin");
    TqLStream* Lists = OpenIfPresent("WAHeader.bin");
    FHeadwordIndex = std::make_unique<THeadwordIndex10>(*this, Header, Words, Lists);
    FArtInfo = OpenIfPresent("ArtID.bin");
  } else {
    FArtInfo = OpenIfPresent("Articles.bin");
    FHeadwordIndex = std::make_unique<THeadwordIndex10>(*this, FArtInfo, Words, nullptr);
  }
}

void TReference1x::FreeInternalObjects() noexcept {
  ForgetArticleIndex();
  FArticleIndex.reset();
  FArticleFile.reset();
  FHeadwordIndex.reset();
  for (auto& Stream : FStreams) {
    try {
      Loader()->FreeStream(Stream);
    } catch (const std::exception&) {
      // A reading container has nothing to commit (see TReference20).
      Stream.reset();
    }
  }
  FStreams.clear();
}

TLocalArticleIndex* TReference1x::GetArticleIndex() {
  if (FArticleIndex == nullptr) {
    std::unique_ptr<TAppendFile> File;
    if (IsLater()) {
      TqLStream* Table = OpenIfPresent("Articles.cbh");
      TqLStream* Data = OpenIfPresent("Articles.txt");
      File = std::make_unique<TCompressedFile>(Table, Data);
    } else {
      File = std::make_unique<TSimpleFile>(OpenIfPresent("Articles.txt"));
    }
    std::string Description = AnsiToUtf8(GetDescription());
    if (Description.empty()) Description = DisplayPath(FileName());
    FArticleIndex = std::make_unique<TArticleIndex1x>(std::move(Description), File.get(), FArtInfo,
                                                      GetFormatVersion());
    FArticleFile = std::move(File);
    PrepareArticleIndex(*FArticleIndex);
  }
  return FArticleIndex.get();
}

std::int32_t TReference1x::Search(TSearchItem& Item) {
  if (!GetOpened()) {
    Raise<EqlReferenceException>(
        ErrorCode::ReferenceDisabled, "TReference1x.Search",
        "Illegal search on a disabled reference\r\n(If the UserDictionary window is open, try to "
        "close it)",
        {}, 1);
  }
  return FHeadwordIndex->Search(Item);
}

std::unique_ptr<TSearchItem> TReference1x::CreateSearchItem() {
  return std::make_unique<TSearchItem>();
}

void TReference1x::BeginSearch() { FHeadwordIndex->BeginSearch(); }

void TReference1x::EndSearch() { FHeadwordIndex->EndSearch(); }

}  // namespace quillon
