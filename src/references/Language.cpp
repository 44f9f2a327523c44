/*
 * Parses the language configuration into TLanguage objects and scores sample words against them.
 * LoadFromStream walks the keys of the [Languages] section through TMemIniStream and turns each
 * hexadecimal key into an 8-bit identifier. Fill then reads that key's own section, where
 * SplitCommaText and ReadTieredList turn comma text into wildcard lists whose item positions mark
 * the top tier. Score looks words up in those lists while holding FLock for the whole call.
 */
#include "references/Language.h"

#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "storage/MemIniStream.h"

namespace quillon {
namespace {

constexpr std::uint8_t NoLanguage = 255;

// Every byte from 1 to 32 counts as blank; NUL does not.
bool IsBlank(char Ch) { return Ch != '\0' && static_cast<unsigned char>(Ch) <= ' '; }

// The key of [Languages] read as "$" + key: hexadecimal digits only, 255 otherwise.
std::uint32_t ReadHexKey(const AnsiString& Key) {
  // At most eight digits, so the value always fits in 32 bits. Example: "1A" gives 26; "0x1A"
  // gives 255 because 'x' is no digit, and LoadFromStream skips it.
  if (Key.empty() || Key.size() > 8) return NoLanguage;
  std::uint32_t Value = 0;
  for (const char Ch : Key) {
    std::uint32_t Digit = 0;
    if (Ch >= '0' && Ch <= '9') {
      Digit = static_cast<std::uint32_t>(Ch - '0');
    } else if (Ch >= 'a' && Ch <= 'f') {
      Digit = static_cast<std::uint32_t>(Ch - 'a' + 10);
    } else if (Ch >= 'A' && Ch <= 'F') {
      Digit = static_cast<std::uint32_t>(Ch - 'A' + 10);
    } else {
      return NoLanguage;
    }
    Value = Value * 16 + Digit;
  }
  return Value;
}

// Items keep their order, so the index a match returns is the item's position, which Score
// compares with the tier index.
TWildCardStrings ToPatterns(const std::vector<AnsiString>& Items) {
  TWildCardStrings List;
  for (const auto& Item : Items) List.Add(Item);
  return List;
}

}  // namespace

std::vector<AnsiString> SplitCommaText(const AnsiString& Text) {
  std::vector<AnsiString> Items;
  const std::string& S = Text.Bytes();
  std::size_t P = 0;
  const std::size_t End = S.size();
  // Text stops at a NUL, as the run-time library's comma text does.
  const std::size_t Stop = std::min(End, S.find('\0'));
  while (P < Stop && IsBlank(S[P])) ++P;
  while (P < Stop) {
    std::string Item;
    // A quoted item runs to the closing quote, commas and blanks included, and to the end of the
    // text when that quote is missing. Example: "a""b",c gives a"b and c.
    if (S[P] == '"') {
      ++P;
      while (P < Stop) {
        if (S[P] == '"') {
          if (P + 1 < Stop && S[P + 1] == '"') {
            Item += '"';
            P += 2;
            continue;
          }
          ++P;
          break;
        }
        Item += S[P++];
      }
    } else {
      // An unquoted item ends at the first blank or comma; a quote inside it is an ordinary
      // character.
      const std::size_t From = P;
      while (P<Stop&& static_cast<unsigned char>(S[P])> ' ' && S[P] != ',') ++P;
      Item.assign(S, From, P - From);
    }
    Items.emplace_back(std::move(Item));
    while (P < Stop && IsBlank(S[P])) ++P;
    if (P < Stop && S[P] == ',') {
      // A comma at the very end adds an empty last item: "a," gives a and an empty item. Only
      // blanks are skipped after a comma, so a second comma right after it starts an empty item.
      if (P + 1 == Stop) Items.emplace_back();
      do {
        ++P;
      } while (P < Stop && IsBlank(S[P]));
    }
  }
  return Items;
}

std::pair<TWildCardStrings, std::int32_t> ReadTieredList(const AnsiString& Text) {
  AnsiString Value = Text;
  const std::size_t Bar = Value.find('|');
  // A bar glued to the previous item ("og,i|det") still starts an item of its own.
  if (Bar != AnsiString::npos && Bar >= 1 && Value[Bar - 1] != ',') Value.insert(Bar, ",");
  // Example: "a|b" becomes "a,|b", giving items a and b with Top 1. A bar at the first character
  // gets no comma: "|a,b" gives Top 0, the same as no bar.
  std::vector<AnsiString> Items = SplitCommaText(Value);
  std::int32_t Top = 0;
  for (std::size_t I = 0; I < Items.size(); ++I) {
    // Only the first item beginning with a bar counts; a later one keeps its bar as part of the
    // pattern.
    if (Items[I].starts_with('|')) {
      Items[I].erase(0, 1);
      Top = static_cast<std::int32_t>(I);
      break;
    }
  }
  return {ToPatterns(Items), Top};
}

void TLanguage::Fill(const AnsiString& Name, const AnsiString& FrequentWords,
                     const AnsiString& ElimWords, const AnsiString& Codes,
                     const AnsiString& Domains, const AnsiString& LinguistXName) {
  FName = Name;
  std::tie(FFrequentWords, FFrequentTop) = ReadTieredList(FrequentWords);
  std::tie(FElimWords, FElimTop) = ReadTieredList(ElimWords);
  FCodes = ToPatterns(SplitCommaText(Codes));
  FDomains = ToPatterns(SplitCommaText(Domains));
  FLinguistXName = LinguistXName;
  FLoaded = true;
}

bool TLanguage::MatchesCode(const AnsiString& Code) const {
  return IndexOfMatch(FCodes, Code, true) >= 0;
}

bool TLanguage::MatchesDomain(const AnsiString& Ending) const {
  return IndexOfMatch(FDomains, Ending, true) >= 0;
}

std::int32_t TLanguage::Score(const std::vector<AnsiString>& Words) const {
  if (Words.empty()) return 0;
  const std::lock_guard Guard(FLock);
  // Seen is indexed by pattern, so two different words matching one pattern count as a repeat.
  std::vector<bool> Seen(FFrequentWords.Items().size(), false);
  std::int64_t Total = 0;
  // Example: FrequentTop 2 and Words {og, og, x}, where og matches frequent pattern 0 and x
  // matches elimination pattern 3 with ElimTop 2: 200 + 180 - 250 = 130, divided by 3 gives 43.
  for (const auto& Word : Words) {
    const std::int32_t F = IndexOfMatch(FFrequentWords, Word, true);
    if (F >= 0) {
      const bool Top = F < FFrequentTop;
      if (Seen[static_cast<std::size_t>(F)]) {
        Total += Top ? 180 : 80;
      } else {
        Seen[static_cast<std::size_t>(F)] = true;
        Total += Top ? 200 : 100;
      }
      continue;
    }
    // Elimination words are tried only when no frequent pattern matched.
    const std::int32_t E = IndexOfMatch(FElimWords, Word, true);
    if (E >= 0) Total -= E < FElimTop ? 500 : 250;
  }
  // The division truncates toward zero: a total of -250 over 3 words gives -83.
  return static_cast<std::int32_t>(Total / static_cast<std::int64_t>(Words.size()));
}

std::int32_t TLanguageCollection::LoadFromStream(TStream& Stream) {
  const TMemIniStream Ini(&Stream);
  std::int32_t Added = 0;
  std::vector<AnsiString> Keys;
  Ini.ReadSection("Languages", Keys);
  for (const auto& Key : Keys) {
    // Only the low 8 bits of the key are kept: "1FF" becomes 255 and is skipped, "101" becomes 1.
    const std::uint32_t Id = ReadHexKey(Key) & 0xFFU;
    if (Id == NoLanguage) continue;
    auto Language = std::make_unique<TLanguage>(static_cast<std::uint8_t>(Id));
    // A missing section or value reads as empty text.
    Language->Fill(Ini.ReadString("Languages", Key, ""), Ini.ReadString(Key, "FrequentWords", ""),
                   Ini.ReadString(Key, "ElimWords", ""), Ini.ReadString(Key, "code", ""),
                   Ini.ReadString(Key, "domain", ""), Ini.ReadString(Key, "LinguistX", ""));
    FItems.push_back(std::move(Language));
    ++Added;
  }
  return Added;
}

std::int32_t TLanguageCollection::LoadFromText(std::string_view Text) {
  // The text is copied into a memory stream so both loaders share one parser.
  TMemoryStream Stream{std::string(Text)};
  return LoadFromStream(Stream);
}

const TLanguage* TLanguageCollection::FindById(std::uint8_t Id) const {
  for (const auto& Language : FItems) {
    if (Language->Id() == Id) return Language.get();
  }
  return nullptr;
}

std::unique_ptr<TLanguageCollection> LoadLanguageFile(const std::string& Path) {
  std::string Bytes;
  // A false return from ReadWholeFile is reported as a missing file, its argument the file's name
  // without its folder.
  if (!ReadWholeFile(Path, Bytes, MaxTextSize)) {
    Raise<EqlFileException>(
        ErrorCode::FileNotFound, "CreateLanguageCollection",
        "The language configuration file is missing.\r\nThis is needed to start Quillon",
        std::filesystem::path(Path).filename().string(), 2);
  }
  auto Languages = std::make_unique<TLanguageCollection>();
  Languages->LoadFromText(Bytes);
  return Languages;
}

}  // namespace quillon
