#pragma once
// Turns the plain text of one dictd article into an HTML fragment of our own design.
// Input and output are UTF-8. The fragment uses only mark-up that a rich-text viewer's
// small HTML subset renders: div and span with classes, b, i, small, br, p and a. Every
// character of the source stays visible (nothing is dropped but layout white space and
// the braces of cross-references); all source text is HTML-escaped. Cross-references
// ("{word}") become links "../WORD/<word, percent-encoded>" that the viewer resolves
// against the article's own address.
//
// Classes: hw (headword line), pron, pos, ety, sense, sub, num, ex (example), quote,
// src (source note), syn (synonyms and other relations), note, gram, usage, xref.

#include <string>
#include <string_view>

namespace quillon {

// The layouts of the dictionaries we know; Generic is plain paragraphs.
enum class TDictdStyle { Generic, Gcide, WordNet, FreeDict };

// The style of a database judged by its short description (the "00-database-short"
// text) and the base name of its index file.
TDictdStyle DetectDictdStyle(std::string_view ShortName, std::string_view FileName);

// A small style sheet for the classes above, for the page the fragment is set in.
std::string_view DictdArticleStyleSheet();

class TDictdArticleFormatter final {
 public:
  explicit TDictdArticleFormatter(TDictdStyle Style) : FStyle(Style) {}
  TDictdStyle Style() const { return FStyle; }

  // The fragment for one article's text (UTF-8).
  std::string Format(std::string_view Text) const;

  // Text with &, <, >, " and ' replaced by entities, appended to Out.
  static void AppendEscaped(std::string& Out, std::string_view Text);
  // The relative link of a word: "../WORD/" and the word percent-encoded as a URL path
  // segment (its white space collapsed to single spaces first).
  static std::string WordLink(std::string_view Word);

 private:
  TDictdStyle FStyle;
};

}  // namespace quillon
