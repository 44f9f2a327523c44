#pragma once
// The key directory of one publication file, kept in the user's cache folder
// ("$XDG_CACHE_HOME/quillon/keys", or "$QUILLON_CACHE_DIR/keys") and named after a hash
// of the publication's canonical path, so symbolic links to one file share it. Its header
// records what it was built from (canonical path, device, inode, size and modification
// time of the file, FormatVersion, the sizes of headword.idx and headword.dat); a
// directory that does not match them, or whose counts, lengths or offsets do not fit the
// file, is ignored. A lookup reads the header once, then one window of the hash table and
// one record with pread; after LookupsBeforeLoad lookups the whole file is read once.
// Layout: docs/formats/key-directory.md.
//
// Nothing here raises: every failure (no cache folder, a full disk, a damaged or foreign
// file, a named pipe or a folder in its place) leaves lookups to the headword index's
// own reading of headword.idx.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "index/KeyDirectory.h"
#include "platform/FileDescriptor.h"

namespace quillon {

// The folder key directories live in: "$QUILLON_CACHE_DIR/keys" when that is set,
// else "$XDG_CACHE_HOME/quillon/keys" (an absolute XDG_CACHE_HOME), else
// "$HOME/.cache/quillon/keys"; empty when none of them is known.
std::filesystem::path DefaultKeyDirectoryFolder();

class TKeyDirectoryFile final : public TKeyDirectory {
 public:
  // Folder: where directories are kept (created with mode 0700 when the first one is
  // written). PublicationPath: the publication file; anything but a regular file gets no
  // directory.
  TKeyDirectoryFile(std::filesystem::path Folder, std::string PublicationPath,
                    std::int32_t FormatVersion);
  ~TKeyDirectoryFile() override;
  TKeyDirectoryFile(const TKeyDirectoryFile&) = delete;
  TKeyDirectoryFile& operator=(const TKeyDirectoryFile&) = delete;

  // Resolves the publication's path and records which file it names now (device, inode,
  // size, modification time); false when it names no regular file (the directory then
  // stays unused). The first Find or Build does it when nobody did; the maker calls it
  // right after opening the publication, since a later Find or Build uses the directory
  // only while the path still names the file recorded: one replaced under an open
  // publication must not get a directory of the streams read from the old one.
  bool Identify();
  std::optional<std::vector<std::int32_t>> Find(const WideString& Lower,
                                                const TKeyStreamSizes& Sizes) override;
  void Build(const TKeyList& Keys, const TKeyStreamSizes& Sizes) override;
  void Drop(bool RemoveFile) override;

  // The directory's file; empty until the publication has been identified (the first
  // Find or Build).
  const std::filesystem::path& FilePath() const { return FFilePath; }
  // Lookups answered by pread before the whole file is read into memory.
  static constexpr int LookupsBeforeLoad = 8;

 private:
  enum class TState : std::uint8_t { Unknown, Ready, Unusable };
  bool StillSameFile();
  bool OpenAndCheck(const TKeyStreamSizes& Sizes);
  bool Reopen();
  void CloseFile() noexcept;
  // Count bytes at Offset of the directory, or nullptr when they are not all there.
  // The bytes stay valid until the next call.
  const char* ReadAt(std::uint64_t Offset, std::size_t Count);
  std::optional<std::vector<std::int32_t>> Lookup(const WideString& Lower);
  void LoadWhole();

  std::filesystem::path FFolder;
  std::string FPublicationPath;
  std::int32_t FFormatVersion;
  TState FState = TState::Unknown;
  // What the publication is now: canonical path, device, inode, size, modification time.
  std::string FCanonical;
  dev_t FDevice = 0;
  ino_t FInode = 0;
  std::int64_t FSize = 0;
  std::int64_t FModified = 0;
  std::filesystem::path FFilePath;
  bool FIdentifiedNow = false;  // set by Identify until StillSameFile has seen it
  // The directory as checked: its header bytes, table and records.
  std::string FHeader;
  std::uint32_t FSlotCount = 0;
  std::uint64_t FSlotsAt = 0;
  std::uint64_t FRecordsAt = 0;
  std::uint64_t FRecordsSize = 0;
  std::int64_t FDataSize = 0;
  TFileDescriptor FFile;
  bool FCounted = false;  // FFile counts against the shared budget of open directories
  std::string FWhole;     // the whole file once loaded
  bool FLoaded = false;
  std::string FScratch;
  int FLookups = 0;
};

}  // namespace quillon
