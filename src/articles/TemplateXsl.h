#pragma once
// The XSL steps of a template, in both text forms (S: AnsiString, code-page text, or
// WideString), through one XSL processor (XslTransform.h). The section applied to a
// text is named in TRANSXSL (or TRANSDXSL) under the text's name, else under "*" (not
// for the page, "@TEMPLATESTART", nor for captured text, whose name holds "¤");
// captured text is wrapped in "<ROOT>" … "</ROOT>" first. Syntax:
// docs/formats/template.md.
//
// Nothing raises for what a template holds: what goes wrong is added to Errors (or,
// for the TRANSDXSL step of UTF-16 text, makes the text "Error in article").

#include "articles/TemplateManager.h"
#include "platform/Text.h"
#include "storage/VexMemIniFile.h"

namespace quillon {

// The TRANSXSL step: Text transformed by the section TRANSXSL names for Name. False
// when no section applies (the caller then runs the TRANSDXSL step); a failed
// transformation adds "Error during XSL transformation - …" and leaves Text as it was
// (wrapped, for captured text).
template <class S>
bool TransformXslWith(const TVexMemIniFile& Template, const AnsiString& Name, S& Text,
                      TTemplateErrors& Errors);

// The TRANSDXSL step: the entities of section ENTITIES set in, then Text transformed
// by the section TRANSDXSL names for Name, an outer "<SPAN>" … "</SPAN>" dropped.
// Code-page text keeps its text on failure and adds the parser's messages or "Error
// during DXSL transformation"; UTF-16 text becomes "Error in article", and keeps its
// text when the style sheet asks for an output encoding other than UTF-16.
template <class S>
void TransformDomXslWith(const TVexMemIniFile& Template, const AnsiString& Name, S& Text,
                         TTemplateErrors& Errors);

}  // namespace quillon
