#pragma once
// Named character entities of dictionary text, resolved in two places:
//
// - the ENDTRANS table: entity → UTF-16 text (a character, small mark-up, or an image
//   served from the publication through "../FILE/<name>.gif"), applied by a template's
//   ENDTRANS rule set;
// - the page converter TqlEntities: entity → a code-page character or a Symbol-font
//   character, applied to a page just before the HTML view parses it, together with
//   FilterTags, which removes the tags the HTML view does not render.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "index/HashTables.h"
#include "platform/Text.h"

namespace quillon {

// The program-wide ENDTRANS table: keys "&name;" (code-page text), 138 entries. Built
// on first use, never changed; safe to read from any thread.
const TWideStringHash& EndTransTable();

// The ENDTRANS pass over Text: every "&amp;" becomes "&", then every key of the table
// its value; keys compare without regard to case. One left-to-right scan: a
// replacement is not looked at again.
void ApplyEndTrans(WideString& Text);

// Entity names with their codes, for TqlEntities::Convert:
//   0                    the HTML view knows the entity; it stays;
//   1 to 255 (bits 16-19 zero) the code-page character of that code;
//   0x10000 + c          a Symbol-font character: <font face="Symbol">c</font>;
//   0xF0000 + anything   the entity is removed.
using TEntityNames = std::unordered_map<std::string, std::int32_t>;

class TqlEntities final {
 public:
  // Holds the built-in names.
  TqlEntities();

  // Replaces, in place, every entity "&" name ";" (name: one or more ASCII letters or
  // digits) found in Extra (when given) or in the built-in names, comparing case.
  // Unknown entities stay unless RemoveUnknown is set. Never raises for any input.
  void Convert(AnsiString& Html, const TEntityNames* Extra = nullptr) const;

  const TEntityNames& Names() const { return FNames; }
  bool RemoveUnknown = false;

 private:
  TEntityNames FNames;
};

// Removes, in place, every "<" … ">" stretch whose name (the text between them with
// "/" stripped at both ends, up to the first blank) is not an element the HTML view
// renders (compared without regard to case). Comments, declarations and a lone "<"
// followed later by ">" go too. Never raises.
void FilterTags(AnsiString& Html);

// Whether Name is one of the elements FilterTags keeps (without regard to case).
bool IsRenderedTag(std::string_view Name);

}  // namespace quillon
