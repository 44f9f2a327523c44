/*
 * Turns a dictd database into publication entries. Run sends the metadata to the sink, then reads
 * each entry's article and converts it to UTF-8. It recovers each headword's written case from the
 * article's first line, drops headwords that end up equal, and passes the formatted article and
 * its headwords to the sink. Text that is not valid UTF-8 is read as Latin-1 everywhere: in
 * metadata, headwords and articles. The case comparison and the duplicate check therefore both
 * work on UTF-8.
 */
#include "publishing/DictdImporter.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <filesystem>

#include "platform/Text.h"

namespace quillon {

namespace {

bool IsLineSpace(char C) { return C == ' ' || C == '\t' || C == '\r' || C == '\n'; }

}  // namespace

std::string HeadwordCaseFromArticle(const std::string& Headword, std::string_view Article) {
  std::size_t Start = 0;
  while (Start < Article.size() && IsLineSpace(Article[Start])) ++Start;
  std::string_view Line = Article.substr(Start);
  // Only the first line is compared. When there is no newline, find gives npos and the whole
  // remaining article is kept.
  Line = Line.substr(0, Line.find('\n'));
  // Most articles begin with their index key as it stands: nothing to compare.
  if (Headword.empty() || Line.compare(0, Headword.size(), Headword) == 0) return Headword;

  const WideString Key = Utf8ToWide(Headword);
  const WideString Written = Utf8ToWide(Line);
  // A first line shorter than the key cannot begin with it in any case.
  if (Written.size() < Key.size()) return Headword;
  const auto KeyLength = static_cast<std::int32_t>(Key.size());
  UErrorCode Status = U_ZERO_ERROR;
  // Lower-casing the key and getting it back unchanged proves it has no upper-case letter. The
  // eight spare units give room for a slightly longer lower-case form. A form longer still fails
  // with an overflow status, which keeps the key.
  WideString Lower(Key.size() + 8, u'\0');
  const std::int32_t LowerLength = u_strToLower(
      Lower.data(), static_cast<std::int32_t>(Lower.size()), Key.data(), KeyLength, "", &Status);
  if (U_FAILURE(Status) || Lower.compare(0, static_cast<std::size_t>(LowerLength), Key) != 0 ||
      LowerLength != KeyLength)
    return Headword;  // the index keeps case: its key stands
  if (Written.size() > Key.size()) {
    const char16_t Next = Written[Key.size()];
    UChar32 Char = Next;
    if (U16_IS_TRAIL(Next)) return Headword;  // the prefix would cut a character
    // A lead surrogate is joined with the unit after it, so a letter outside the Basic
    // Multilingual Plane still counts as continuing the word.
    if (U16_IS_LEAD(Next) && Written.size() > Key.size() + 1)
      Char = U16_GET_SUPPLEMENTARY(Next, Written[Key.size() + 1]);
    if (u_isalnum(Char) != 0) return Headword;  // a longer word
  }
  // Compares case-folded, over the key's length only. For the key "haus" and the line "Haus
  // /haʊs/", both fold to "haus", so "Haus" is returned.
  if (u_strCaseCompare(Key.data(), KeyLength, Written.data(), KeyLength, U_FOLD_CASE_DEFAULT,
                       &Status) != 0 ||
      U_FAILURE(Status))
    return Headword;
  return WideToUtf8(std::u16string_view(Written).substr(0, Key.size()));
}

std::string DictdTextToUtf8(std::string Text) {
  if (IsValidUtf8(Text)) return Text;
  std::string Out;
  // Each byte from 0x80 up becomes two bytes, so an eighth extra leaves room for one such byte in
  // eight before the string grows.
  Out.reserve(Text.size() + Text.size() / 8);
  for (const char C : Text) {
    const auto B = static_cast<unsigned char>(C);
    if (B < 0x80) {
      Out += C;
    } else {
      // A Latin-1 byte B maps to code point B. For example, 0xE9 becomes 0xC3 0xA9.
      Out += static_cast<char>(0xC0 | (B >> 6));
      Out += static_cast<char>(0x80 | (B & 0x3F));
    }
  }
  return Out;
}

TDictdImportCounts TDictdImporter::Run(const TDictdImportOptions& Options) {
  TDictdImportCounts Counts;
  // The index file's name without its extension is the description of last resort.
  const std::string Name = std::filesystem::path(FDatabase.IndexPath()).stem().string();
  const std::string Short = DictdTextToUtf8(FDatabase.Metadata("short").value_or(""));
  // A style given in the options wins; otherwise it is judged from the short description and the
  // file name.
  Counts.Style = Options.Style.value_or(DetectDictdStyle(Short, Name));

  FSink.SetDescription(!Options.Description.empty() ? Options.Description
                       : !Short.empty()             ? Short
                                                    : Name);
  FSink.SetInformation(DictdTextToUtf8(FDatabase.Metadata("info").value_or("")));
  FSink.SetSourceUrl(DictdTextToUtf8(FDatabase.Metadata("url").value_or("")));
  FSink.SetLanguages(Options.SourceLanguage, Options.TargetLanguage);

  const TDictdArticleFormatter Formatter(Counts.Style);
  std::vector<std::string> Headwords;
  for (const TDictdEntry& Entry : FDatabase.Entries()) {
    std::string Text = FDatabase.ReadArticle(Entry);
    // Counted before conversion, so SourceBytes measures the database's own bytes, not the UTF-8
    // result.
    Counts.SourceBytes += Text.size();
    Text = DictdTextToUtf8(std::move(Text));
    Headwords.clear();
    for (const std::string& Headword : Entry.Headwords) {
      std::string Written = HeadwordCaseFromArticle(DictdTextToUtf8(Headword), Text);
      // "haus" and "Haus" may both lead to the article: one headword is enough.
      if (std::find(Headwords.begin(), Headwords.end(), Written) == Headwords.end())
        Headwords.push_back(std::move(Written));
    }
    FSink.AddEntry(Headwords, Formatter.Format(Text));
    ++Counts.Entries;
    Counts.Headwords += Headwords.size();
  }
  return Counts;
}

}  // namespace quillon
