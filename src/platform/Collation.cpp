#include "platform/Collation.h"

#include <unicode/ucol.h>
#include <unicode/ucoleitr.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <bitset>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <unordered_map>
#include <vector>

namespace quillon {
namespace {

// Windows language identifiers and the ICU locales whose collation stands in for them.
// The low 10 bits are the primary language, the next 6 the sublanguage; bits 16 to 19
// (a sort identifier) select an alternative collation, as 0x10407 does for German
// phone-book order.
struct TLanguageLocale {
  std::uint32_t LanguageId;
  const char* Locale;
};

constexpr TLanguageLocale LanguageLocales[] = {
    {1025, "ar-SA"},   {1026, "bg-BG"},
    {1027, "ca-ES"},   {1028, "zh-TW"},
    {1029, "cs-CZ"},   {1030, "da-DK"},
    {1031, "de-DE"},   {1032, "el-GR"},
    {1033, "en-US"},   {1034, "es-ES@collation=traditional"},
    {1035, "fi-FI"},   {1036, "fr-FR"},
    {1037, "he-IL"},   {1038, "hu-HU"},
    {1039, "is-IS"},   {1040, "it-IT"},
    {1041, "ja-JP"},   {1042, "ko-KR"},
    {1043, "nl-NL"},   {1044, "nb-NO"},
    {1045, "pl-PL"},   {1046, "pt-BR"},
    {1048, "ro-RO"},   {1049, "ru-RU"},
    {1050, "hr-HR"},   {1051, "sk-SK"},
    {1052, "sq-AL"},   {1053, "sv-SE"},
    {1054, "th-TH"},   {1055, "tr-TR"},
    {1057, "id-ID"},   {1058, "uk-UA"},
    {1059, "be-BY"},   {1060, "sl-SI"},
    {1061, "et-EE"},   {1062, "lv-LV"},
    {1063, "lt-LT"},   {1065, "fa-IR"},
    {1066, "vi-VN"},   {1067, "hy-AM"},
    {1069, "eu-ES"},   {1071, "mk-MK"},
    {1078, "af-ZA"},   {1079, "ka-GE"},
    {1080, "fo-FO"},   {1081, "hi-IN"},
    {1086, "ms-MY"},   {1087, "kk-KZ"},
    {1106, "cy-GB"},   {1110, "gl-ES"},
    {2052, "zh-CN"},   {2055, "de-CH"},
    {2057, "en-GB"},   {2058, "es-MX"},
    {2060, "fr-BE"},   {2067, "nl-BE"},
    {2068, "nn-NO"},   {2070, "pt-PT"},
    {2074, "sr-Latn"}, {2077, "sv-FI"},
    {2108, "ga-IE"},   {3076, "zh-HK"},
    {3079, "de-AT"},   {3081, "en-AU"},
    {3082, "es-ES"},   {3084, "fr-CA"},
    {3098, "sr-Cyrl"}, {4105, "en-CA"},
    {4108, "fr-CH"},   {5129, "en-NZ"},
    {6153, "en-IE"},   {66567, "de-DE@collation=phonebook"},
};

const char* FindLocale(std::uint32_t LanguageId) {
  for (const auto& Entry : LanguageLocales) {
    if (Entry.LanguageId == LanguageId) return Entry.Locale;
  }
  return nullptr;
}

struct TCollatorCloser {
  void operator()(UCollator* C) const { ucol_close(C); }
};

// Single-byte code pages convert through a table; the table is rebuilt when the code
// page changes.
bool IsSingleByteCodePage(const std::string& Name) {
  return Name.starts_with("windows-125") || Name.starts_with("iso-8859") ||
         Name.starts_with("ISO-8859") || Name == "cp1252" || Name == "us-ascii";
}

const std::array<char16_t, 256>* SingleByteTable() {
  thread_local std::array<char16_t, 256> Table{};
  thread_local std::string TableCodePage;
  const std::string& CodePage = AnsiCodePage();
  if (!IsSingleByteCodePage(CodePage)) return nullptr;
  if (TableCodePage != CodePage) {
    for (int Byte = 0; Byte < 256; ++Byte) {
      const char Ch = static_cast<char>(Byte);
      const WideString Wide = AnsiToWide(AnsiString(&Ch, 1));
      Table[static_cast<std::size_t>(Byte)] = Wide.size() == 1 ? Wide[0] : u'?';
    }
    TableCodePage = CodePage;
  }
  return &Table;
}

constexpr char16_t SharpS = u'\u00DF';
constexpr char16_t CapitalSharpS = u'\u1E9E';

bool IsSharpS(char16_t C) { return C == SharpS || C == CapitalSharpS; }

// Text with each sharp s written as "ss" (the capital as "SS"), as Windows compares it;
// Storage holds the copy when one is needed.
std::u16string_view WithoutSharpS(std::u16string_view Text, WideString& Storage) {
  if (std::none_of(Text.begin(), Text.end(), IsSharpS)) return Text;
  Storage.clear();
  Storage.reserve(Text.size() + 4);
  for (const char16_t C : Text) {
    if (C == SharpS)
      Storage += u"ss";
    else if (C == CapitalSharpS)
      Storage += u"SS";
    else
      Storage += C;
  }
  return Storage;
}

// 8-bit text as UTF-16, sharp s written out, in a buffer that lives on the stack for
// short texts.
class TWideBuffer {
 public:
  explicit TWideBuffer(std::string_view Text) {
    const auto* Table = SingleByteTable();
    if (Table == nullptr) {
      FLong = AnsiToWide(AnsiString(Text));
      if (std::any_of(FLong.begin(), FLong.end(), IsSharpS)) {
        WideString Plain;
        WithoutSharpS(FLong, Plain);
        FLong = std::move(Plain);
      }
      FView = FLong;
      return;
    }
    char16_t* Out = FShort.data();
    if (Text.size() > FShort.size()) {
      FLong.resize(Text.size());
      Out = FLong.data();
    }
    bool Sharp = false;
    for (std::size_t I = 0; I < Text.size(); ++I) {
      Out[I] = (*Table)[static_cast<unsigned char>(Text[I])];
      Sharp = Sharp || IsSharpS(Out[I]);
    }
    FView = std::u16string_view(Out, Text.size());
    if (Sharp) {
      WideString Plain;
      WithoutSharpS(FView, Plain);
      FLong = std::move(Plain);
      FView = FLong;
    }
  }
  std::u16string_view View() const { return FView; }

