#pragma once
// XSL 1.0 transformations for the template steps, through libxslt. Style sheets come
// from publications, so every transformation runs shut in: no file or network reads
// (document(), xsl:import and xsl:include are refused), no file writes, no directory
// creation, no DTD loading and no external entities (any attempt to load one is
// refused by the process-wide entity loader this unit installs). Entities declared in
// a document's internal subset stay as references; nothing outside the two texts is
// ever read.

#include <string>
#include <string_view>
#include <vector>

namespace quillon {

struct TXslResult {
  enum class TStage { Done, SourceFailed, StyleFailed, TransformFailed };
  TStage Stage = TStage::Done;
  // The serialised result in UTF-8, without an XML declaration.
  std::string Output;
  // The output encoding the style sheet declares (empty when it declares none).
  std::string DeclaredEncoding;
  // What the parser and the processor reported, in order.
  std::vector<std::string> Messages;

  bool Ok() const { return Stage == TStage::Done; }
  // The messages joined by "; " (the stage's name when there are none).
  std::string Message() const;
};

// Applies the style sheet Style to the document Source (both UTF-8 XML text). Never
// raises for any input; failures come back in the result.
TXslResult ApplyXsl(std::string_view Source, std::string_view Style);

}  // namespace quillon
