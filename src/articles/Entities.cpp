/*
 * Builds the entity tables and runs the passes that resolve named entities and strip unrendered
 * tags. The ENDTRANS table is built from CharEntities, ImageEntities and three literal keys;
 * ApplyEndTrans matches against a case-folded copy of it. TqlEntities merges KnownNames, ByteNames
 * and SymbolNames into one name-to-code map, and Convert decodes each code's form bits. FilterTags
 * relies on IsRenderedTag, which binary-searches a sorted copy of RenderedTags. Every pass builds
 * a new string and swaps it in, so matched text is never scanned again.
 */
#include "articles/Entities.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "articles/TextCase.h"

namespace quillon {

namespace {

struct TCharEntity {
  const char* Name;
  char16_t Char;
};

// Several names share one character, as "agrave" and "agra" do, so either spelling gives the same
// ENDTRANS value.
constexpr TCharEntity CharEntities[] = {
    {"agrave", 0x00E0},  {"agra", 0x00E0},    {"egrave", 0x00E8}, {"egra", 0x00E8},
    {"b1", 0x2212},      {"ayin", 0x05E2},    {"lsquo", 0x2018},  {"ouml", 0x00F6},
    {"ecirc", 0x00EA},   {"times", 0x00D7},   {"ccedil", 0x00E7}, {"cced", 0x00E7},
    {"aacute", 0x00E1},  {"icirc", 0x00EE},   {"breve", 0x02D8},  {"uacute", 0x00FA},
    {"copy", 0x00A9},    {"ntilde", 0x00F1},  {"cedil", 0x00B8},  {"ccaron", 0x010D},
    {"acirc", 0x00E2},   {"gt", 0x003E},      {"ucirc", 0x00FB},  {"umacr", 0x016A},
    {"pound", 0x00A3},   {"quid", 0x00A3},    {"sacute", 0x015B}, {"die", 0x00A8},
    {"iuml", 0x00EF},    {"euml", 0x00EB},    {"uuml", 0x00FC},   {"oslash", 0x00F8},
    {"iacute", 0x00ED},  {"euro", 0x20AC},    {"hellip", 0x2026}, {"ddd", 0x2026},
    {"eth", 0x00F0},     {"pauseo", 0x00B6},  {"p", 0x2032},      {"caron", 0x02C7},
    {"amacr", 0x0101},   {"Aring", 0x00C5},   {"auml", 0x00E4},   {"hsb", 0x00B7},
    {"oobreve", 0x014F}, {"omacr", 0x014D},   {"emacr", 0x0113},  {"amp", 0x0026},
    {"ocirc", 0x00F4},   {"imacr", 0x012B},   {"oomacr", 0x014D}, {"ldquo", 0x201C},
    {"rdquo", 0x201D},   {"eacute", 0x00E9},  {"eacu", 0x00E9},   {"rsquo", 0x2019},
    {"aelig", 0x00E6},   {"oe", 0x0153},      {"mdash", 0x2014},  {"em", 0x2014},
    {"deg", 0x00B0},     {"acute", 0x00B4},   {"oelig", 0x0153},  {"ndash", 0x2013},
    {"en", 0x2013},      {"oacute", 0x00F3},  {"pp", 0x2033},     {"neq", 0x2260},
    {"lt", 0x003C},      {"infin", 0x221E},   {"diams", 0x2666},  {"half", 0x00BD},
    {"ograve", 0x00F2},  {"macr", 0x00AF},    {"dagger", 0x2020}, {"ncaron", 0x0148},
    {"scaron", 0x0161},  {"reg", 0x00AE},     {"yacute", 0x00FD}, {"THORN", 0x00DE},
    {"tilde", 0x02DC},   {"atilde", 0x00E3},  {"brvbar", 0x00A6}, {"ob", 0x0028},
    {"cb", 0x0029},      {"vr", 0x007C},      {"buck", 0x0024},   {"oq", 0x0060},
    {"cq", 0x00B4},      {"Alpha", 0x0041},   {"Beta", 0x0042},   {"Chi", 0x03A7},
    {"Delta", 0x0394},   {"Epsilon", 0x0395}, {"Eta", 0x0397},    {"Gamma", 0x0393},
    {"Iota", 0x0399},    {"Kappa", 0x039A},   {"Lambda", 0x039B}, {"Omega", 0x03A9},
    {"Omicron", 0x039F}, {"Phi", 0x03A6},     {"Psi", 0x03A8},    {"Rho", 0x03A1},
    {"Sigma", 0x03A3},   {"Tau", 0x03A4},     {"Theta", 0x0398},  {"Upsilon", 0x03A5},
    {"Xi", 0x039E},      {"Zeta", 0x0396},    {"pi", 0x03C0},     {"nu", 0x03BD},
    {"mu", 0x03BC},
};

// Each name becomes an image tag rather than a character; the file name is the entity name plus
// ".gif".
constexpr const char* ImageEntities[] = {
    "schwa",  "kdotu", "ohook",   "tdotu",   "insert", "check",  "epsilon1", "ddotu",
    "sbreve", "flat",  "stress1", "stress2", "hairsp", "aemacr", "hdotu",    "ymacr",
    "natur",  "trli",  "ibar",    "sharp",   "asp",    "or",
};

// Keys are stored as "&" name ";" so that a lookup compares the whole entity, delimiters included.
TWideStringHash BuildEndTrans() {
  TWideStringHash Table;
  for (const auto& E : CharEntities)
    Table.SetValue(AnsiString("&" + std::string(E.Name) + ";"), WideString(1, E.Char));
  for (const char* Name : ImageEntities)
    Table.SetValue(
        AnsiString("&" + std::string(Name) + ";"),
        Utf8ToWide("<img src=\"../FILE/" + std::string(Name) + ".gif\" align=\"middle\">"));
  Table.SetValue("&unvoicedth;", u"<sc>th</sc>");
  Table.SetValue("&voicedth;", u"<sc><u>th</u></sc>");
  // This key maps to an empty value, so the entity is deleted from the text.
  Table.SetValue("&#xA;", u"");
  return Table;
}

// The table again, keyed by the folded wide key, for the case-blind pass.
std::unordered_map<WideString, WideString> BuildFoldedEndTrans() {
  std::unordered_map<WideString, WideString> Folded;
  TWideStringHash Table = BuildEndTrans();
  Table.Restart();
  // Keys are widened, then folded; keys that fold alike keep the value of whichever the iteration
  // reaches last.
  while (Table.Next())
    Folded[FoldWide(AnsiToWide(Table.CurrentKey()))] = Table.GetValue(Table.CurrentKey());
  return Folded;
}

// Only ASCII letters and digits count, so a name holding any other character is never taken as an
// entity by Convert.
bool IsEntityChar(char16_t Ch) {
  return (Ch >= u'a' && Ch <= u'z') || (Ch >= u'A' && Ch <= u'Z') || (Ch >= u'0' && Ch <= u'9');
}

// The longest key of the table: a candidate longer than this is not looked up.
constexpr std::size_t MaxEndTransKey = 16;

// These names get code 0 in the constructor: Convert leaves them for the HTML view.
constexpr const char* KnownNames[] = {
    "amp",    "lt",     "gt",     "quot",   "rsquo",  "ndash",  "trade",  "hellip", "nbsp",
    "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
    "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",
    "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",
    "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",
    "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute",
    "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
    "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave",
    "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",    "ntilde",
    "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave", "uacute",
    "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

struct TCodedName {
  const char* Name;
  std::int32_t Code;
};

// All codes are below 256, so their form bits are zero and Convert writes one byte.
constexpr TCodedName ByteNames[] = {
    {"sum", 45},     {"minus", 45},   {"euro", 128},   {"fnof", 131},
    {"Scaron", 138}, {"OElig", 140},  {"Zcaron", 142}, {"bull", 149},
    {"tilde", 152},  {"scaron", 154}, {"oelig", 156},  {"zcaron", 158},
    {"Yuml", 159},   {"brkbar", 166}, {"die", 168},    {"hibar", 175},
};

// The constructor adds 0x10000 to each code, giving form 1, the Symbol-font form.
constexpr TCodedName SymbolNames[] = {
    {"Alpha", 0x41},  {"Beta", 0x42},   {"Gamma", 0x47},  {"Delta", 0x44},   {"Epsilon", 0x45},
    {"Zeta", 0x5A},   {"Eta", 0x48},    {"Theta", 0x51},  {"Iota", 0x49},    {"Kappa", 0x4B},
    {"Lambda", 0x4C}, {"Mu", 0x4D},     {"Nu", 0x4E},     {"Xi", 0x58},      {"Omicron", 0x4F},
    {"Pi", 0x50},     {"Rho", 0x52},    {"Sigma", 0x53},  {"Tau", 0x54},     {"Upsilon", 0x55},
    {"Phi", 0x46},    {"Chi", 0x43},    {"Psi", 0x59},    {"Omega", 0x57},   {"alpha", 0x61},
    {"beta", 0x62},   {"gamma", 0x67},  {"delta", 0x64},  {"epsilon", 0x65}, {"zeta", 0x7A},
    {"eta", 0x68},    {"theta", 0x71},  {"iota", 0x69},   {"kappa", 0x6B},   {"lambda", 0x6C},
    {"mu", 0x6D},     {"nu", 0x6E},     {"xi", 0x78},     {"omicron", 0x6F}, {"pi", 0x70},
    {"rho", 0x72},    {"sigmaf", 0x56}, {"sigma", 0x73},  {"tau", 0x74},     {"upsilon", 0x75},
    {"phi", 0x66},    {"chi", 0x63},    {"psi", 0x79},    {"omega", 0x77},   {"piv", 0x76},
    {"weierp", 0xC3}, {"image", 0xC1},  {"real", 0xC2},   {"alefsym", 0xC0}, {"larr", 0xAC},
    {"uarr", 0xAD},   {"rarr", 0xAE},   {"darr", 0xAF},   {"harr", 0xAB},    {"crarr", 0xBF},
    {"lArr", 0xDC},   {"uArr", 0xDD},   {"rArr", 0xDE},   {"dArr", 0xDF},    {"hArr", 0xDB},
    {"forall", 0x22}, {"part", 0xB6},   {"exist", 0x24},  {"empty", 0xC6},   {"nabla", 0xD1},
    {"isin", 0xCE},   {"notin", 0xCF},  {"ni", 0x27},     {"prod", 0xD5},    {"lowast", 0x2A},
    {"radic", 0xD6},  {"prop", 0xB5},   {"infin", 0xA5},  {"ang", 0xD0},     {"and", 0x5E},
    {"cap", 0xC7},    {"cup", 0xC8},    {"int", 0xF2},    {"there4", 0x5C},  {"sim", 0x7E},
    {"cong", 0x40},   {"asymp", 0x40},  {"ne", 0xB9},     {"equiv", 0xBA},   {"le", 0xA3},
    {"ge", 0xB3},     {"sub", 0xCC},    {"sup", 0xC9},    {"nsub", 0xCB},    {"sube", 0xCD},
    {"supe", 0xCA},   {"oplus", 0xC5},  {"otimes", 0xC4}, {"perp", 0x5E},    {"sdot", 0x2E},
    {"lceil", 0xE9},  {"rceil", 0xF9},  {"lfloor", 0xEB}, {"rfloor", 0xFB},  {"lang", 0x3C},
    {"rang", 0x3E},   {"loz", 0xE0},    {"spades", 0xAA}, {"clubs", 0xA7},   {"hearts", 0xA9},
    {"diams", 0xA8},
};

// Listed in upper case because IsRenderedTag upper-cases the name before it searches.
constexpr const char* RenderedTags[] = {
    "A",        "ABBR",    "ACRONYM",  "ADDRESS",  "APPLET",     "AREA",     "B",        "BASE",
    "BASEFONT", "BDO",     "BGSOUND",  "BIG",      "BLOCKQUOTE", "BODY",     "BR",       "BUTTON",
    "CAPTION",  "CENTER",  "CITE",     "CODE",     "COL",        "COLGROUP", "DD",       "DEL",
    "DFN",      "DIR",     "DIV",      "DL",       "DT",         "EM",       "FIELDSET", "FONT",
    "FORM",     "FRAME",   "FRAMESET", "H1",       "H2",         "H3",       "H4",       "H5",
    "H6",       "HEAD",    "HR",       "HTML",     "I",          "IFRAME",   "IMG",      "INPUT",
    "INS",      "ISINDEX", "KBD",      "LABEL",    "LEGEND",     "LI",       "LINK",     "MAP",
    "MENU",     "META",    "NOBR",     "NOFRAMES", "NOSCRIPT",   "OBJECT",   "OL",       "OPTGROUP",
    "OPTION",   "P",       "PAGE",     "PANEL",    "PARAM",      "PRE",      "Q",        "S",
    "SAMP",     "SCRIPT",  "SELECT",   "SMALL",    "SPAN",       "STRIKE",   "STRONG",   "STYLE",
    "SUB",      "SUP",     "TABLE",    "TBODY",    "TD",         "TEXTAREA", "TFOOT",    "TH",
    "THEAD",    "TITLE",   "TR",       "TT",       "U",          "UL",       "VAR",      "WBR",
};

}  // namespace

const TWideStringHash& EndTransTable() {
  // The function-local static is built on the first call, and C++ makes that initialization run
  // once even across threads.
  static const TWideStringHash Table = BuildEndTrans();
  return Table;
}

void ApplyEndTrans(WideString& Text) {
  // Built separately from EndTransTable's static, on the first call of this function.
  static const std::unordered_map<WideString, WideString> Folded = BuildFoldedEndTrans();
  if (Text.find(u'&') == WideString::npos) return;
  // This runs before the table scan, so "&amp;lt;" becomes "&lt;" and is then replaced by the
  // table's value for "&lt;".
  ReplaceAll(Text, u"&amp;", u"&", true);
  WideString Result;
  Result.reserve(Text.size());
  std::size_t From = 0;
  for (std::size_t At = Text.find(u'&'); At != WideString::npos; At = Text.find(u'&', At)) {
    // "&#xA;" holds a '#', so the candidate runs to the first ';' within reach.
    const std::size_t End = Text.find(u';', At + 1);
    // A candidate longer than any key cannot match. For example, "&hellip;" at At=0 has End=7, so
    // its length is 7-0+1=8, which is within reach.
    if (End == WideString::npos || End - At + 1 > MaxEndTransKey) {
      ++At;
      continue;
    }
    // The candidate keeps its "&" and ";" because the keys include them. Folding it makes "&LT;"
    // find the "&lt;" entry.
    const auto Match = Folded.find(FoldWide(std::u16string_view(Text).substr(At, End - At + 1)));
    if (Match == Folded.end()) {
      ++At;
      continue;
    }
    // The text between the previous match and this "&" is copied first, then the value. The scan
    // resumes after the ";", so the inserted value is never rescanned.
    Result.append(Text, From, At - From);
    Result += Match->second;
    At = End + 1;
    From = At;
  }
  // This copies the tail after the last match; with no match at all, Result is the whole Text.
  Result.append(Text, From, WideString::npos);
  Text = std::move(Result);
}

TqlEntities::TqlEntities() {
  // The loops run in this order, so a name in more than one list keeps the code written by the
  // later loop.
  for (const char* Name : KnownNames) FNames[Name] = 0;
  for (const auto& N : ByteNames) FNames[N.Name] = N.Code;
  for (const auto& N : SymbolNames) FNames[N.Name] = 0x10000 + N.Code;
}

void TqlEntities::Convert(AnsiString& Html, const TEntityNames* Extra) const {
  // With no "&", Html is left untouched and no copy is made.
  if (Html.find('&') == AnsiString::npos) return;
  const std::string& In = Html.Bytes();
  std::string Out;
  Out.reserve(In.size());
  std::size_t From = 0;
  std::size_t At = In.find('&');
  while (At != std::string::npos) {
    std::size_t End = At + 1;
    while (End < In.size() && IsEntityChar(static_cast<unsigned char>(In[End]))) ++End;
    // The name is rejected when it is empty, runs to the end of the input, or is not closed by
    // ";". For example, "&amp x;" stops at the blank.
    if (End == At + 1 || End >= In.size() || In[End] != ';') {
      At = In.find('&', At + 1);
      continue;
    }
    const std::string Name = In.substr(At + 1, End - At - 1);
    const std::int32_t* Code = nullptr;
    // Extra is consulted first, so its code overrides a built-in one for the same name.
    if (Extra != nullptr) {
      if (const auto Found = Extra->find(Name); Found != Extra->end()) Code = &Found->second;
    }
    if (Code == nullptr) {
      if (const auto Found = FNames.find(Name); Found != FNames.end()) Code = &Found->second;
    }
    std::string Replacement;
    bool Replace = false;
    if (Code == nullptr) {
      // An unknown name gets an empty replacement, so setting RemoveUnknown deletes it.
      Replace = RemoveUnknown;
    } else if (*Code != 0) {
      // The form sits in bits 16-19. For example, "Alpha" stored as 0x10041 gives form 1 and low
      // byte 0x41; "euro" stored as 128 gives form 0 and the single byte 128. Forms 2 to 14 set no
      // replacement, so the entity stays.
      const std::int32_t Form = (*Code >> 16) & 0xF;
      if (Form == 0) {
        Replacement = std::string(1, static_cast<char>(*Code & 0xFF));
        Replace = true;
      } else if (Form == 1) {
        Replacement =
            "<font face=\"Symbol\">" + std::string(1, static_cast<char>(*Code & 0xFF)) + "</font>";
        Replace = true;
      } else if (Form == 15) {
        // The replacement stays empty, so the entity is removed.
        Replace = true;
      }
    }
    if (Replace) {
      Out.append(In, From, At - From);
      Out += Replacement;
      From = End + 1;
    }
    // The search resumes after the ";" whether or not this entity was replaced.
    At = In.find('&', End + 1);
  }
  // From stays 0 only if nothing was replaced, since each replacement sets it to End+1, which is
  // at least 2. Out is then dropped and Html kept.
  if (From == 0) return;
  Out.append(In, From, std::string::npos);
  Html = AnsiString(std::move(Out));
}

bool IsRenderedTag(std::string_view Name) {
  // Ten is the length of the longest listed name, "BLOCKQUOTE", so longer names are rejected
  // before any copy is made.
  if (Name.empty() || Name.size() > 10) return false;
  const std::string Upper = AsciiUpper(Name);
  // The list is sorted once on first use, so binary_search stays correct in whatever order
  // RenderedTags is written.
  static const auto Sorted = [] {
    std::array<std::string_view, std::size(RenderedTags)> List{};
    std::copy(std::begin(RenderedTags), std::end(RenderedTags), List.begin());
    std::sort(List.begin(), List.end());
    return List;
  }();
  return std::binary_search(Sorted.begin(), Sorted.end(), std::string_view(Upper));
}

void FilterTags(AnsiString& Html) {
  const std::string& In = Html.Bytes();
  std::string Out;
  Out.reserve(In.size());
  std::size_t Pos = 0;
  while (true) {
    const std::size_t Open = In.find('<', Pos);
    // With no "<", or no ">" after it, the loop stops and the rest is appended unchanged.
    if (Open == std::string::npos) break;
    const std::size_t Close = In.find('>', Open + 1);
    if (Close == std::string::npos) break;
    std::string_view Inner(In.data() + Open + 1, Close - Open - 1);
    while (!Inner.empty() && Inner.front() == '/') Inner.remove_prefix(1);
    while (!Inner.empty() && Inner.back() == '/') Inner.remove_suffix(1);
    // The name ends at the first blank, so "<a href=x>" is checked as "a"; a comment "<!-- c -->"
    // yields "!--" and is dropped.
    const std::string_view Name = Inner.substr(0, Inner.find(' '));
    Out.append(In, Pos, Open - Pos);
    // Text before the tag is always kept; the tag itself is copied whole, attributes included,
    // only when its element is rendered.
    if (IsRenderedTag(Name)) Out.append(In, Open, Close - Open + 1);
    Pos = Close + 1;
  }
  Out.append(In, Pos, std::string::npos);
  Html = AnsiString(std::move(Out));
}

}  // namespace quillon
