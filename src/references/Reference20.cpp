#include "references/Reference20.h"

#include "platform/Exceptions.h"
#include "storage/Scrambling.h"

namespace quillon {
namespace {

const AnsiString StreamNames[5] = {"article.cbh", "article.dat", "article.idx", "headword.idx",
                                   "headword.dat"};
enum { ArticleTable, ArticleData, ArticleIndex, HeadwordIdx, HeadwordDat };

}  // namespace

TReference20::TReference20(std::unique_ptr<TStreamLoader> Loader)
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

TReference20::~TReference20() { FreeInternalObjects(); }

void TReference20::CreateInternalObjects() {
  const bool Keyed = !IsUser();
  for (std::size_t I = 0; I < FStreams.size(); ++I) {
    FStreams[I] = Loader()->OpenStream(StreamNames[I]);
    if (Keyed) FStreams[I]->SetKey(StreamKey);
  }
  FHeadwordIndex = std::make_unique<TLocalHeadwordIndex>(*this, FStreams[HeadwordDat].get(),
                                                         FStreams[HeadwordIdx].get());
}

void TReference20::FreeInternalObjects() noexcept {
  ForgetArticleIndex();
  FArticleIndex.reset();
  FTagTranslator.reset();
  FArticleFile.reset();
  FHeadwordIndex.reset();
  for (auto& Stream : FStreams) {
    if (Stream == nullptr) continue;
    try {
      Loader()->FreeStream(Stream);
    } catch (const std::exception&) {
      // A reading container has nothing to commit; what a writable one failed to
      // commit stays kept by the container, whose own destructor defers it.
      Stream.reset();
    }
  }
}

TLocalArticleIndex* TReference20::GetArticleIndex() {
  if (FArticleIndex == nullptr) {
    auto File = std::make_unique<TCompressedFile>(FStreams[ArticleTable].get(),
                                                  FStreams[ArticleData].get());
    auto Translator = std::make_unique<TTagTranslator>();
    Translator->LoadFromString(GetTagList());
    std::string Description = AnsiToUtf8(GetDescription());
    if (Description.empty()) Description = DisplayPath(FileName());
    FArticleIndex = std::make_unique<TArticleIndex20>(std::move(Description), File.get(),
                                                      FStreams[ArticleIndex].get(),
                                                      GetFormatVersion(), Translator.get());
    FArticleFile = std::move(File);
    FTagTranslator = std::move(Translator);
    PrepareArticleIndex(*FArticleIndex);
  }
  return FArticleIndex.get();
}

TqLStream* TReference20::Stream(const AnsiString& Name) {
  for (std::size_t I = 0; I < FStreams.size(); ++I) {
    if (SameTextAscii(Name, StreamNames[I])) return FStreams[I].get();
  }
  return nullptr;
}

std::int32_t TReference20::Search(TSearchItem& Item) {
  if (!GetOpened()) {
    Raise<EqlReferenceException>(ErrorCode::ReferenceDisabled, "TReference20.Search",
                                 "Illegal search on a disabled reference", {}, 1);
  }
  return FHeadwordIndex->Search(Item);
}

std::unique_ptr<TSearchItem> TReference20::CreateSearchItem() {
  return std::make_unique<TSearchItem20>();
}

void TReference20::BeginSearch() {
  for (auto& Stream : FStreams) Stream->SetKeepOpen(true);
  FHeadwordIndex->BeginSearch();
}

void TReference20::EndSearch() {
  const auto* Local = dynamic_cast<const TLocalStreamLoader*>(Loader());
  const bool KeepOpen = Local != nullptr && Local->KeepOpen();
  for (auto& Stream : FStreams) Stream->SetKeepOpen(KeepOpen);
  FHeadwordIndex->EndSearch();
}

const AnsiString& TReference20::GetTagList() {
  if (!FTagList) {
    if (Loader()->StreamExists("taglist.txt")) {
      auto Stream = Loader()->OpenStream("taglist.txt");
      if (!IsUser()) Stream->SetKey(StreamKey);
      FTagList = AnsiString(Stream->ReadToEnd());
      Loader()->FreeStream(Stream);
    } else {
      FTagList = AnsiString();
    }
  }
  return *FTagList;
}

void TReference20::SetTagList(const AnsiString& Text) {
  if (GetTagList() == Text) return;
  FTagList = Text;
  FTagListModified = true;
  if (FTagTranslator != nullptr) FTagTranslator->LoadFromString(Text);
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
    Stream->SetSize(0);
    if (!IsUser()) Stream->SetKey(StreamKey);
    Stream->WriteString(FTagList->Bytes());
    Loader()->FreeStream(Stream);
    FTagListModified = false;
  }
  TReferenceLocal::Save();
}

}  // namespace quillon
