#pragma once
// Word lists kept as password-protected ZIP archives: one entry "Index.swi" holding
// UTF-16LE text without byte-order mark, one word per line. Lines end in CR LF when
// written; a lone CR or LF also ends one when read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/Text.h"
#include "storage/WordList.h"

namespace quillon {

inline constexpr const char* WordListEntry = "Index.swi";
// The password archives are written with unless a setting says otherwise.
inline constexpr const char* DefaultWordListPassword = "kulvat";
// The largest entry read (expanded): far above any language's list.
inline constexpr std::uint64_t MaxWordListSize = std::uint64_t{512} * 1024 * 1024;

// The words of the archive at Path, decrypted with Password (an entry stored without
// encryption is read as it is). nullopt when there is no file at Path or the archive has
// no "Index.swi". Raises EqlFileException 22003 naming the file when it is not a regular
// file, empty, not a ZIP archive, damaged or truncated, when the password does not open the
// entry, or when the entry expands to more than MaxWordListSize bytes.
std::optional<std::vector<WideString>> ReadWordArchive(const std::string& Path,
                                                       const std::string& Password);

// The same words kept compactly (WordList.h), as a list that stays open is kept.
std::optional<TWordList> ReadWordList(const std::string& Path, const std::string& Password);

// Replaces the file at Path (atomically) by an archive of one entry "Index.swi" with
// Words, each followed by CR LF, compressed with Deflate at the fastest level and
// encrypted with the traditional PKWARE encryption and Password. Raises EqlFileException
// 22111 naming the file when it cannot be written.
void WriteWordArchive(const std::string& Path, const std::vector<WideString>& Words,
                      const std::string& Password);

// UTF-16LE text split into lines (CR LF, CR or LF end a line); an empty last line is not
// a word. An odd last byte is ignored.
std::vector<WideString> SplitWordLines(const std::string& Utf16Le);

}  // namespace quillon
