#pragma once
// The publication header, the stream "Header.txt": Name=Value lines in the program's
// code page, no sections. Format and keys: docs/formats/header.md.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Stream.h"
#include "platform/Text.h"
#include "storage/PublicationFormat.h"
#include "storage/TextLines.h"

namespace quillon {

class TqLDictionaryHeader {
 public:
  TqLDictionaryHeader() = default;

  // Replaces the lines by those of Text (CR LF, CR or LF end a line).
  void LoadFromText(std::string_view Text);
  // Replaces the lines by those read from Stream's current position to its end. The
  // caller sets the stream key first. Raises EqlFileException 22003 when more than
  // MaxTextSize bytes remain. Errors of the stream propagate.
  void LoadFromStream(TStream& Stream);
  // The lines, each ended by CR LF.
  AnsiString GetText() const;
  // Writes GetText at the stream's current position. Errors of the stream propagate.
  void SaveToStream(TStream& Stream) const;

  const std::vector<AnsiString>& Lines() const { return FLines; }
  // For each name, the first line holding it (the one Value reads), in file order;
  // lines without a name are left out. The views point into Lines and stay valid until
  // the header changes.
  std::vector<TNameValue> NamedValues() const;
  // True once a setter changed a value; cleared by loading.
  bool Modified() const { return FModified; }

  // The text after the first '=' of the first line whose name equals Name without
  // regard to case; empty when there is none.
  AnsiString Value(const AnsiString& Name) const;
  // Decimal, 0 when missing or malformed ("abc", "12x", beyond 32 bits).
  std::int32_t IntegerValue(const AnsiString& Name) const;
  // Replaces the value of the first line named Name, or appends Name=Value. Raises
  // EqlFileException (code 22003) when Name is empty or holds '=', CR or LF, or Value
  // holds CR or LF: written back, such a line would not read back as the same value.
  void SetValue(const AnsiString& Name, const AnsiString& Value);
  void SetIntegerValue(const AnsiString& Name, std::int32_t Value);

  AnsiString GetPublicationType() const { return Value("PublicationType"); }
  std::int32_t GetFormatVersion() const { return IntegerValue("FormatVersion"); }
  TFormatGeneration GetGeneration() const { return GenerationOf(GetFormatVersion()); }
  bool IsUser() const { return IsUserPublication(GetPublicationType()); }
  std::int32_t GetLanguage() const { return IntegerValue("Language"); }
  std::int32_t GetLocalLanguage() const { return IntegerValue("LocalLanguage"); }
  std::int32_t GetIndepLanguage() const { return IntegerValue("IndepLanguage"); }
  std::int32_t GetSortLangID() const { return IntegerValue("SortLangID"); }
  std::int32_t GetUsage() const { return IntegerValue("Usage"); }
  std::int32_t GetArticleType() const { return IntegerValue("ArticleType"); }
  std::int32_t GetUseLX() const { return IntegerValue("UseLX"); }
  std::int32_t GetHtmlEntities() const { return IntegerValue("HtmlEntities"); }
  bool GetAlwaysHit() const { return IntegerValue("AlwaysHit") != 0; }
  AnsiString GetDescription() const { return Value("Description"); }
  AnsiString GetDictionaryID() const { return Value("DictionaryID"); }
  AnsiString GetGUID() const { return Value("GUID"); }
  AnsiString GetVersion() const { return Value("Version"); }
  AnsiString GetPublisher() const { return Value("Publisher"); }
  AnsiString GetPublisherURL() const { return Value("PublisherURL"); }
  AnsiString GetEditorEMail() const { return Value("EditorEMail"); }
  AnsiString GetEMailSubject() const { return Value("EMailSubject"); }

  void SetPublicationType(const AnsiString& V) { SetValue("PublicationType", V); }
  void SetFormatVersion(std::int32_t V) { SetIntegerValue("FormatVersion", V); }
  void SetLanguage(std::int32_t V) { SetIntegerValue("Language", V); }
  void SetLocalLanguage(std::int32_t V) { SetIntegerValue("LocalLanguage", V); }
  void SetIndepLanguage(std::int32_t V) { SetIntegerValue("IndepLanguage", V); }
  void SetSortLangID(std::int32_t V) { SetIntegerValue("SortLangID", V); }
  void SetUsage(std::int32_t V) { SetIntegerValue("Usage", V); }
  void SetArticleType(std::int32_t V) { SetIntegerValue("ArticleType", V); }
  void SetUseLX(std::int32_t V) { SetIntegerValue("UseLX", V); }
  void SetHtmlEntities(std::int32_t V) { SetIntegerValue("HtmlEntities", V); }
  void SetAlwaysHit(bool V) { SetValue("AlwaysHit", V ? "1" : "0"); }
  void SetDescription(const AnsiString& V) { SetValue("Description", V); }
  void SetDictionaryID(const AnsiString& V) { SetValue("DictionaryID", V); }
  void SetGUID(const AnsiString& V) { SetValue("GUID", V); }
  void SetVersion(const AnsiString& V) { SetValue("Version", V); }
  void SetPublisher(const AnsiString& V) { SetValue("Publisher", V); }
  void SetPublisherURL(const AnsiString& V) { SetValue("PublisherURL", V); }
  void SetEditorEMail(const AnsiString& V) { SetValue("EditorEMail", V); }
  void SetEMailSubject(const AnsiString& V) { SetValue("EMailSubject", V); }

 private:
  void BuildIndex();
  // The line of the first line named Name, or nullopt; linear when the code page
  // changed since the index was built.
  std::optional<std::size_t> Find(std::string_view Name) const;

  std::vector<AnsiString> FLines;
  bool FModified = false;
  // FoldName of each name to its first line, and the code page it was folded in.
  std::unordered_map<std::string, std::size_t> FIndex;
  std::string FIndexCodePage;
};

class TStreamLoader;
class TLocalStreamLoader;

// The name of the header stream.
inline constexpr char HeaderStreamName[] = "Header.txt";

// Opens the publication at Path for reading: a folder through TDirectoryStreamLoader,
// anything else through TiStgStreamLoader (kept open, not writable). Raises the
// containers' EqlFileException 22105 when Path is neither an existing folder nor an
// existing file, and 22003 when the file is not a compound file.
std::unique_ptr<TLocalStreamLoader> OpenPublicationForReading(const std::string& Path);

// Loads "Header.txt" of Loader with the stream key set (the header is scrambled in
// every publication). Raises what Loader.OpenStream raises, 22105 among it when the
// publication has no header.
std::unique_ptr<TqLDictionaryHeader> ReadDictionaryHeader(TStreamLoader& Loader);
// The same for the publication at Path, opened with OpenPublicationForReading and
// closed again before returning. The caller owns the result.
std::unique_ptr<TqLDictionaryHeader> ReadDictionaryHeader(const std::string& Path);

// The header's integer form: optional sign and decimal digits, leading blanks allowed;
// false for anything else or a value beyond 32 bits.
bool ParseHeaderInteger(std::string_view Text, std::int32_t& Value);

}  // namespace quillon
