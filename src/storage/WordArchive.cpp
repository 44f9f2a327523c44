/*
 * Reads and writes word-list ZIP archives whose single entry holds UTF-16LE lines. ReadWordArchive
 * and ReadWordList share ReadEntryText, which loads the whole file into memory, opens it with
 * libzip from that buffer, checks the entry's expanded size against MaxWordListSize and reads it
 * with the password. They differ only in how the text is split: into separate strings, or into a
 * compact TWordList. WriteWordArchive does the reverse: it encodes the words, builds the archive
 * in a memory buffer, reads the finished bytes back and hands them to WriteFileAtomically. Every
 * failure is raised as EqlFileException naming the file.
 */
#include "storage/WordArchive.h"

#include <zip.h>

#include <memory>

#include "platform/AtomicFile.h"
#include "platform/Exceptions.h"

namespace quillon {

namespace {

constexpr const char* ReadPlace = "ReadWordArchive";
constexpr const char* WritePlace = "WriteWordArchive";

// Raised for anything wrong with a file being read: unreadable, empty, not a ZIP archive, damaged,
// wrong password or too large.
[[noreturn]] void RaiseDamaged(const std::string& Path, const std::string& Detail) {
  Raise<EqlFileException>(ErrorCode::InvalidFormat, ReadPlace,
                          FormatOne("Invalid word list '%s'", DisplayPath(Path)) + ": " + Detail,
                          DisplayPath(Path));
}

[[noreturn]] void RaiseUnwritten(const std::string& Path, const std::string& Detail) {
  Raise<EqlFileException>(
      ErrorCode::FileIO, WritePlace,
      FormatOne("Cannot write the word list '%s'", DisplayPath(Path)) + ": " + Detail,
      DisplayPath(Path));
}

// zip_discard drops an archive without writing it, so an archive freed on an error path never
// writes a partial result.
struct TZipCloser {
  void operator()(zip_t* Archive) const { zip_discard(Archive); }
};
struct TZipFileCloser {
  void operator()(zip_file_t* File) const { zip_fclose(File); }
};
using TZip = std::unique_ptr<zip_t, TZipCloser>;
using TZipFile = std::unique_ptr<zip_file_t, TZipFileCloser>;

// Finalises Error after copying its text, so each zip_error_t passed here must have been
// initialised and must not be used again.
std::string ErrorText(zip_error_t& Error) {
  std::string Text = zip_error_strerror(&Error);
  zip_error_fini(&Error);
  return Text;
}

}  // namespace

std::vector<WideString> SplitWordLines(const std::string& Utf16Le) {
  std::vector<WideString> Lines;
  WideString Line;
  bool AfterCr = false;
  // I + 1 < size skips an odd last byte; the pairs are little-endian, low byte first.
  for (std::size_t I = 0; I + 1 < Utf16Le.size(); I += 2) {
    const auto Unit = static_cast<char16_t>(static_cast<unsigned char>(Utf16Le[I]) |
                                            (static_cast<unsigned char>(Utf16Le[I + 1]) << 8));
    // A CR followed by LF ends one line, not two. For example, "a CR LF LF b" yields "a", "" and
    // "b".
    if (Unit == u'\n' && AfterCr) {
      AfterCr = false;
      continue;
    }
    AfterCr = Unit == u'\r';
    if (Unit == u'\r' || Unit == u'\n') {
      Lines.push_back(std::move(Line));
      Line.clear();
    } else {
      Line.push_back(Unit);
    }
  }
  // Text ending in a line break adds no empty last word.
  if (!Line.empty()) Lines.push_back(std::move(Line));
  return Lines;
}

namespace {

// The expanded "Index.swi" of the archive at Path; what ReadWordArchive says it raises.
std::optional<std::string> ReadEntryText(const std::string& Path, const std::string& Password) {
  std::string Bytes;
  try {
    // The limit caps the compressed file as well; a false result means there is no file at Path,
    // which is reported as nullopt.
    if (!ReadWholeFile(Path, Bytes, static_cast<std::int64_t>(MaxWordListSize)))
      return std::nullopt;
  } catch (const EFileError& Error) {
    // Read errors, such as Path not being a regular file, are reported as a damaged archive.
    RaiseDamaged(Path, Error.what());
  }
  // libzip takes an empty file for an empty archive; here it is one cut short.
  if (Bytes.empty()) RaiseDamaged(Path, "the file is empty");
  zip_error_t Error;
  zip_error_init(&Error);
  zip_source_t* Source = zip_source_buffer_create(Bytes.data(), Bytes.size(), 0, &Error);
  if (Source == nullptr) RaiseDamaged(Path, ErrorText(Error));
  // ZIP_CHECKCONS makes libzip check the archive's consistency when it opens it.
  TZip Archive(zip_open_from_source(Source, ZIP_RDONLY | ZIP_CHECKCONS, &Error));
  if (Archive == nullptr) {
    // A source that zip_open_from_source refused still belongs to the caller, so it is freed here.
    // Bytes outlives the archive, and the buffer source does not free it.
    zip_source_free(Source);
    RaiseDamaged(Path, ErrorText(Error));
  }
  zip_error_fini(&Error);
  const zip_int64_t Index = zip_name_locate(Archive.get(), WordListEntry, 0);
  if (Index < 0) return std::nullopt;
  zip_stat_t Stat;
  zip_stat_init(&Stat);
  if (zip_stat_index(Archive.get(), static_cast<zip_uint64_t>(Index), 0, &Stat) != 0 ||
      (Stat.valid & ZIP_STAT_SIZE) == 0)
    RaiseDamaged(Path, zip_strerror(Archive.get()));
  // Checked before Text is allocated, so the size declared in the archive can never make this code
  // allocate more than MaxWordListSize.
  if (Stat.size > MaxWordListSize)
    RaiseDamaged(Path, "\"Index.swi\" expands to more than the largest word list");
  TZipFile File(zip_fopen_index_encrypted(Archive.get(), static_cast<zip_uint64_t>(Index), 0,
                                          Password.c_str()));
  if (File == nullptr) RaiseDamaged(Path, zip_strerror(Archive.get()));
  std::string Text(static_cast<std::size_t>(Stat.size), '\0');
  std::size_t Done = 0;
  // Reads until the buffer is full or the entry ends early; a short entry is caught below.
  while (Done < Text.size()) {
    const zip_int64_t Read = zip_fread(File.get(), Text.data() + Done, Text.size() - Done);
    if (Read < 0) RaiseDamaged(Path, zip_file_strerror(File.get()));
    if (Read == 0) break;
    Done += static_cast<std::size_t>(Read);
  }
  // Reading past the end lets the checksum be compared.
  char Extra = 0;
  if (Done != Text.size() || zip_fread(File.get(), &Extra, 1) != 0)
    RaiseDamaged(
        Path, Done != Text.size() ? "\"Index.swi\" is truncated" : zip_file_strerror(File.get()));
  return Text;
}

}  // namespace

std::optional<std::vector<WideString>> ReadWordArchive(const std::string& Path,
                                                       const std::string& Password) {
  const std::optional<std::string> Text = ReadEntryText(Path, Password);
  if (!Text) return std::nullopt;
  return SplitWordLines(*Text);
}

std::optional<TWordList> ReadWordList(const std::string& Path, const std::string& Password) {
  const std::optional<std::string> Text = ReadEntryText(Path, Password);
  if (!Text) return std::nullopt;
  return TWordList::FromUtf16Lines(*Text);
}

// Writes each word followed by CR LF, as UTF-16LE, without a byte-order mark.
void WriteWordArchive(const std::string& Path, const std::vector<WideString>& Words,
                      const std::string& Password) {
  std::string Text;
  std::size_t Size = 0;
  // Two bytes per unit, including CR and LF. For example, "ab" needs (2 + 2) * 2 = 8 bytes.
  for (const WideString& Word : Words) Size += (Word.size() + 2) * 2;
  Text.reserve(Size);
  const auto Put = [&Text](char16_t Unit) {
    Text.push_back(static_cast<char>(Unit & 0xFF));
    Text.push_back(static_cast<char>(Unit >> 8));
  };
  for (const WideString& Word : Words) {
    for (const char16_t Unit : Word) Put(Unit);
    Put(u'\r');
    Put(u'\n');
  }
  zip_error_t Error;
  zip_error_init(&Error);
  // A growable empty buffer that receives the archive's bytes when it is closed.
  zip_source_t* Target = zip_source_buffer_create(nullptr, 0, 0, &Error);
  if (Target == nullptr) RaiseUnwritten(Path, ErrorText(Error));
  // The archive is built in memory and then written in one atomic replace.
  std::unique_ptr<zip_source_t, decltype(&zip_source_free)> Keep(Target, zip_source_free);
  TZip Archive(zip_open_from_source(Target, ZIP_TRUNCATE, &Error));
  if (Archive == nullptr) RaiseUnwritten(Path, ErrorText(Error));
  // The archive took our reference; keep one to read the bytes after it is closed.
  zip_source_keep(Target);
  zip_error_fini(&Error);
  // The entry reads Text in place, without copying or freeing it, so Text must live until
  // zip_close compresses it.
  zip_source_t* Entry = zip_source_buffer(Archive.get(), Text.data(), Text.size(), 0);
  if (Entry == nullptr) RaiseUnwritten(Path, zip_strerror(Archive.get()));
  const zip_int64_t Index = zip_file_add(Archive.get(), WordListEntry, Entry, ZIP_FL_ENC_UTF_8);
  // When zip_file_add fails, the entry source still belongs to the caller.
  if (Index < 0) {
    zip_source_free(Entry);
    RaiseUnwritten(Path, zip_strerror(Archive.get()));
  }
  const auto At = static_cast<zip_uint64_t>(Index);
  constexpr zip_uint32_t ArchiveAttribute = 0x20;
  // Level 1 is the fastest Deflate level; the attribute is recorded with DOS as the host system.
  if (zip_set_file_compression(Archive.get(), At, ZIP_CM_DEFLATE, 1) != 0 ||
      zip_file_set_external_attributes(Archive.get(), At, 0, ZIP_OPSYS_DOS, ArchiveAttribute) !=
          0 ||
      zip_file_set_encryption(Archive.get(), At, ZIP_EM_TRAD_PKWARE, Password.c_str()) != 0)
    RaiseUnwritten(Path, zip_strerror(Archive.get()));
  // A successful zip_close frees the archive, so the pointer is released. After a failure it is
  // still held and TZip discards it.
  if (zip_close(Archive.get()) != 0) RaiseUnwritten(Path, zip_strerror(Archive.get()));
  (void)Archive.release();
  std::string Bytes;
  zip_stat_t Stat;
  zip_stat_init(&Stat);
  // The stat gives the size of the bytes zip_close wrote into Target.
  if (zip_source_stat(Target, &Stat) != 0 || zip_source_open(Target) != 0)
    RaiseUnwritten(Path, "the archive could not be read back from memory");
  Bytes.resize(static_cast<std::size_t>(Stat.size));
  const zip_int64_t Read = zip_source_read(Target, Bytes.data(), Bytes.size());
  zip_source_close(Target);
  if (Read != static_cast<zip_int64_t>(Bytes.size()))
    RaiseUnwritten(Path, "the archive could not be read back from memory");
  WriteFileAtomically(Path, Bytes);
}

}  // namespace quillon
