/*
 * Takes internal addresses apart, resolves relative links against an article's base address, and
 * answers an address with bytes and a media type. GetStream parses the address with
 * ParseInternalUrl. For FILE and KOLOFON it reads a stream from the named reference's container
 * through FileStream. For ARTID it renders the article through the reference's article index. Find
 * is where every RefId becomes a reference, so each unknown RefId raises the same report.
 */
#include "references/QuillonMoniker.h"

#include <charconv>
#include <vector>

#include "articles/ArticleIndex.h"
#include "articles/TextCase.h"
#include "platform/Exceptions.h"
#include "references/ReferenceLocal.h"
#include "storage/PublicationFormat.h"
#include "storage/Scrambling.h"
#include "storage/StreamLoader.h"
#include "storage/qLStream.h"

namespace quillon {
namespace {

constexpr std::string_view GetStreamPlace = "TQuillonMoniker.GetStream";
// FileStream and Find report under this place, even when GetStream is the caller.
constexpr std::string_view FilePlace = "TQuillonMoniker.GetFileStream";

// Strips InternalUrlPrefix when Url starts with it in any letter case, so "MK:@quillon::D/FILE/a"
// gives "D/FILE/a"; otherwise Url is returned as it is, so a bare "D/FILE/a" parses too.
std::string_view WithoutPrefix(std::string_view Url) {
  if (Url.size() >= InternalUrlPrefix.size() &&
      SameTextAscii(Url.substr(0, InternalUrlPrefix.size()), InternalUrlPrefix))
    Url.remove_prefix(InternalUrlPrefix.size());
  return Url;
}

// With no "#", find gives npos and substr keeps the whole text.
std::string_view BeforeFragment(std::string_view Text) { return Text.substr(0, Text.find('#')); }

// Whether Href starts with a scheme ("http:", "mk:").
bool HasScheme(std::string_view Href) {
  const std::size_t Colon = Href.find(':');
  // A colon at index 0 has no scheme before it.
  if (Colon == std::string_view::npos || Colon == 0) return false;
  for (std::size_t I = 0; I < Colon; ++I) {
    const char C = Href[I];
    const bool Letter = (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z');
    // The first character must be a letter; later ones may also be digits, "+", "-" or ".". So
    // "../a:b" fails at its first ".", and "pictures/a:b" fails at the "/".
    if (!Letter && (I == 0 || !((C >= '0' && C <= '9') || C == '+' || C == '-' || C == '.')))
      return false;
  }
  return true;
}

}  // namespace

TInternalUrl ParseInternalUrl(std::string_view Url) {
  // "mk:@Quillon::Dict/ARTID/12#top" gives RefId "Dict", Command "ARTID" and Argument "12#top",
  // which is cut to "12" below. With no "/" at all, Command stays empty and the address is
  // refused.
  const std::string_view Rest = WithoutPrefix(Url);
  const std::size_t Slash = Rest.find('/');
  const std::string_view RefId = Rest.substr(0, Slash);
  std::string_view Command;
  std::string_view Argument;
  if (Slash != std::string_view::npos) {
    const std::string_view After = Rest.substr(Slash + 1);
    const std::size_t Next = After.find('/');
    Command = After.substr(0, Next);
    // Argument keeps any further "/", so "FILE/pictures/a.gif" names "pictures/a.gif".
    if (Next != std::string_view::npos) Argument = After.substr(Next + 1);
  }
  TInternalUrl Parsed;
  // RefId is turned from UTF-8 percent escapes into the code page, so FindByID can compare it with
  // GetDictionaryID.
  Parsed.RefId = Utf8ToAnsi(PercentDecode(RefId));
  // FILE and KOLOFON keep a "#" in the argument; only ARTID and WORD cut it off.
  if (SameTextAscii(Command, "FILE")) {
    Parsed.Command = TInternalCommand::File;
  } else if (SameTextAscii(Command, "ARTID")) {
    Parsed.Command = TInternalCommand::ArtId;
    Argument = BeforeFragment(Argument);
  } else if (SameTextAscii(Command, "WORD")) {
    Parsed.Command = TInternalCommand::Word;
    Argument = BeforeFragment(Argument);
  } else if (SameTextAscii(Command, "KOLOFON")) {
    Parsed.Command = TInternalCommand::Kolofon;
  } else {
    Raise(ErrorCode::InvalidUrl, GetStreamPlace, "command part of url invalid",
          DisplayPath(std::string(Url)));
  }
  // Decoding comes after the fragment is cut, so an encoded "%23" stays part of the argument.
  Parsed.Argument = PercentDecode(Argument);
  return Parsed;
}

std::string ArticleBaseUrl(const AnsiString& RefId, std::int32_t Number) {
  // The result is the Base that ResolveInternalUrl takes for the links in that article's page;
  // only RefId is percent-encoded.
  return std::string(InternalUrlPrefix) + PercentEncodeSegment(AnsiToUtf8(RefId)) + "/ARTID/" +
         std::to_string(Number);
}

std::string ResolveInternalUrl(std::string_view Base, std::string_view Href) {
  // An address with a scheme, internal or not, is returned untouched.
  if (HasScheme(Href)) return std::string(Href);
  const std::string_view Path = WithoutPrefix(Base);
  // Prefix is exactly the text WithoutPrefix stripped, in its original letter case, or empty when
  // Base had none.
  const std::string Prefix(Base.substr(0, Base.size() - Path.size()));
  const std::string_view BasePath = BeforeFragment(Path);
  // Base without its own fragment, plus Href: "#b" against ".../ARTID/12#a" gives
  // ".../ARTID/12#b".
  if (Href.empty() || Href.front() == '#')
    return Prefix + std::string(BasePath) + std::string(Href);
  const std::size_t Hash = Href.find('#');
  const std::string_view Fragment = Hash == std::string_view::npos ? "" : Href.substr(Hash);
  std::string_view Rest = Href.substr(0, Hash);
  // Base's segments but its last; a reference from the root keeps only RefId.
  std::vector<std::string_view> Segments;
  std::string_view BaseRest = BasePath;
  // For "Dict/ARTID/12" this leaves the segments "Dict" and "ARTID" and drops "12". For "Dict"
  // alone the loop adds nothing, and the next line keeps "Dict" as the root.
  for (std::size_t Slash; (Slash = BaseRest.find('/')) != std::string_view::npos;) {
    Segments.push_back(BaseRest.substr(0, Slash));
    BaseRest.remove_prefix(Slash + 1);
  }
  if (Segments.empty()) Segments.push_back(BaseRest);
  // A rooted Href keeps only the first segment, RefId: "/FILE/a.gif" gives "Dict/FILE/a.gif".
  if (!Rest.empty() && Rest.front() == '/') {
    Segments.resize(1);
    Rest.remove_prefix(1);
  }
  bool Directory = false;
  for (;;) {
    const std::size_t Slash = Rest.find('/');
    const std::string_view Segment = Rest.substr(0, Slash);
    // Directory ends true when the last segment is "." or "..", or when Href ends in "/". The
    // result then keeps a trailing "/".
    Directory = Segment == "." || Segment == "..";
    if (Segment == "..") {
      // RefId is the floor: no address climbs out of its reference.
      if (Segments.size() > 1) Segments.pop_back();
    } else if (Segment != ".") {
      Segments.push_back(Segment);
    }
    if (Slash == std::string_view::npos) break;
    Rest.remove_prefix(Slash + 1);
    if (Rest.empty()) {
      Directory = true;
      break;
    }
  }
  // "../FILE/schwa.gif" against "mk:@Quillon::Dict/ARTID/12": ".." pops "ARTID", then "FILE" and
  // "schwa.gif" are added, giving "mk:@Quillon::Dict/FILE/schwa.gif".
  std::string Out = Prefix;
  for (std::size_t I = 0; I < Segments.size(); ++I) {
    if (I > 0) Out += '/';
    Out += Segments[I];
  }
  if (Directory) Out += '/';
  return Out + std::string(Fragment);
}

std::string MediaTypeOf(std::string_view StreamName) {
  static constexpr std::pair<std::string_view, std::string_view> Types[] = {
      {".gif", "image/gif"},     {".png", "image/png"},  {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},   {".bmp", "image/bmp"},  {".pic", "image/bmp"},
      {".svg", "image/svg+xml"}, {".htm", "text/html"},  {".html", "text/html"},
      {".css", "text/css"},      {".txt", "text/plain"}, {".wav", "audio/wav"},
      {".mp3", "audio/mpeg"},    {".ogg", "audio/ogg"},
  };
  // The extension starts at the last "." anywhere in the name, so "pictures/a.gif" gives ".gif"
  // and "A.GIF" also gives "image/gif". A name with no "." or with an unlisted ending gets the
  // default.
  const std::size_t Dot = StreamName.rfind('.');
  if (Dot != std::string_view::npos) {
    const std::string_view Extension = StreamName.substr(Dot);
    for (const auto& [Name, Type] : Types)
      if (SameTextAscii(Extension, Name)) return std::string(Type);
  }
  return "application/octet-stream";
}

TReference& TQuillonMoniker::Find(const AnsiString& RefId) const {
  // FindByID compares DictionaryIDs exactly and gives the first match.
  TReference* Reference = FReferences.FindByID(RefId);
  if (Reference == nullptr)
    Raise<EqlReferenceException>(ErrorCode::ReferenceNotFound, FilePlace,
                                 "Reference not found in RefCollection", AnsiToUtf8(RefId));
  return *Reference;
}

TInternalResource TQuillonMoniker::FileStream(const AnsiString& RefId, const std::string& Name) {
  // The container is asked with the code-page form; the reports and MediaTypeOf use the UTF-8
  // Name.
  const AnsiString StreamName = Utf8ToAnsi(Name);
  // Before the reference is even looked for: the name comes from a page.
  CheckStreamName(StreamName, FilePlace);
  // Only local references have a container. Any other kind, or one without a loader, is reported
  // as lacking the file.
  auto* Local = dynamic_cast<TReferenceLocal*>(&Find(RefId));
  TStreamLoader* Loader = Local != nullptr ? Local->Loader() : nullptr;
  if (Loader == nullptr || !Loader->StreamExists(StreamName))
    Raise<EqlReferenceException>(ErrorCode::FileNotFound, FilePlace, "File not found in reference",
                                 Name);
  std::unique_ptr<TqLStream> Stream = Loader->OpenStream(StreamName);
  // Whether a stream is stored scrambled depends on its name and the publication type. Only then
  // does the reader get StreamKey, before the first read.
  if (IsStreamScrambled(StreamName, Local->GetPublicationType())) Stream->SetKey(StreamKey);
  TInternalResource Resource{Stream->ReadToEnd(), MediaTypeOf(Name)};
  // The stream goes back to the loader that opened it once its content has been copied out.
  Loader->FreeStream(Stream);
  return Resource;
}

std::optional<TInternalResource> TQuillonMoniker::GetStream(std::string_view Url) {
  const TInternalUrl Parsed = ParseInternalUrl(Url);
  switch (Parsed.Command) {
    case TInternalCommand::File:
      return FileStream(Parsed.RefId, Parsed.Argument);
    case TInternalCommand::Kolofon: {
      // The colophon is an ordinary stream, so a publication without one raises the FILE failure.
      // Its type is set to "text/html" whatever MediaTypeOf gives.
      TInternalResource Page = FileStream(Parsed.RefId, "Kolofon.htm");
      Page.MediaType = "text/html";
      return Page;
    }
    case TInternalCommand::ArtId: {
      std::int32_t Number = 0;
      const std::string& Text = Parsed.Argument;
      // from_chars takes an optional "-" and decimal digits. "12" gives 12; "", "+12", "12a" and a
      // number beyond int32 give nullopt rather than an exception.
      const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Number);
      if (Text.empty() || Error != std::errc() || End != Text.data() + Text.size())
        return std::nullopt;
      TArticleRef Article = Find(Parsed.RefId).GetArticle(Number);
      if (!Article) return std::nullopt;
      // The page text is wide, so it is converted to UTF-8 to match the charset in the media type.
      return TInternalResource{WideToUtf8(Article->GetFullHtml()), "text/html; charset=utf-8"};
    }
    case TInternalCommand::Word:
      return std::nullopt;
  }
  // Reached only for a Command value outside the four enumerators.
  return std::nullopt;
}

}  // namespace quillon