 private:
  std::array<char16_t, 64> FShort{};
  WideString FLong;
  std::u16string_view FView;
};

int Collate(const UCollator* Collator, std::u16string_view A, std::u16string_view B) {
  const UCollationResult Result = ucol_strcoll(Collator, A.data(), static_cast<int32_t>(A.size()),
                                               B.data(), static_cast<int32_t>(B.size()));
  return Result == UCOL_LESS ? -1 : (Result == UCOL_GREATER ? 1 : 0);
}

std::string MakeSortKey(const UCollator* Collator, std::u16string_view Text) {
  std::string Key(Text.size() * 4 + 16, '\0');
  for (;;) {
    const int32_t Length =
        ucol_getSortKey(Collator, Text.data(), static_cast<int32_t>(Text.size()),
                        reinterpret_cast<uint8_t*>(Key.data()), static_cast<int32_t>(Key.size()));
    if (Length <= static_cast<int32_t>(Key.size())) {
      // The key ends with a zero byte that ordinal comparison does not need.
      Key.resize(static_cast<std::size_t>(std::max(Length - 1, 0)));
      return Key;
    }
    Key.resize(static_cast<std::size_t>(Length));
  }
}

void CheckIcu(UErrorCode Status) {
  if (Status == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
  if (U_FAILURE(Status))
    throw std::runtime_error(std::string("ICU collation: ") + u_errorName(Status));
}

// Calls Visit with each non-zero primary weight of Text's collation elements, in order.
// Elements of 64 bits come as two, the second holding the primary's low half; either
// way the sequence is the same for equal texts.
template <class TVisit>
void ForEachPrimary(const UCollator* Collator, std::u16string_view Text, TVisit&& Visit) {
  UErrorCode Status = U_ZERO_ERROR;
  UCollationElements* Elements =
      ucol_openElements(Collator, Text.data(), static_cast<int32_t>(Text.size()), &Status);
  CheckIcu(Status);
  for (;;) {
    const int32_t Element = ucol_next(Elements, &Status);
    if (Element == UCOL_NULLORDER || U_FAILURE(Status)) break;
    const auto Primary = static_cast<std::uint32_t>(ucol_primaryOrder(Element));
    if (Primary != 0) Visit(Primary);
  }
  ucol_closeElements(Elements);
  CheckIcu(Status);
}

}  // namespace

std::string TCollation::LocaleOf(std::uint32_t LanguageId) {
  if (const char* Exact = FindLocale(LanguageId)) return Exact;
  // An unknown sublanguage or sort order: the primary language's default sublanguage.
  const std::uint32_t Primary = LanguageId & 0x3FFU;
  if (Primary != 0) {
    if (const char* Default = FindLocale(0x400U | Primary)) return Default;
  }
  return {};
}

const TCollation& TCollation::ForLanguage(std::uint32_t LanguageId) {
  static std::mutex Lock;
  static std::map<std::uint32_t, std::unique_ptr<TCollation>> Made;
  const std::lock_guard<std::mutex> Guard(Lock);
  auto& Slot = Made[LanguageId];
  if (!Slot) Slot.reset(new TCollation(LocaleOf(LanguageId)));
  return *Slot;
}

TCollation::TCollation(std::string Locale) : FLocale(std::move(Locale)) {
  UErrorCode Status = U_ZERO_ERROR;
  FCollator = ucol_open(FLocale.c_str(), &Status);
  if (U_FAILURE(Status)) {
    Status = U_ZERO_ERROR;
    FCollator = ucol_open("", &Status);
    FLocale.clear();
  }
  if (U_FAILURE(Status)) throw std::runtime_error("ICU has no root collation");
  // Secondary strength: letter case and width (tertiary differences) do not count,
  // accents do. Spaces and punctuation stay significant characters.
  ucol_setAttribute(FCollator, UCOL_STRENGTH, UCOL_SECONDARY, &Status);
  ucol_setAttribute(FCollator, UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, &Status);
  if (U_FAILURE(Status)) throw std::runtime_error("cannot configure the collator");
}

TCollation::~TCollation() { ucol_close(FCollator); }

int TCollation::Compare(std::u16string_view A, std::u16string_view B) const {
  WideString PlainA;
  WideString PlainB;
  return Collate(FCollator, WithoutSharpS(A, PlainA), WithoutSharpS(B, PlainB));
}

int TCollation::CompareAnsi(const AnsiString& A, const AnsiString& B) const {
  const TWideBuffer WA(A.View());
  const TWideBuffer WB(B.View());
  return Collate(FCollator, WA.View(), WB.View());
}

std::string TCollation::SortKey(std::u16string_view Text) const {
  WideString Plain;
  return MakeSortKey(FCollator, WithoutSharpS(Text, Plain));
}

std::string TCollation::SortKeyAnsi(const AnsiString& Text) const {
  const TWideBuffer Wide(Text.View());
  return MakeSortKey(FCollator, Wide.View());
}

// What each byte of a single-byte code page weighs at the primary level. A text's
// primary weights are the concatenation of its characters' as long as no contraction
// (or prefix rule) of the collation applies; the code page has no combining marks, so
// one applies only where its characters stand side by side.
//
// Weights are hashed as codes: a weight that some byte has gets a small code of its own,
// any other weight (one a contraction makes) a code above them derived from it, so the
// hash is a function of the weights whichever way a text is hashed.
struct TCollation::TByteWeights : TByteTable {
  // Many: Count[b] codes from More[Start[b]].
  std::array<std::uint16_t, 256> Start{};
  std::array<std::uint16_t, 256> Count{};
  std::vector<std::uint32_t> More;
  // The contractions written in the code page (two bytes or more), by their first byte.
  std::array<std::vector<std::string>, 256> Contractions;
  std::unordered_map<std::uint32_t, std::uint32_t> CodeOf;  // weight to code

