#pragma once
// A registry stand-in: one registry file (docs/formats/settings-file.md) read and
// written by any number of processes at once.
//
// Every change is written through at once and atomically: under an exclusive flock on
// "<file>.lock" the file is read again, the change applied, a temporary file beside it
// written and fsynced, renamed over the file, and the folder fsynced. Concurrent
// writers therefore never lose each other's changes. Reads reload the file (under a
// shared lock) whenever its identity, size or modification time changed.
//
// One object is used by one thread; separate objects (in one process or many) may
// work on the same file at the same time.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "platform/RegistryData.h"

namespace quillon {

class TRegistryStore {
 public:
  enum class TMode { ReadWrite, ReadOnly };

  // Nothing is read until the first access (or Refresh); a missing file is an empty
  // store, and the file and its folder are created by the first write.
  explicit TRegistryStore(std::filesystem::path File, TMode Mode = TMode::ReadWrite);
  TRegistryStore(const TRegistryStore&) = delete;
  TRegistryStore& operator=(const TRegistryStore&) = delete;

  // The per-user file: $XDG_CONFIG_HOME/quillon/settings.reg, or
  // $HOME/.config/quillon/settings.reg when XDG_CONFIG_HOME is unset or not absolute.
  // Raises ERegistryError when neither variable gives an absolute folder.
  static std::filesystem::path DefaultUserFile();
  // The machine-wide file: $QUILLON_SYSCONF_DIR/settings.reg, or
  // /etc/quillon/settings.reg when the variable is unset or empty.
  static std::filesystem::path DefaultMachineFile();

  const std::filesystem::path& File() const { return FFile; }
  bool ReadOnly() const { return FMode == TMode::ReadOnly; }

  // Every access below first reloads the file when it changed. They raise
  // ERegistryFormatError (file and line) when the file is malformed or is a named pipe
  // or a device (line 0; opening it never waits), ERegistryError
  // when it cannot be read or written; the store then keeps what it held before.
  void Refresh();
  bool KeyExists(std::string_view Key);
  std::optional<TRegistryValue> ReadValue(std::string_view Key, std::string_view Name);
  // Names are kept in the spelling they were first written with. A write that changes
  // nothing does not touch the file. Raise ERegistryError on a read-only store.
  void WriteString(std::string_view Key, std::string_view Name, std::string_view Value);
  void WriteDWord(std::string_view Key, std::string_view Name, std::uint32_t Value);

  // While one lives, the file is checked for a change at the first access only, not at
  // every one: a run of reads (the settings of every publication) sees one state of the
  // file for one stat. Writes read the file anew as always. Snapshots nest; not
  // thread-safe, like the store.
  class TSnapshot {
   public:
    explicit TSnapshot(TRegistryStore& Store);
    ~TSnapshot();
    TSnapshot(const TSnapshot&) = delete;
    TSnapshot& operator=(const TSnapshot&) = delete;

   private:
    TRegistryStore& FStore;
  };

  // Deals with a damaged file: under the exclusive lock the file is read again; when
  // it is still malformed it is renamed to "<file>.damaged-YYYYMMDD-HHMMSS" (with
  // "-2", "-3"... added rather than replacing an earlier one), the store becomes empty
  // and the new name is returned. When the file reads well now, it is loaded and
  // nullopt is returned. Raises ERegistryError when the file cannot be moved (the
  // store then stays unusable) and on a read-only store.
  std::optional<std::filesystem::path> SetDamagedFileAside();

 private:
  struct TFileStamp {
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    std::int64_t ModifiedNs = 0;
    std::int64_t ChangedNs = 0;
    bool operator==(const TFileStamp&) const = default;
  };

  class TLock;

  std::filesystem::path LockFile() const;
  TFileStamp StampOfPath() const;
  // Reads the file into FData (empty when it does not exist) and records its stamp.
  void Load();
  void Write(TRegistryValue Value, std::string_view Key);
  void Save(const TRegistryData& Data);

  std::filesystem::path FFile;
  TMode FMode;
  TRegistryData FData;
  TFileStamp FStamp;
  bool FLoaded = false;
  int FSnapshots = 0;           // TSnapshots alive
  bool FSnapshotFresh = false;  // checked since the first of them began
};

}  // namespace quillon
