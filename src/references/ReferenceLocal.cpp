/*
 * Serves a publication on local storage through a stream loader: the constructor reads the
 * dictionary header, and the pictures, colophon and templates are each read from their named
 * stream on first access and then cached. Each setter marks its item changed, and Save writes only
 * the changed items back through the loader, then flushes. The article index receives the
 * templates once, in PrepareArticleIndex, and every later template change is passed on to it.
 * SearchFromLink follows a link by shortening the linked text until the headword index has an
 * exact hit.
 */
#include "references/ReferenceLocal.h"

#include <utility>

#include "platform/Exceptions.h"
#include "platform/FileSystem.h"
#include "storage/Scrambling.h"
#include "storage/qLStream.h"

namespace quillon {
namespace {

// The templates ship in the code page: the wildcard is the byte 0xA4 ("¤").
const AnsiString Wildcard("\xA4");
const AnsiString CrLf("\r\n");

// Builds the built-in template that user publications get when they have no template stream of
// their own. Every line ends in CR LF. The short form maps a whole <d> element with its wildcard
// contents to nothing, while the long form maps only its opening and closing tags. The short form
// also adds the FULLHTML marker and a trailing blank after the closing BODY and HTML tags.
AnsiString BuiltInTemplate(bool Short) {
  AnsiString T;
  auto Line = [&T](const AnsiString& Text) { T += Text + CrLf; };
  Line("//VORA-TEMPLATE");
  Line("[TRANSLATION]");
  Line("*=DEFTRANS");
  Line("");
  Line("[DEFTRANS]");
  Line("<hw>" + Wildcard + "</hw>=<b style=\"font-size: 8pt;\">" + Wildcard + "</b><br>");
  Line("<t>" + Wildcard + "</t>=<font color=\"darkblue\">" + Wildcard + "</font><br>");
  Line("</e>=<p>");
  if (Short) {
    Line("<d>" + Wildcard + "</d>=");
  } else {
    Line("<d>=");
    Line("</d>=");
  }
  Line("");
  Line("[TEMPLATESTART]");
  Line("<HTML><HEAD>");
  if (Short) Line("  <!--FULLHTML-->");
  Line("  <TITLE>QUILLON</TITLE>");
  Line("  <STYLE>");
  Line("  A {cursor:hand;}");
  Line("  .skrift {FONT-FAMILY: Verdana;");
  Line("           FONT-SIZE: 8pt;");
  Line("           color: black;}");
  Line("</STYLE>");
  Line("</HEAD>");
  Line("<BODY bgcolor=\"%s\" class=\"skrift\" ");
  Line("      alink=\"blue\" link=\"blue\" vlink=\"blue\">");
  Line("<#*>");
  Line(Short ? AnsiString("</BODY> ") : AnsiString("</BODY>"));
  Line(Short ? AnsiString("</HTML> ") : AnsiString("</HTML>"));
  return T;
}

constexpr std::int32_t NoLoaderCode = 22906;

// Whether Text consists of blanks and the letters of a Roman homograph number only.
bool IsHomographNumber(std::string_view Text) {
  return Text.find_first_not_of(" IVX") == std::string_view::npos;
}

}  // namespace

// KeptOpen records whether a local loader was already set to keep its container open. That setting
// is restored afterwards only for user publications. Every other publication keeps its container
// open from here on. When there is no header stream, FHeader keeps its default values.
TReferenceLocal::TReferenceLocal(std::unique_ptr<TStreamLoader> Loader)
    : FOwnedLoader(std::move(Loader)), FLoader(FOwnedLoader.get()) {
  auto* Local = dynamic_cast<TLocalStreamLoader*>(FLoader);
  if (Local != nullptr) FFileName = Local->GetPath();
  const bool KeptOpen = Local != nullptr && Local->KeepOpen();
  // The header is read with the container opened once; a compound file is otherwise
  // opened again for every step of the reading.
  FLoader->SetKeepOpen(true);
  if (FLoader->StreamExists(HeaderStreamName)) FHeader = std::move(*ReadDictionaryHeader(*FLoader));
  if (FHeader.IsUser() && !KeptOpen) FLoader->SetKeepOpen(false);
}

// Reads no header: the reference counts as opened at once, and is a user publication only when
// MarkAsUser is set.
TReferenceLocal::TReferenceLocal(std::unique_ptr<TStreamLoader> Loader, bool MarkAsUser)
    : FOwnedLoader(std::move(Loader)), FLoader(FOwnedLoader.get()) {
  if (auto* Local = dynamic_cast<TLocalStreamLoader*>(FLoader)) FFileName = Local->GetPath();
  if (MarkAsUser) FHeader.SetPublicationType("U");
  FOpened = true;
}

// The publication is destroyed explicitly before the members, the owned loader among them, are
// destroyed.
TReferenceLocal::~TReferenceLocal() { FPublication.reset(); }

// Callers check StreamExists first. Keyed streams get StreamKey before any byte is read.
AnsiString TReferenceLocal::ReadStream(const AnsiString& Name, bool Keyed) {
  auto Stream = FLoader->OpenStream(Name);
  if (Keyed) Stream->SetKey(StreamKey);
  AnsiString Text(Stream->ReadToEnd());
  FLoader->FreeStream(Stream);
  return Text;
}

// SetSize(0) empties an existing stream, so no tail of longer old contents is left behind. The key
// is set before the write, so keyed streams are written with StreamKey.
void TReferenceLocal::WriteStream(const AnsiString& Name, bool Keyed, const std::string& Bytes) {
  std::unique_ptr<TqLStream> Stream =
      FLoader->StreamExists(Name) ? FLoader->OpenStream(Name) : FLoader->CreateStream(Name);
  if (Stream == nullptr) {
    Raise<EqlFileException>(ErrorCode::ReadOnly, "TReferenceLocal.Save",
                            "The publication cannot be written", AnsiToUtf8(Name));
  }
  Stream->SetSize(0);
  if (Keyed) Stream->SetKey(StreamKey);
  Stream->WriteString(Bytes);
  FLoader->FreeStream(Stream);
}

// Loaded is set before the stream is looked up, so a missing picture is cached as an empty
// optional and is not looked up again.
const std::optional<std::string>& TReferenceLocal::LoadPicture(TPicture& Picture,
                                                               const AnsiString& Name) {
  if (!Picture.Loaded) {
    Picture.Loaded = true;
    if (FLoader->StreamExists(Name)) Picture.Bytes = ReadStream(Name, false).Bytes();
  }
  return Picture.Bytes;
}

const std::optional<std::string>& TReferenceLocal::GetBranding() {
  return LoadPicture(FBranding, "Branding.bmp");
}

const std::optional<std::string>& TReferenceLocal::GetLogo() {
  return LoadPicture(FLogo, "Logo.pic");
}

// Marking the picture loaded keeps a later Get from replacing these bytes with the stream's. An
// empty optional makes Save delete the stream.
void TReferenceLocal::SetBranding(std::optional<std::string> Bytes) {
  FBranding.Loaded = true;
  FBranding.Bytes = std::move(Bytes);
  FBranding.Changed = true;
}

void TReferenceLocal::SetLogo(std::optional<std::string> Bytes) {
  FLogo.Loaded = true;
  FLogo.Bytes = std::move(Bytes);
  FLogo.Changed = true;
}

// A missing stream is cached as an empty text.
const AnsiString& TReferenceLocal::GetKolofon() {
  if (!FKolofon) {
    FKolofon =
        FLoader->StreamExists("Kolofon.htm") ? ReadStream("Kolofon.htm", false) : AnsiString();
  }
  return *FKolofon;
}

// The current text is loaded first, so setting the same text again marks nothing changed.
void TReferenceLocal::SetKolofon(const AnsiString& Text) {
  if (GetKolofon() == Text) return;
  FKolofon = Text;
  FKolofonChanged = true;
}

// Sources are tried in order: the publication's stream, then the built-in text (user publications
// only), then an empty text. The stream is read keyed when AlwaysKeyed is set or the publication
// is not a user one. So NoHit.tpl is always keyed, and LongArt.tpl only outside user publications.
const AnsiString& TReferenceLocal::LoadTemplate(TTemplate& Template, const AnsiString& Name,
                                                bool AlwaysKeyed, AnsiString (*BuiltIn)()) {
  if (!Template.Text) {
    if (FLoader != nullptr && FLoader->StreamExists(Name)) {
      Template.Text = ReadStream(Name, AlwaysKeyed || !IsUser());
    } else if (BuiltIn != nullptr && IsUser()) {
      Template.Text = BuiltIn();
    } else {
      Template.Text = AnsiString();
    }
  }
  return *Template.Text;
}

// Returns false and marks nothing when Text equals the current template, which is loaded first if
// needed.
bool TReferenceLocal::SetTemplate(TTemplate& Template, const AnsiString& Name, bool AlwaysKeyed,
                                  AnsiString (*BuiltIn)(), TArticleTemplate Kind,
                                  const AnsiString& Text) {
  if (LoadTemplate(Template, Name, AlwaysKeyed, BuiltIn) == Text) return false;
  Template.Text = Text;
  Template.Changed = true;
  // An article index not yet given its templates reads them all when it is.
  if (FArticles != nullptr) FArticles->SetTemplate(Kind, Text);
  return true;
}

AnsiString TReferenceLocal::BuiltInLongTemplate() { return BuiltInTemplate(false); }
AnsiString TReferenceLocal::BuiltInShortTemplate() { return BuiltInTemplate(true); }

const AnsiString& TReferenceLocal::GetLongArtTemplate() {
  return LoadTemplate(FLongArt, "LongArt.tpl", false, &BuiltInLongTemplate);
}
const AnsiString& TReferenceLocal::GetShortArtTemplate() {
  return LoadTemplate(FShortArt, "ShortArt.tpl", false, &BuiltInShortTemplate);
}
const AnsiString& TReferenceLocal::GetImportTemplate() {
  return LoadTemplate(FImport, "Import.tpl", false, nullptr);
}
const AnsiString& TReferenceLocal::GetNoHitTemplate() {
  return LoadTemplate(FNoHit, "NoHit.tpl", true, nullptr);
}
bool TReferenceLocal::SetLongArtTemplate(const AnsiString& Text) {
  return SetTemplate(FLongArt, "LongArt.tpl", false, &BuiltInLongTemplate, TArticleTemplate::Long,
                     Text);
}
bool TReferenceLocal::SetShortArtTemplate(const AnsiString& Text) {
  return SetTemplate(FShortArt, "ShortArt.tpl", false, &BuiltInShortTemplate,
                     TArticleTemplate::Short, Text);
}
bool TReferenceLocal::SetImportTemplate(const AnsiString& Text) {
  return SetTemplate(FImport, "Import.tpl", false, nullptr, TArticleTemplate::Import, Text);
}
bool TReferenceLocal::SetNoHitTemplate(const AnsiString& Text) {
  return SetTemplate(FNoHit, "NoHit.tpl", true, nullptr, TArticleTemplate::NoHit, Text);
}

// Runs only once per index. The no-hit template is passed as a function that captures this, so it
// is loaded only when the index asks for it. BaseFolder stays unset for loaders without a file
// path.
void TReferenceLocal::PrepareArticleIndex(TLocalArticleIndex& Index) {
  if (FArticles == &Index) return;
  TArticleTemplates Templates;
  Templates.Long = GetLongArtTemplate();
  Templates.Short = GetShortArtTemplate();
  Templates.NoHit = [this] { return GetNoHitTemplate(); };
  Templates.Import = GetImportTemplate();
  if (!FFileName.empty()) Templates.BaseFolder = Utf8ToAnsi(FolderOf(FFileName).string());
  Index.SetTemplates(Templates, GetArticleType(), RenderServices());
  FArticles = &Index;
}

// The article index is cleared only once it has been prepared.
void TReferenceLocal::ClearHits() {
  TReference::ClearHits();
  if (FArticles != nullptr) FArticles->ClearArticles();
}

// Returns nullptr while no publication is open.
TLocalArticleIndex* TReferenceLocal::GetArticleIndex() {
  if (FPublication == nullptr) return nullptr;
  TLocalArticleIndex* Index = &FPublication->ArticleIndex();
  PrepareArticleIndex(*Index);
  return Index;
}

// Only a local loader that is neither writable nor modified counts. Any other loader gives false.
bool TReferenceLocal::WritesNothingOnClose() {
  // What a reference itself changes is written by Save alone; closing commits only
  // what its container holds unsaved.
  auto* Local = dynamic_cast<TLocalStreamLoader*>(FLoader);
  return Local != nullptr && !Local->GetWritable() && !Local->Modified();
}

bool TReferenceLocal::Exists(TSearchItem& Item) {
  if (!FOpened || FPublication == nullptr) return false;
  return FPublication->HeadwordIndex().Contains(Item);
}

// A leading homograph number with its ". " is dropped first, so "II. hot dog" becomes "hot dog".
// Each miss then cuts the text at its last separator: "hot dog" is tried, then "hot", then the
// empty text ends the loop. On a hit the search is ended and Word becomes the text that matched.
// On a miss the index's earlier hits are restored and InvalidLink is reported with display on.
// Returns the hit count, or 0.
std::int32_t TReferenceLocal::SearchFromLink(AnsiString& Word) {
  AnsiString Try = Word;
  const std::size_t Stop = Try.find(". ");
  if (Stop != AnsiString::npos && IsHomographNumber(Try.View().substr(0, Stop)))
    Try.erase(0, Stop + 2);
  if (FPublication == nullptr) return 0;
  TSearchIndex& Index = FPublication->HeadwordIndex();
  Index.BeginSearch();
  std::int32_t Result = 0;
  try {
    while (Result < 1 && !Try.empty()) {
      auto Item = CreateSearchItem();
      Item->SetText(AnsiToWide(Try));
      Item->SetMode(TSearchItem::ModeExact);
      Result = Search(*Item);
      if (Result > 0) break;
      // The last character is taken at once: "hot dog " tries "hot dog" next.
      const std::size_t Cut = Try.View().find_last_of(" ,;:.");
      Try.resize(Cut == std::string_view::npos ? 0 : Cut);
    }
  } catch (const EQuillonException&) {
    // A link into a damaged index is a link that cannot be followed, not a failed lookup.
    Result = 0;
  } catch (...) {
    // Anything else (no memory) goes up, with the hits of before back in place.
    Index.CancelSearch();
    throw;
  }
  if (Result > 0) {
    Index.EndSearch();
    Word = Try;
    return Result;
  }
  Index.CancelSearch();
  if (FErrors != nullptr) {
    EqlReferenceException Error(ErrorCode::InvalidLink, {}, 0, "TReferenceLocal.SearchFromLink",
                                "The word '" + AnsiToUtf8(Word) + "' is not found in '" +
                                    AnsiToUtf8(GetDescription()) + "'.");
    FErrors->HandleError(Error, true);
  }
  return 0;
}

// Order: pictures, then templates, then NoHit.tpl, then the colophon, then Flush. Each item's
// Changed flag is cleared only after its own write. So if a write raises, the items still
// unwritten stay marked for the next Save.
void TReferenceLocal::Save() {
  if (FLoader == nullptr) {
    Raise<EqlReferenceException>(NoLoaderCode, "TReferenceLocal.Save",
                                 "No loader assigned to the reference object");
  }
  // Non-user publications keep their long, short and import templates keyed, while NoHit.tpl is
  // keyed in every publication. Pictures and the colophon are written unkeyed.
  const bool Keyed = !IsUser();
  for (auto [Picture, Name] : {std::pair{&FBranding, AnsiString("Branding.bmp")},
                               std::pair{&FLogo, AnsiString("Logo.pic")}}) {
    if (!Picture->Changed) continue;
    // A picture set to an empty optional removes its stream, if the stream exists.
    if (Picture->Bytes) {
      WriteStream(Name, false, *Picture->Bytes);
    } else if (FLoader->StreamExists(Name)) {
      FLoader->DeleteStream(Name);
    }
    Picture->Changed = false;
  }
  for (auto [Template, Name] : {std::pair{&FLongArt, AnsiString("LongArt.tpl")},
                                std::pair{&FShortArt, AnsiString("ShortArt.tpl")},
                                std::pair{&FImport, AnsiString("Import.tpl")}}) {
    if (!Template->Changed) continue;
    WriteStream(Name, Keyed, Template->Text->Bytes());
    Template->Changed = false;
  }
  if (FNoHit.Changed) {
    WriteStream("NoHit.tpl", true, FNoHit.Text->Bytes());
    FNoHit.Changed = false;
  }
  if (FKolofonChanged) {
    WriteStream("Kolofon.htm", false, FKolofon->Bytes());
    FKolofonChanged = false;
  }
  FLoader->Flush();
}

}  // namespace quillon