  std::uint32_t Code(std::uint32_t Weight) const {
    const auto At = CodeOf.find(Weight);
    // A weight no byte has alone (one a contraction makes): a code above every byte's.
    return At != CodeOf.end() ? At->second : 0x10000U + Weight;
  }
  std::uint32_t MakeCode(std::uint32_t Weight) {
    return CodeOf.try_emplace(Weight, static_cast<std::uint32_t>(CodeOf.size() + 1)).first->second;
  }
};

std::unique_ptr<const TCollation::TByteWeights> TCollation::MakeByteWeights() const {
  const auto& Table = *SingleByteTable();
  auto Weights = std::make_unique<TByteWeights>();
  std::unordered_map<char16_t, std::vector<unsigned char>> BytesOf;
  for (int Byte = 0; Byte < 256; ++Byte)
    BytesOf[Table[static_cast<std::size_t>(Byte)]].push_back(static_cast<unsigned char>(Byte));

  // The contractions first: which bytes start one, and which take part in any.
  std::bitset<256> InContraction;
  std::bitset<256> Ambiguous;
  UErrorCode Status = U_ZERO_ERROR;
  const std::unique_ptr<USet, decltype(&uset_close)> Contractions(uset_openEmpty(), &uset_close);
  ucol_getContractionsAndExpansions(FCollator, Contractions.get(), nullptr, 1, &Status);
  CheckIcu(Status);
  std::vector<UChar> Buffer(64);
  const int32_t Items = uset_getItemCount(Contractions.get());
  for (int32_t Item = 0; Item < Items; ++Item) {
    UChar32 Start = 0;
    UChar32 End = 0;
    Status = U_ZERO_ERROR;
    int32_t Length = uset_getItem(Contractions.get(), Item, &Start, &End, Buffer.data(),
                                  static_cast<int32_t>(Buffer.size()), &Status);
    if (Status == U_BUFFER_OVERFLOW_ERROR) {
      Buffer.resize(static_cast<std::size_t>(Length));
      Status = U_ZERO_ERROR;
      Length = uset_getItem(Contractions.get(), Item, &Start, &End, Buffer.data(),
                            static_cast<int32_t>(Buffer.size()), &Status);
    }
    CheckIcu(Status);
    if (Length < 2) continue;  // a range of single characters: no contraction
    // A contraction the code page cannot write never applies to its text.
    std::string Bytes;
    bool Several = false;
    for (int32_t I = 0; I < Length; ++I) {
      const auto At = BytesOf.find(Buffer[static_cast<std::size_t>(I)]);
      if (At == BytesOf.end()) {
        Bytes.clear();
        break;
      }
      Several = Several || At->second.size() > 1;
      Bytes += static_cast<char>(At->second.front());
    }
    if (Bytes.empty()) continue;
    for (int32_t I = 0; I < Length; ++I) {
      for (const unsigned char Byte : BytesOf[Buffer[static_cast<std::size_t>(I)]]) {
        InContraction.set(Byte);
        // A character that more than one byte stands for (what the code page cannot
        // map): every text holding any of the contraction's bytes asks the collator.
        if (Several) Ambiguous.set(Byte);
      }
    }
    if (Several) continue;
    const auto First = static_cast<unsigned char>(Bytes[0]);
    Weights->Entry[First] |= TByteTable::Contracts;
    Weights->SecondBytes[First].set(static_cast<unsigned char>(Bytes[1]));
    Weights->Entry[static_cast<unsigned char>(Bytes[1])] |= TByteTable::Follows;
    Weights->Contractions[First].push_back(std::move(Bytes));
  }

  for (int Byte = 0; Byte < 256; ++Byte) {
    const auto B = static_cast<std::size_t>(Byte);
    const char16_t Char = Table[B];
    WideString Storage;
    const std::u16string_view Written = WithoutSharpS(std::u16string_view(&Char, 1), Storage);
    // The sharp s is "ss" to the collator: its weights are those of "ss" unless that
    // could take part in a contraction.
    bool Contracting = Ambiguous.test(B);
    if (Written.size() > 1) {
      for (const char16_t C : Written) {
        const auto At = BytesOf.find(C);
        Contracting = Contracting || At == BytesOf.end() ||
                      std::any_of(At->second.begin(), At->second.end(),
                                  [&](unsigned char X) { return InContraction.test(X); });
      }
    }
    if (Contracting) {
      Weights->Entry[B] = TByteTable::Collator;
      continue;
    }
    std::vector<std::uint32_t> Codes;
    ForEachPrimary(FCollator, Written,
                   [&](std::uint32_t P) { Codes.push_back(Weights->MakeCode(P)); });
    if (Codes.empty()) {
      Weights->Entry[B] |= TByteTable::Ignorable;
    } else if (Codes.size() == 1) {
      Weights->Entry[B] |= Codes[0];
    } else {
      Weights->Entry[B] |= TByteTable::Many;
      Weights->Start[B] = static_cast<std::uint16_t>(Weights->More.size());
      Weights->Count[B] = static_cast<std::uint16_t>(Codes.size());
      Weights->More.insert(Weights->More.end(), Codes.begin(), Codes.end());
    }
  }
  return Weights;
}

const TCollation::TByteWeights* TCollation::ByteWeights() const {
  if (SingleByteTable() == nullptr) return nullptr;
  const std::lock_guard<std::mutex> Guard(FWeightsLock);
  auto& Slot = FWeights[AnsiCodePage()];
  if (!Slot) Slot = MakeByteWeights();
  return Slot.get();
}

TCollation::TPrimaryHasher TCollation::PrimaryHasherAnsi() const { return {*this, ByteWeights()}; }

std::uint64_t TCollation::PrimaryHashThroughCollator(std::string_view Text) const {
  const TWideBuffer Wide(Text);
  // Codes as the byte table gives them, so that a text hashes the same whichever way it
  // goes: the table of the code page at hand when there is one, else the weights.
  const TByteWeights* Weights = ByteWeights();
  std::uint64_t State = TPrimaryHasher::InitialState;
  ForEachPrimary(FCollator, Wide.View(), [&](std::uint32_t P) {
    State = TPrimaryHasher::AddCode(State, Weights != nullptr ? Weights->Code(P) : P);
  });
  return FinishPrimaryHash(State);
}

std::uint64_t TCollation::PrimaryHashAnsi(const TByteTable& Table, std::string_view Text) const {
  const auto& Weights = static_cast<const TByteWeights&>(Table);
  std::uint64_t State = TPrimaryHasher::InitialState;
  for (std::size_t I = 0; I < Text.size(); ++I) {
    const auto Byte = static_cast<unsigned char>(Text[I]);
    const std::uint64_t Entry = Weights.Entry[Byte];
    if ((Entry & TByteTable::Collator) != 0) return PrimaryHashThroughCollator(Text);
    if ((Entry & TByteTable::Contracts) != 0) {
      for (const std::string& Contraction : Weights.Contractions[Byte]) {
        if (Text.substr(I).starts_with(Contraction)) return PrimaryHashThroughCollator(Text);
      }
    }
    if ((Entry & TByteTable::Many) != 0) {
      for (std::uint16_t K = 0; K < Weights.Count[Byte]; ++K)
        State = TPrimaryHasher::AddCode(
            State, Weights.More[static_cast<std::size_t>(Weights.Start[Byte] + K)]);
    } else if ((Entry & TByteTable::Ignorable) == 0) {
      State = TPrimaryHasher::AddCode(State, static_cast<std::uint32_t>(Entry));
    }
  }
  return FinishPrimaryHash(State);
}

}  // namespace quillon
