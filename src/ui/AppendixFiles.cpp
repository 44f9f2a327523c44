#include "ui/AppendixFiles.h"

#include <algorithm>
#include <system_error>

#include "platform/Text.h"

namespace quillon {

namespace {

// The byte offset after the first Count characters of the UTF-8 Text (its size when
// it has fewer): a title never starts inside a character.
std::size_t AfterCharacters(const std::string& Text, std::size_t Count) {
  std::size_t Offset = 0;
  for (std::size_t Seen = 0; Offset < Text.size() && Seen < Count; ++Seen) {
    ++Offset;
    while (Offset < Text.size() && (static_cast<unsigned char>(Text[Offset]) & 0xC0) == 0x80)
      ++Offset;
  }
  return Offset;
}

}  // namespace

std::vector<TAppendixFile> AppendixFilesAmong(const std::vector<std::filesystem::path>& Files,
                                              std::int32_t ProductNumber) {
  std::vector<TAppendixFile> Found;
  if (ProductNumber <= 0) return Found;
  const std::string Number = std::to_string(ProductNumber);
  for (const std::filesystem::path& File : Files) {
    const std::string Extension = AsciiLower(File.extension().string());
    if (Extension != ".pdf" && Extension != ".chm") continue;
    const std::string Name = File.filename().string();
    if (Name.find(Number) == std::string::npos) continue;
    const std::string Stem = File.stem().string();
    // The number and the separator after it lead the name; what follows is the title.
    const std::size_t Title = AfterCharacters(Stem, Number.size() + 1);
    std::string Caption = Title < Stem.size() ? Stem.substr(Title) : Stem;
    Found.push_back({std::move(Caption), File});
  }
  std::sort(Found.begin(), Found.end(), [](const TAppendixFile& A, const TAppendixFile& B) {
    return A.Path.filename() < B.Path.filename();
  });
  return Found;
}

std::vector<TAppendixFile> ListAppendixFiles(const std::filesystem::path& Folder,
                                             std::int32_t ProductNumber) {
  if (ProductNumber <= 0) return {};
  std::vector<std::filesystem::path> Files;
  std::error_code Error;
  for (std::filesystem::directory_iterator It(Folder, Error), End; !Error && It != End;
       It.increment(Error)) {
    std::error_code TypeError;
    if (It->is_regular_file(TypeError)) Files.push_back(It->path());
  }
  return AppendixFilesAmong(Files, ProductNumber);
}

}  // namespace quillon
