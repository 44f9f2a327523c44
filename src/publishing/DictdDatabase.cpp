/*
 * Loads a dictd index into memory and checks each line, warning about malformed lines and skipping
 * them. Lines that share one byte range of the text are grouped into a single entry, and each
 * entry is filed under metadata or real articles. The text file is opened first because the range
 * checks in ReadIndex need its size. Article bytes are read on demand through the dictzip reader,
 * and Metadata finds an entry by either spelling of its name and then strips the entry's first
 * line.
 */
#include "publishing/DictdDatabase.h"

#include <algorithm>
#include <filesystem>

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "publishing/DictzipReader.h"

namespace quillon {

namespace {

constexpr std::string_view Base64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Position in Base64Alphabet, so it is the inverse of EncodeDictdBase64's lookup; -1 marks any
// other byte.
int Base64Digit(char C) {
  if (C >= 'A' && C <= 'Z') return C - 'A';
  if (C >= 'a' && C <= 'z') return C - 'a' + 26;
  if (C >= '0' && C <= '9') return C - '0' + 52;
  if (C == '+') return 62;
  if (C == '/') return 63;
  return -1;
}

bool IsMetadataName(std::string_view Headword) {
  return Headword.starts_with("00-database") || Headword.starts_with("00database");
}

// The result views Text, so Text must outlive it; text that is all white space gives an empty
// view.
std::string_view Trim(std::string_view Text) {
  const auto First = Text.find_first_not_of(" \t\r\n");
  if (First == std::string_view::npos) return {};
  const auto Last = Text.find_last_not_of(" \t\r\n");
  return Text.substr(First, Last - First + 1);
}

struct TIndexLine {
  std::uint64_t Offset;
  std::uint64_t Length;
  std::int64_t Line;
  std::string Headword;
};

}  // namespace

// Most significant digit first: "BA" is 1*64+0 = 64.
std::optional<std::uint64_t> DecodeDictdBase64(std::string_view Text) {
  if (Text.empty()) return std::nullopt;
  std::uint64_t Value = 0;
  for (const char C : Text) {
    const int Digit = Base64Digit(C);
    if (Digit < 0) return std::nullopt;
    Value = Value * 64 + static_cast<std::uint64_t>(Digit);
    // Eight digits reach 2^48, far beyond any dictd text; refusing more keeps the
    // arithmetic from wrapping.
    if (Value > (std::uint64_t{1} << 48)) return std::nullopt;
  }
  return Value;
}

// The do-while makes 0 come out as "A". For 64, the first pass inserts 'A' (64%64) and the second
// puts 'B' in front, giving "BA".
std::string EncodeDictdBase64(std::uint64_t Value) {
  std::string Text;
  do {
    Text.insert(Text.begin(), Base64Alphabet[Value % 64]);
    Value /= 64;
  } while (Value != 0);
  return Text;
}

TDictdDatabase::TDictdDatabase(const std::string& IndexPath, TDictdWarningHandler OnWarning)
    : FIndexPath(IndexPath), FOnWarning(std::move(OnWarning)) {
  std::string Base = IndexPath;
  if (Base.ends_with(".index")) Base.resize(Base.size() - 6);
  std::error_code Error;
  FTextPath = Base + ".dict.dz";
  // A filesystem error is treated like absence because the error_code is not checked.
  if (!std::filesystem::exists(FTextPath, Error)) FTextPath = Base + ".dict";
  if (!std::filesystem::exists(FTextPath, Error)) {
    Raise<EqlFileException>(
        ErrorCode::FileNotFound, "TDictdDatabase.Create",
        IndexPath + ": neither " + Base + ".dict.dz nor " + Base + ".dict exists", FTextPath);
  }
  FReader = std::make_unique<TDictzipReader>(FTextPath);
  FTextSize = FReader->Size();
  ReadIndex();
}

TDictdDatabase::~TDictdDatabase() = default;

// With a handler, warnings are passed on and not kept, so Warnings() stays empty.
void TDictdDatabase::Warn(std::int64_t Line, std::string Message) {
  TDictdWarning Warning{FIndexPath, Line, std::move(Message)};
  if (FOnWarning) {
    FOnWarning(Warning);
  } else {
    FWarnings.push_back(std::move(Warning));
  }
}

void TDictdDatabase::ReadIndex() {
  std::string Text;
  bool Exists = false;
  // A read error and a missing file both end as FileNotFound naming the index.
  try {
    Exists = ReadWholeFile(FIndexPath, Text);
  } catch (const EFileError& Error) {
    Raise<EqlFileException>(ErrorCode::FileNotFound, "TDictdDatabase.ReadIndex",
                            FIndexPath + ": " + Error.what(), FIndexPath);
  }
  if (!Exists) {
    Raise<EqlFileException>(ErrorCode::FileNotFound, "TDictdDatabase.ReadIndex",
                            FIndexPath + ": the index does not exist", FIndexPath);
  }
  std::vector<TIndexLine> Lines;
  std::string_view Rest = Text;
  std::int64_t LineNumber = 0;
  // Blank and rejected lines are still counted, so warnings carry the file's own line numbers. A
  // final line without '\n' is still read, and a trailing '\r' is dropped.
  while (!Rest.empty()) {
    const auto End = Rest.find('\n');
    std::string_view Line = Rest.substr(0, End);
    Rest = End == std::string_view::npos ? std::string_view{} : Rest.substr(End + 1);
    ++LineNumber;
    if (Line.ends_with('\r')) Line.remove_suffix(1);
    if (Line.empty()) continue;
    const auto Tab1 = Line.find('\t');
    // Tab2 is npos whenever the line has fewer than two tabs.
    const auto Tab2 = Tab1 == std::string_view::npos ? Tab1 : Line.find('\t', Tab1 + 1);
    if (Tab2 == std::string_view::npos) {
      Warn(LineNumber, "expected headword, offset and length separated by tabs");
      continue;
    }
    // A fourth field (the headword before dictfmt folded it) is allowed and ignored.
    const auto Tab3 = Line.find('\t', Tab2 + 1);
    const std::string_view Headword = Line.substr(0, Tab1);
    const std::string_view OffsetText = Line.substr(Tab1 + 1, Tab2 - Tab1 - 1);
    // Without a third tab the length runs to the end of the line.
    const std::string_view LengthText =
        Line.substr(Tab2 + 1, Tab3 == std::string_view::npos ? Tab3 : Tab3 - Tab2 - 1);
    if (Headword.empty()) {
      Warn(LineNumber, "empty headword");
      continue;
    }
    // No publication can hold such a headword; the line goes, not the whole import.
    if (const auto Bad = Headword.find_first_of(std::string_view("\0\r", 2));
        Bad != std::string_view::npos) {
      Warn(LineNumber, std::string("the headword holds a ") +
                           (Headword[Bad] == '\0' ? "NUL" : "CR") + " character");
      continue;
    }
    const auto Offset = DecodeDictdBase64(OffsetText);
    const auto Length = DecodeDictdBase64(LengthText);
    if (!Offset || !Length) {
      // Names the first field that failed to decode, checking the offset before the length.
      Warn(LineNumber, std::string(Offset ? "length" : "offset") + " \"" +
                           std::string(Offset ? LengthText : OffsetText) +
                           "\" is not a dictd base64 number");
      continue;
    }
    // Compares against the remaining size so the sum cannot overflow. With 1000 bytes of text,
    // offset 900 and length 100 pass, while length 101 is rejected.
    if (*Offset > FTextSize || *Length > FTextSize - *Offset) {
      Warn(LineNumber, "article " + std::to_string(*Offset) + "+" + std::to_string(*Length) +
                           " lies past the end of the text (" + std::to_string(FTextSize) +
                           " bytes)");
      continue;
    }
    Lines.push_back({*Offset, *Length, LineNumber, std::string(Headword)});
  }
  // Counts every line read, including skipped ones.
  FIndexLines = LineNumber;

  // Lines that name the same article become one entry; the stable sort keeps the index
  // order among its headwords.
  std::stable_sort(Lines.begin(), Lines.end(), [](const TIndexLine& A, const TIndexLine& B) {
    // Sorting by offset, then length, puts identical ranges next to each other for the grouping
    // loop below.
    return A.Offset != B.Offset ? A.Offset < B.Offset : A.Length < B.Length;
  });
  for (std::size_t I = 0; I < Lines.size();) {
    TDictdEntry Entry;
    Entry.Offset = Lines[I].Offset;
    Entry.Length = Lines[I].Length;
    Entry.Line = Lines[I].Line;
    bool Metadata = false;
    for (; I < Lines.size() && Lines[I].Offset == Entry.Offset && Lines[I].Length == Entry.Length;
         ++I) {
      // An entry counts as metadata when any of its headwords is a metadata name.
      Metadata = Metadata || IsMetadataName(Lines[I].Headword);
      Entry.Line = std::min(Entry.Line, Lines[I].Line);
      if (std::find(Entry.Headwords.begin(), Entry.Headwords.end(), Lines[I].Headword) ==
          Entry.Headwords.end()) {
        Entry.Headwords.push_back(std::move(Lines[I].Headword));
      }
    }
    // The UTF-8 flag comes from the headword alone; the entry's text is never read.
    if (Metadata) {
      if (std::any_of(Entry.Headwords.begin(), Entry.Headwords.end(), [](const std::string& H) {
            return H == "00-database-utf8" || H == "00databaseutf8";
          })) {
        FDeclaresUtf8 = true;
      }
      FMetadata.push_back(std::move(Entry));
    } else {
      FEntries.push_back(std::move(Entry));
    }
  }
}

// For Name "short", the lookup tries "00-database-short" and "00databaseshort". The first metadata
// entry holding either spelling wins.
std::optional<std::string> TDictdDatabase::Metadata(std::string_view Name) {
  std::string Dashed = "00-database-" + std::string(Name);
  std::string Plain = "00database";
  for (const char C : Name) {
    if (C != '-') Plain += C;
  }
  for (const auto& Entry : FMetadata) {
    const auto Hit = std::find_if(Entry.Headwords.begin(), Entry.Headwords.end(),
                                  [&](const std::string& H) { return H == Dashed || H == Plain; });
    if (Hit == Entry.Headwords.end()) continue;
    const std::string Text = ReadArticle(Entry);
    std::string_view Body = Trim(Text);
    // dictfmt writes the entry's own name as its first line.
    const auto LineEnd = Body.find('\n');
    // The first line is removed only when, once trimmed, it equals the matched headword exactly.
    if (Trim(Body.substr(0, LineEnd)) == *Hit) {
      Body = LineEnd == std::string_view::npos ? std::string_view{} : Trim(Body.substr(LineEnd));
    }
    return std::string(Body);
  }
  return std::nullopt;
}

std::string TDictdDatabase::ReadArticle(std::uint64_t Offset, std::uint64_t Length) {
  return FReader->Read(Offset, Length);
}

}  // namespace quillon
