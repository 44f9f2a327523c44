// dictd2stardict: converts a dictd database into a StarDict 2.4.2 dictionary (.ifo, .idx,
// .dict with plain-text articles), so that StarDict readers can be compared with ours on
// the same data. Usage: dictd2stardict INDEX OUT-FOLDER [NAME]
//
// StarDict's layout: the .idx lists "word NUL, 32-bit big-endian offset, 32-bit
// big-endian size" sorted by ASCII-case-insensitive comparison with byte order breaking
// ties; the .dict holds the articles one after another; the .ifo describes both.

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"
#include "platform/FileStream.h"
#include "publishing/DictdImporter.h"

namespace {

using namespace quillon;

// One entry is made per headword. All headwords of one article share that article's Offset and
// Size.
struct TIdxItem {
  std::string Word;
  std::uint32_t Offset;
  std::uint32_t Size;
};

// A three-way comparison that folds only A–Z; other bytes compare as unsigned values. For example,
// "Apple" against "apricot" gives -1 at 'p' versus 'r'. When one word is a prefix of the other,
// the shorter comes first, so "ab" sorts before "abc".
int AsciiCaseCompare(const std::string& A, const std::string& B) {
  const std::size_t N = std::min(A.size(), B.size());
  for (std::size_t I = 0; I < N; ++I) {
    auto X = static_cast<unsigned char>(A[I]);
    auto Y = static_cast<unsigned char>(B[I]);
    if (X >= 'A' && X <= 'Z') X = static_cast<unsigned char>(X + 32);
    if (Y >= 'A' && Y <= 'Z') Y = static_cast<unsigned char>(Y + 32);
    if (X != Y) return X < Y ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

// Words that are equal under folding fall back to std::string's byte comparison, so "Apple" sorts
// before "apple" because 'A' is 65 and 'a' is 97.
bool StarDictLess(const TIdxItem& A, const TIdxItem& B) {
  const int Folded = AsciiCaseCompare(A.Word, B.Word);
  if (Folded != 0) return Folded < 0;
  return A.Word < B.Word;
}

// Writes the most significant byte first, so 0x01020304 is appended as 01 02 03 04.
void PutBE32(std::string& Out, std::uint32_t Value) {
  Out += static_cast<char>(Value >> 24);
  Out += static_cast<char>((Value >> 16) & 0xFF);
  Out += static_cast<char>((Value >> 8) & 0xFF);
  Out += static_cast<char>(Value & 0xFF);
}

// Ifo values are single lines.
std::string OneLine(std::string Text) {
  std::replace(Text.begin(), Text.end(), '\n', ' ');
  std::replace(Text.begin(), Text.end(), '\r', ' ');
  return Text;
}

// Returns 0 on success and 1 when the articles would overflow 32-bit offsets. Database exceptions
// propagate to main. An empty Name becomes the index file's stem, so "/x/gcide.index" gives
// "gcide".
int Convert(const std::string& IndexPath, const std::filesystem::path& OutFolder,
            std::string Name) {
  std::size_t Warnings = 0;
  TDictdDatabase Database(IndexPath, [&](const TDictdWarning& Warning) {
    ++Warnings;
    std::cerr << Warning.File << ":" << Warning.Line << ": " << Warning.Message << "\n";
  });
  if (Name.empty()) Name = std::filesystem::path(IndexPath).stem().string();
  std::string Dict;
  std::vector<TIdxItem> Items;
  for (const TDictdEntry& Entry : Database.Entries()) {
    const std::string Text = DictdTextToUtf8(Database.ReadArticle(Entry));
    // The size is checked before appending, so every later Offset and Size fits in 32 bits and the
    // casts below cannot truncate.
    if (Dict.size() + Text.size() > UINT32_MAX) {
      std::cerr << "dictd2stardict: the text exceeds StarDict's 4 GB\n";
      return 1;
    }
    const auto Offset = static_cast<std::uint32_t>(Dict.size());
    Dict += Text;
    for (const std::string& Headword : Entry.Headwords) {
      std::string Word = DictdTextToUtf8(Headword);
      // Only the headword is dropped here; the article stays in the .dict, and its other headwords
      // still point to it.
      if (Word.size() >= 256) continue;  // StarDict's limit on a word
      Items.push_back({std::move(Word), Offset, static_cast<std::uint32_t>(Text.size())});
    }
  }
  // A stable sort keeps byte-identical words in article order.
  std::stable_sort(Items.begin(), Items.end(), StarDictLess);
  std::string Idx;
  for (const auto& Item : Items) {
    Idx += Item.Word;
    Idx += '\0';
    PutBE32(Idx, Item.Offset);
    PutBE32(Idx, Item.Size);
  }
  // The book name is the database's "short" entry, falling back to Name; line breaks become
  // spaces.
  const std::string Book = OneLine(DictdTextToUtf8(Database.Metadata("short").value_or(Name)));
  std::string Ifo = "StarDict's dict ifo file\nversion=2.4.2\n";
  Ifo += "wordcount=" + std::to_string(Items.size()) + "\n";
  Ifo += "idxfilesize=" + std::to_string(Idx.size()) + "\n";
  Ifo += "bookname=" + Book + "\n";
  Ifo += "description=" + OneLine(Database.Metadata("url").value_or("")) + "\n";
  Ifo += "sametypesequence=m\n";
  std::filesystem::create_directories(OutFolder);
  WriteFileAtomically(OutFolder / (Name + ".dict"), Dict);
  WriteFileAtomically(OutFolder / (Name + ".idx"), Idx);
  WriteFileAtomically(OutFolder / (Name + ".ifo"), Ifo);
  // Warnings counts every warning the database callback reported.
  std::cout << Name << ": " << Items.size() << " words, " << Database.Entries().size()
            << " articles, " << Warnings << " index lines skipped\n";
  return 0;
}

}  // namespace

// Exits with 2 on wrong arguments and 1 on any conversion failure, whether Convert returns it or
// an exception is caught below.
int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::cerr << "usage: dictd2stardict INDEX OUT-FOLDER [NAME]\n";
    return 2;
  }
  try {
    return Convert(argv[1], argv[2], argc == 4 ? argv[3] : "");
  } catch (const EQuillonException& Error) {
    std::cerr << "dictd2stardict: " << Error.Message() << " (" << Error.Code() << ")\n";
  }
  return 1;
}
