/*
 * Decides which configured languages a text belongs to, keeping them as pointers into FLanguages
 * in the order found. Detect gathers evidence from given language codes, then from the scores of
 * words sampled from the text, and falls back to the URL's domain ending only when neither chose
 * anything. AddIds and IdList read and write the same choice as comma-separated decimal
 * identifiers.
 */
#include "references/LanguageRef.h"

#include <charconv>

#include "references/Separators.h"

namespace quillon {

std::vector<AnsiString> SampleWords(const WideString& Text) {
  std::vector<AnsiString> Words;
  const WideString Trimmed = TrimSeparators(Text);
  std::size_t P = 0;
  while (P < Trimmed.size()) {
    while (P + 1 < Trimmed.size() && IsTrimSeparator(Trimmed[P])) ++P;
    std::size_t End = P;
    while (End < Trimmed.size() && !IsWordSeparator(Trimmed[End])) ++End;
    // A word ends at the next word separator and loses its trailing separators; a word that trims
    // to nothing is dropped.
    const WideString Word = TrimTrailingSeparators(std::u16string_view(Trimmed).substr(P, End - P));
    if (!Word.empty()) Words.push_back(WideToAnsi(Word));
    P = End + 1;
  }
  return Words;
}

AnsiString DomainEnding(const AnsiString& URL) {
  std::size_t LastDot = AnsiString::npos;
  std::size_t Stop = URL.size();
  for (std::size_t I = 0; I < URL.size(); ++I) {
    if (URL[I] == '.') {
      LastDot = I;
    } else if ((URL[I] == '/' || URL[I] == '?') && LastDot != AnsiString::npos) {
      Stop = I;
      break;
    }
  }
  if (LastDot == AnsiString::npos) return {};
  return URL.substr(LastDot + 1, Stop - LastDot - 1);
}

std::int32_t TLanguageRef::Detect(const WideString& Text, const AnsiString& URL,
                                  const AnsiString& Codes) {
  FURL = URL;
  FCodes = Codes;
  // Results are appended to FChosen without clearing it; each language is added at most once from
  // the codes, but may appear again from the word scores below.
  if (!Codes.empty()) {
    const std::vector<AnsiString> List = SplitCommaText(Codes);
    for (std::int32_t I = 0; I < FLanguages.Count(); ++I) {
      for (const auto& Code : List) {
        if (FLanguages[I].MatchesCode(Code)) {
          FChosen.push_back(&FLanguages[I]);
          break;
        }
      }
    }
  }
  const std::vector<AnsiString> Sample = SampleWords(Text);
  if (!Sample.empty()) {
    for (std::int32_t I = 0; I < FLanguages.Count(); ++I) {
      // Every language whose score reaches FLanguageLimit is chosen, in collection order.
      if (FLanguages[I].Score(Sample) >= FLanguageLimit) FChosen.push_back(&FLanguages[I]);
    }
  }
  if (FChosen.empty() && !URL.empty()) {
    const AnsiString Ending = DomainEnding(URL);
    // Only the first language matching the domain ending is taken.
    for (std::int32_t I = 0; I < FLanguages.Count(); ++I) {
      if (FLanguages[I].MatchesDomain(Ending)) {
        FChosen.push_back(&FLanguages[I]);
        break;
      }
    }
  }
  return Count();
}

std::int32_t TLanguageRef::AddIds(const AnsiString& List) {
  std::int32_t Added = 0;
  std::size_t Start = 0;
  // Start <= size lets the text after the last comma be read even when empty, and an empty List is
  // one empty piece. Example: "3,,259,x" gives 3, 0, 259 & 255 = 3 and 0, so language 3 is looked
  // up twice and the zero pieces are skipped.
  while (Start <= List.size()) {
    const std::size_t Comma = std::min(List.find(',', Start), List.size());
    const std::string_view Piece = List.View().substr(Start, Comma - Start);
    std::int32_t Value = 0;
    const auto [End, Error] = std::from_chars(Piece.data(), Piece.data() + Piece.size(), Value);
    // A piece that is not wholly a decimal number, such as " 3" or "3a", counts as 0.
    if (Error != std::errc() || End != Piece.data() + Piece.size()) Value = 0;
    const auto Id = static_cast<std::uint8_t>(Value & 0xFF);
    if (Id != 0) {
      if (const TLanguage* Language = FLanguages.FindById(Id)) {
        FChosen.push_back(Language);
        ++Added;
      }
    }
    Start = Comma + 1;
  }
  return Added;
}

// Identifiers in decimal, comma-separated, in the form AddIds reads back.
AnsiString TLanguageRef::IdList() const {
  AnsiString List;
  for (std::size_t I = 0; I < FChosen.size(); ++I) {
    if (I > 0) List += ',';
    List += AnsiString(std::to_string(FChosen[I]->Id()));
  }
  return List;
}

bool TLanguageRef::Contains(std::uint8_t Id) const {
  for (const TLanguage* Language : FChosen) {
    if (Language->Id() == Id) return true;
  }
  return false;
}

}  // namespace quillon
