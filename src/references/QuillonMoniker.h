#pragma once
// The internal address scheme: article pages refer to what lies inside publications
// (pictures and other streams, other articles, words to look up, the colophon) through
// addresses "mk:@Quillon::" RefId "/" Command ["/" Argument]. The moniker answers such
// an address with the bytes and the media type of what it names, so the viewer and the
// command-line tools share one implementation. Grammar and examples:
// docs/formats/internal-url.md.
//
// A stream name in an address comes from publication data, so it never leaves its
// publication: it may name a stream inside a sub-storage or sub-folder
// ("pictures/a.gif"), but a name with an empty, "." or ".." segment, a "\", a ":" or a
// control character is refused after percent-decoding, before any container is asked
// (IsSafeStreamName).
//
// Failures (EQuillonException family, severity 0):
// - EQuillonException 22002 "command part of url invalid" (place
//   "TQuillonMoniker.GetStream") for an address with no known command;
// - EqlReferenceException 22904 "Reference not found in RefCollection" (place
//   "TQuillonMoniker.GetFileStream") for a RefId no reference has;
// - EqlFileException 22003 "Stream name '<name>' refused" (the same place) for a refused
//   stream name;
// - EqlReferenceException 22105 "File not found in reference" (the same place) for a
//   stream the publication lacks;
// - what reading the stream or rendering the article raises (22301 for an article
//   number the publication lacks).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Text.h"
#include "references/ReferenceCollection.h"

namespace quillon {

inline constexpr std::string_view InternalUrlPrefix = "mk:@Quillon::";

enum class TInternalCommand { File, ArtId, Word, Kolofon };

// An internal address taken apart.
struct TInternalUrl {
  // The reference's DictionaryID, percent-decoded and in the code page.
  AnsiString RefId;
  TInternalCommand Command = TInternalCommand::File;
  // The rest of the address, percent-decoded (UTF-8); for ARTID and WORD up to the
  // first "#".
  std::string Argument;
};

// What an address names.
struct TInternalResource {
  std::string Bytes;
  // "text/html; charset=utf-8" for an article page; by the stream name's extension for
  // a stream ("image/gif", "image/png", ...; "application/octet-stream" when unknown).
  std::string MediaType;
};

// Takes Url apart; the prefix is optional (compared without regard to case). RefId is
// the text up to the first "/", Command the text up to the next "/" (without regard to
// case), Argument the rest. Raises 22002 when Command is none of FILE, ARTID, WORD,
// KOLOFON.
TInternalUrl ParseInternalUrl(std::string_view Url);

// The base address of an article page: "mk:@Quillon::" RefId "/ARTID/" Number, RefId
// percent-encoded as one path segment.
std::string ArticleBaseUrl(const AnsiString& RefId, std::int32_t Number);

// Href resolved against Base as a browser resolves a relative reference: an address
// with a scheme stands as it is; "#frag" keeps Base's path; any other reference
// replaces Base's last segment, and "." and ".." segments are then removed (never
// climbing above RefId). "../FILE/schwa.gif" against an article's base gives
// "mk:@Quillon::<RefId>/FILE/schwa.gif".
std::string ResolveInternalUrl(std::string_view Base, std::string_view Href);

// The media type of a stream by its name's extension (compared without regard to case).
std::string MediaTypeOf(std::string_view StreamName);

class TQuillonMoniker {
 public:
  // References is not owned and must outlive the moniker.
  explicit TQuillonMoniker(const TReferenceCollection& References) : FReferences(References) {}

  // What Url names:
  // - FILE: the stream's whole content (descrambled as the publication stores it);
  // - ARTID: the article's full page (UTF-8); nullopt when the argument is not a
  //   decimal number;
  // - KOLOFON: the publication's colophon page "Kolofon.htm" (its bytes as stored, media
  //   type "text/html"); raises 22105 when it has none;
  // - WORD: nullopt (a word address asks the viewer for a lookup: ParseInternalUrl).
  // Raises as listed at the top.
  std::optional<TInternalResource> GetStream(std::string_view Url);

 private:
  TReference& Find(const AnsiString& RefId) const;
  TInternalResource FileStream(const AnsiString& RefId, const std::string& Name);

  const TReferenceCollection& FReferences;
};

}  // namespace quillon
