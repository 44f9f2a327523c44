#pragma once
// What fills a template's placeholders besides the article: the program's settings
// values (section REGISTRY), the elements of XML sources (section XML) and downloaded
// pages (section URL). Queries (section QUERY) come from the host's callback
// (TOpenQuery). The template manager reads the sections and drives these; syntax:
// docs/formats/template.md.
//
// Nothing here raises for what a template holds: a value that cannot be had is empty
// and says why in Errors.

#include <cstdint>
#include <vector>

#include "articles/TemplateManager.h"
#include "platform/Text.h"

namespace quillon {

class TTemplateDownloader;

// The values of REGISTRY lines Name=[Root\]KeyPath;ValueName, read through Settings
// (nullptr: all empty) with "$CDROM$" replaced by BaseFolder. A line naming a key
// outside the program's own ("Software\Quillon", current user or local machine) reads
// as empty and adds an error; a value that cannot be read is empty without one.
std::vector<TTemplateManager::TNamedValue> ReadSettingsValues(const std::vector<AnsiString>& Lines,
                                                              TTemplateSettings* Settings,
                                                              const AnsiString& BaseFolder,
                                                              TTemplateErrors& Errors);

// The elements named in TagList (comma-separated) found in Text, in order: the content
// of each, not nested; "<tag/>" gives an empty item.
std::vector<AnsiString> ExtractElements(const AnsiString& Text, const AnsiString& TagList);

// Every C3 xx byte pair becomes the byte xx + 0x40; C5 92 and C5 93 become 8C, 9C: an
// address that travelled as UTF-8 gets the code page's Latin letters back.
AnsiString RepairUtf8(const AnsiString& Text);

// The page at Url through Downloader (nullptr: none), the query's upper-case "%XX"
// escapes of the bytes 01 to FF decoded first. Ok tells whether it came; when it did
// not, the result is the failure's status text. A body declared as UTF-8 is read as
// UTF-8, any other in the code page.
WideString DownloadText(TTemplateDownloader* Downloader, const AnsiString& Url, bool& Ok);

}  // namespace quillon
