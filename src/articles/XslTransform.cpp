/*
 * Runs one XSL transformation through libxslt and returns either the output or the reasons it
 * failed. Setup configures the library once per process: the entity loader that refuses external
 * loads, the generic report handler and the security preferences that forbid file and network
 * access. Each ApplyXsl call points a thread-local collector at its result's Messages through
 * TCollectGuard, then parses both texts, compiles the sheet, forces UTF-8 output, transforms and
 * serialises. Each libxml object is held by a unique_ptr with its own free function, so an early
 * return releases what was built.
 */
#include "articles/XslTransform.h"

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xslt.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>

#include "articles/HtmlParse.h"

namespace quillon {

namespace {

// Where the library reports go while a transformation runs on this thread.
thread_local std::vector<std::string>* Collector = nullptr;

// Formats one printf-style report; text past 511 bytes is cut off. Trailing line breaks are
// trimmed and empty pieces dropped, and a piece following one that ends in ":" is appended to it,
// so "compilation error:" then "element x" become one entry.
void CollectGeneric(void* /*Context*/, const char* Format, ...) {
  if (Collector == nullptr) return;
  char Buffer[512];
  va_list Args;
  va_start(Args, Format);
  std::vsnprintf(Buffer, sizeof Buffer, Format, Args);
  va_end(Args);
  std::string Line(Buffer);
  while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r')) Line.pop_back();
  if (Line.empty()) return;
  // libxslt reports one message in pieces; glue the pieces of one line together.
  if (!Collector->empty() && !Collector->back().empty() && Collector->back().back() == ':')
    Collector->back() += " " + Line;
  else
    Collector->push_back(std::move(Line));
}

void CollectStructured(void* /*Context*/, xmlErrorPtr Error) {
  if (Collector == nullptr || Error == nullptr) return;
  std::string Line = Error->message != nullptr ? Error->message : "XML error";
  while (!Line.empty() && (Line.back() == '\n' || Line.back() == '\r')) Line.pop_back();
  if (Error->line > 0) Line = "line " + std::to_string(Error->line) + ": " + Line;
  Collector->push_back(std::move(Line));
}

// Returning nullptr makes every external load fail; while a collector is active the URL is kept as
// a message.
xmlParserInputPtr RefuseExternal(const char* Url, const char* /*Id*/, xmlParserCtxtPtr /*Ctxt*/) {
  if (Collector != nullptr)
    Collector->push_back(std::string("external resource refused: ") + (Url != nullptr ? Url : ""));
  return nullptr;
}

xsltSecurityPrefsPtr ForbidAll() {
  xsltSecurityPrefsPtr Prefs = xsltNewSecurityPrefs();
  for (const auto Option :
       {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
        XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
    xsltSetSecurityPrefs(Prefs, Option, xsltSecurityForbid);
  return Prefs;
}

xsltSecurityPrefsPtr Setup() {
  // A function-local static is initialised once per process even with concurrent callers; later
  // calls return the same preferences.
  static xsltSecurityPrefsPtr Prefs = [] {
    InitXmlLibrary();
    xsltInit();
    xmlSetExternalEntityLoader(RefuseExternal);
    xsltSetGenericErrorFunc(nullptr, CollectGeneric);
    xsltSecurityPrefsPtr P = ForbidAll();
    // xsl:import and xsl:include are checked against the default preferences.
    xsltSetDefaultSecurityPrefs(P);
    return P;
  }();
  return Prefs;
}

// Routes the library's reports on this thread into Messages for the guard's lifetime.
class TCollectGuard {
 public:
  // Saves the previous collector so a nested guard on the same thread restores it when it ends.
  explicit TCollectGuard(std::vector<std::string>& Messages) : FPrevious(Collector) {
    Collector = &Messages;
    xmlSetGenericErrorFunc(nullptr, CollectGeneric);
    xmlSetStructuredErrorFunc(nullptr, CollectStructured);
  }
  ~TCollectGuard() {
    xmlSetStructuredErrorFunc(nullptr, nullptr);
    xmlSetGenericErrorFunc(nullptr, nullptr);
    Collector = FPrevious;
  }
  TCollectGuard(const TCollectGuard&) = delete;
  TCollectGuard& operator=(const TCollectGuard&) = delete;

 private:
  std::vector<std::string>* FPrevious;
};

// No network, no DTD loading, no entity substitution: nothing outside the text is read.
constexpr int ParseOptions = XML_PARSE_NONET | XML_PARSE_NOCDATA;

xmlDocPtr ParseText(std::string_view Text, const char* Name) {
  // xmlReadMemory takes an int length, so a larger text is refused as a parse failure instead of
  // being truncated.
  if (Text.size() > static_cast<std::size_t>(INT32_MAX)) return nullptr;
  return xmlReadMemory(Text.data(), static_cast<int>(Text.size()), Name, "UTF-8", ParseOptions);
}

struct TDocFree {
  void operator()(xmlDocPtr Doc) const { xmlFreeDoc(Doc); }
};
struct TStyleFree {
  void operator()(xsltStylesheetPtr Style) const { xsltFreeStylesheet(Style); }
};
struct TContextFree {
  void operator()(xsltTransformContextPtr Context) const { xsltFreeTransformContext(Context); }
};

// For "<?xml version="1.0"?>", CR, LF, "<p/>", End lands after "?>", the two line-break bytes are
// skipped and "<p/>" remains; output without a leading declaration is left alone.
void StripDeclaration(std::string& Output) {
  if (!Output.starts_with("<?xml")) return;
  std::size_t End = Output.find("?>");
  if (End == std::string::npos) return;
  End += 2;
  while (End < Output.size() && (Output[End] == '\n' || Output[End] == '\r')) ++End;
  Output.erase(0, End);
}

}  // namespace

// Messages win over the stage text: {"a", "b"} gives "a; b"; Done with no messages gives an empty
// string.
std::string TXslResult::Message() const {
  std::string Text;
  for (const auto& M : Messages) Text += (Text.empty() ? "" : "; ") + M;
  if (!Text.empty()) return Text;
  switch (Stage) {
    case TStage::SourceFailed:
      return "the document could not be parsed";
    case TStage::StyleFailed:
      return "the style sheet could not be parsed";
    case TStage::TransformFailed:
      return "the transformation failed";
    case TStage::Done:
      break;
  }
  return {};
}

TXslResult ApplyXsl(std::string_view Source, std::string_view Style) {
  TXslResult Result;
  const xsltSecurityPrefsPtr Prefs = Setup();
  // Held to the end of the call, so reports from parsing, compiling and transforming all land in
  // Result.Messages.
  const TCollectGuard Guard(Result.Messages);

  std::unique_ptr<xmlDoc, TDocFree> SourceDoc(ParseText(Source, "article.xml"));
  if (!SourceDoc) {
    Result.Stage = TXslResult::TStage::SourceFailed;
    return Result;
  }
  xmlDocPtr StyleDoc = ParseText(Style, "template.xsl");
  if (StyleDoc == nullptr) {
    Result.Stage = TXslResult::TStage::StyleFailed;
    return Result;
  }
  // Takes the document; on failure the document is still ours (libxslt 1.1.35).
  std::unique_ptr<xsltStylesheet, TStyleFree> Sheet(xsltParseStylesheetDoc(StyleDoc));
  if (!Sheet) {
    xmlFreeDoc(StyleDoc);
    Result.Stage = TXslResult::TStage::StyleFailed;
    return Result;
  }
  // A sheet can come back with compile errors counted; it then owns StyleDoc, so the unique_ptr
  // frees both.
  if (Sheet->errors > 0) {
    Result.Stage = TXslResult::TStage::StyleFailed;
    return Result;
  }
  // The sheet owns its encoding string: the declared value is copied out and freed before a
  // duplicated "UTF-8" takes its place, which xsltFreeStylesheet frees later.
  if (Sheet->encoding != nullptr) {
    Result.DeclaredEncoding = reinterpret_cast<const char*>(Sheet->encoding);
    xmlFree(Sheet->encoding);
  }
  // The result is serialised as UTF-8 whatever the sheet asks for; the caller converts.
  Sheet->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>("UTF-8"));

  std::unique_ptr<xsltTransformContext, TContextFree> Context(
      xsltNewTransformContext(Sheet.get(), SourceDoc.get()));
  if (!Context) {
    Result.Stage = TXslResult::TStage::TransformFailed;
    return Result;
  }
  xsltSetCtxtSecurityPrefs(Prefs, Context.get());
  xsltSetTransformErrorFunc(Context.get(), nullptr, CollectGeneric);
  std::unique_ptr<xmlDoc, TDocFree> Output(xsltApplyStylesheetUser(
      Sheet.get(), SourceDoc.get(), nullptr, nullptr, nullptr, Context.get()));
  // A context left in the error or stopped state counts as failed even when a result document came
  // back.
  if (!Output || Context->state == XSLT_STATE_ERROR || Context->state == XSLT_STATE_STOPPED) {
    Result.Stage = TXslResult::TStage::TransformFailed;
    return Result;
  }
  xmlChar* Buffer = nullptr;
  int Length = 0;
  if (xsltSaveResultToString(&Buffer, &Length, Output.get(), Sheet.get()) != 0) {
    xmlFree(Buffer);
    Result.Stage = TXslResult::TStage::TransformFailed;
    return Result;
  }
  // A null buffer leaves Output empty.
  if (Buffer != nullptr) {
    Result.Output.assign(reinterpret_cast<const char*>(Buffer), static_cast<std::size_t>(Length));
    xmlFree(Buffer);
  }
  StripDeclaration(Result.Output);
  return Result;
}

}  // namespace quillon
