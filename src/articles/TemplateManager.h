#pragma once
// A publication's article template: an in-memory ini file whose section TEMPLATESTART
// holds an HTML page with placeholders, and whose other sections hold what fills them
// (translation rules, XSL style sheets, settings values, queries, XML sources, URLs).
// Render fills the page from Data, usually the article's text. Syntax as we read it:
// docs/formats/template.md.
//
// Two paths: a publication whose FormatVersion is above 131072 renders as UTF-16 text
// (the steps ending in W), every other one as code-page text. Each pair of steps is one
// template over the two forms in the units that hold the parts: the placeholders
// (TemplatePlaceholders.h), what fills them besides the article (TemplateSources.h),
// the translation rules (TranslationRules.h) and the XSL steps (TemplateXsl.h). This
// class loads a template and runs the steps in their order, each overridable.
//
// Nothing that a template holds stops a render: problems go to Errors with an HRESULT
// and the page renders with what there is. A rule that cannot run (a bad regular
// expression, a pattern that hits its match limit) is also reported through the error
// handler, when one is set, and is skipped.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "articles/TranslationRules.h"
#include "platform/Text.h"
#include "storage/VexMemIniFile.h"

namespace quillon {

class TErrorHandler;
class TTemplateDownloader;
class TTemplateManager;

// The HRESULT recorded with template errors.
inline constexpr std::int32_t TemplateFailure = static_cast<std::int32_t>(0x80004005);

// A query's rows, as the host's query callback opens them.
class TTemplateRecordset {
 public:
  virtual ~TTemplateRecordset() = default;
  virtual bool Eof() = 0;
  virtual void MoveNext() = 0;
  // The value of the current row's field Name. Raises EQuillonException when the
  // field does not exist.
  virtual WideString FieldValue(const AnsiString& Name) = 0;
};

// What field placeholders take their values from: nothing, one string, an array of
// strings (the article passes its text and two empty strings), or a recordset.
using TTemplateData = std::variant<std::monostate, WideString, std::vector<WideString>,
                                   std::shared_ptr<TTemplateRecordset>>;

// Opens a query text; nullptr when it cannot.
using TOpenQuery =
    std::function<std::shared_ptr<TTemplateRecordset>(TTemplateManager&, const AnsiString&)>;

// Registry roots a REGISTRY line may name.
enum class TRegistryRoot { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig, DynData };

// Where REGISTRY lines read their values. The template manager asks only for values of
// the program's own keys (below "Software\Quillon", current user or local machine);
// any other key reads as empty, so a publication cannot copy other settings into a
// page or a download address.
class TTemplateSettings {
 public:
  virtual ~TTemplateSettings() = default;
  virtual std::optional<AnsiString> ReadValue(TRegistryRoot Root, const AnsiString& KeyPath,
                                              const AnsiString& ValueName) = 0;
};

// What a publication's templates render with: the engine's error handler, its one
// HTTP client and its settings reader. None is owned; each may be nullptr (no
// reporting, no downloads, empty settings values).
struct TRenderServices {
  TErrorHandler* Errors = nullptr;
  TTemplateDownloader* Downloader = nullptr;
  TTemplateSettings* Settings = nullptr;
};

struct TTemplateError {
  std::string Message;  // UTF-8
  std::int32_t HResult = TemplateFailure;
};
using TTemplateErrors = std::vector<TTemplateError>;

class TTemplateManager : public TVexMemIniFile, private TCaptureTranslator {
 public:
  explicit TTemplateManager(std::int32_t FormatVersion);
  ~TTemplateManager() override;

  // Loads TemplateText (code-page text). Params (";"-separated) fill "<£PRM:n>"; the
  // remaining "<£PRM:…>" are removed. Returns false, records why in Errors and keeps
  // the previous template when the first line is not "//VORA-TEMPLATE" or no line is
  // "[TEMPLATESTART]" (both without regard to case). BaseFolder (one trailing
  // backslash dropped) replaces "$CDROM$" in settings values.
  bool Load(TTemplateData Data, const AnsiString& TemplateText, const AnsiString& Params = {},
            TOpenQuery OnOpenQuery = {}, const AnsiString& BaseFolder = {});

  // Renders the page into Html. Returns the HRESULT of the last failed field lookup,
  // else the number of entries in Errors. Errors of an earlier render are dropped
  // first; those of Load stay.
  std::int32_t Render(WideString& Html);

  const TTemplateData& Data() const { return FData; }
  void SetData(TTemplateData Data) { FData = std::move(Data); }
  const AnsiString& Suffixes() const { return FSuffixes; }
  void SetSuffixes(const AnsiString& Value);
  std::int32_t FormatVersion() const { return FFormatVersion; }
  bool IsUnicode() const { return FFormatVersion > 0x20000; }
  const AnsiString& BaseFolder() const { return FBaseFolder; }
  const std::vector<TTemplateError>& Errors() const { return FErrors; }

  // Not owned; each may be nullptr (no reporting, no downloads, empty settings values).
  void SetErrorHandler(TErrorHandler* Handler) { FErrorHandler = Handler; }
  void SetDownloader(TTemplateDownloader* Downloader) { FDownloader = Downloader; }
  void SetSettings(TTemplateSettings* Settings) { FSettings = Settings; }
  void SetServices(const TRenderServices& Services) {
    FErrorHandler = Services.Errors;
    FDownloader = Services.Downloader;
    FSettings = Services.Settings;
  }

  // The steps, overridable one by one.
  struct TNamedValue {
    AnsiString Name;
    AnsiString Value;
  };
  struct TQueryEntry {
    AnsiString Name;
    AnsiString Text;
    std::shared_ptr<TTemplateRecordset> Rows;
  };
  struct TXmlEntry {
    AnsiString Name;
    std::vector<AnsiString> Elements;
  };
  struct TUrlEntry {
    AnsiString Name;
    WideString Content;
    bool Failed = false;
  };
  virtual std::int32_t ReadRegistry(std::vector<TNamedValue>& List);
  virtual std::int32_t OpenQueries(std::vector<TQueryEntry>& List);
  virtual std::int32_t ReadXmlSources(std::vector<TXmlEntry>& List);
  virtual std::int32_t DownloadUrls(std::vector<TUrlEntry>& List,
                                    const std::vector<TNamedValue>& Registry,
                                    const std::vector<TXmlEntry>& Xml);
  virtual std::int32_t InsertRegistry(const std::vector<TNamedValue>& List, WideString& Text);
  virtual std::int32_t ExpandLoops(const std::vector<TQueryEntry>& List, WideString& Text);
  virtual std::int32_t ExpandXmlLoops(const std::vector<TXmlEntry>& List, WideString& Text);
  virtual std::int32_t InsertUrls(const std::vector<TUrlEntry>& List, WideString& Text);
  virtual std::int32_t InsertFieldsW(const TTemplateData& Value, WideString& Text,
                                     const AnsiString& Prefix);
  virtual std::int32_t InsertFields(const TTemplateData& Value, AnsiString& Text,
                                    const AnsiString& Prefix);
  virtual void TranslateW(const AnsiString& Name, WideString& Text);
  virtual void Translate(const AnsiString& Name, AnsiString& Text);
  virtual void TransformXslW(const AnsiString& Name, WideString& Text);
  virtual void TransformXsl(const AnsiString& Name, AnsiString& Text);
  virtual void TransformDomXslW(const AnsiString& Name, WideString& Text);
  virtual void TransformDomXsl(const AnsiString& Name, AnsiString& Text);
  virtual void ApplyModifierW(WideString& Value, const AnsiString& Modifier);
  virtual void ApplyModifier(AnsiString& Value, const AnsiString& Modifier);

  // What wildcard rules call for the text they captured: Translate, then
  // TransformXsl, under the name Prefix "¤" Suffix. Captures nested deeper than
  // MaxCaptureDepth are left as they are, so a rule set that names itself ends.
  void TranslateCaptured(AnsiString& Text, const AnsiString& Prefix,
                         const AnsiString& Suffix) override;
  static constexpr int MaxCaptureDepth = 16;

  // The elements named in TagList (comma-separated) found in Text, in order: the
  // content of each, not nested; "<tag/>" gives an empty item.
  static std::vector<AnsiString> ExtractElements(const AnsiString& Text, const AnsiString& TagList);
  // Every C3 xx byte pair becomes the byte xx + 0x40; C5 92 and C5 93 become 8C, 9C.
  static AnsiString RepairUtf8(const AnsiString& Text);

 private:
  // The rules of rule set Set (with its suffix sections), parsed once per load.
  const TRuleList& RulesOf(const AnsiString& Set);
  void AddError(std::string Message, std::int32_t HResult = TemplateFailure);
  void ReportRule(const std::exception& E);
  // The steps of both text forms, S being UTF-16 (WideString) or the code page's text
  // (its bytes, std::string, where placeholders are replaced; AnsiString for the
  // rules): fields, the translation of Text under Name, and XML loops (those of an
  // address, in its bytes, too).
  template <class S>
  std::int32_t InsertFieldsIn(const TTemplateData& Value, S& Text, const AnsiString& Prefix);
  template <class S>
  void TranslateIn(const AnsiString& Name, S& Text);
  template <class S>
  std::int32_t ExpandXmlLoopsIn(const std::vector<TXmlEntry>& List, S& Text);
  // The value a field placeholder's inner text stands for, nothing when it does not
  // apply; Result takes the code of a failed lookup.
  template <class S>
  std::optional<S> FieldValue(const TTemplateData& Value, const AnsiString& Inner,
                              const AnsiString& Prefix, std::int32_t& Result);
  // Value translated, transformed and modified under Name, by the steps of its form.
  WideString Steps(const AnsiString& Name, WideString Value, const AnsiString& Modifier);
  AnsiString Steps(const AnsiString& Name, AnsiString Value, const AnsiString& Modifier);

  TTemplateData FData;
  AnsiString FBaseFolder;
  TOpenQuery FOnOpenQuery;
  TTemplateErrors FErrors;
  std::size_t FLoadErrors = 0;
  AnsiString FSuffixes;
  std::int32_t FFormatVersion;
  TErrorHandler* FErrorHandler = nullptr;
  TTemplateDownloader* FDownloader = nullptr;
  TTemplateSettings* FSettings = nullptr;
  std::map<std::string, std::unique_ptr<TRuleList>> FRuleCache;
  int FCaptureDepth = 0;
};

}  // namespace quillon
