#include "platform/RegistryStore.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FileDescriptor.h"
#include "platform/FileStream.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "platform/Text.h"

namespace quillon {
namespace {

// A failed system call on the registry file or its lock, as the store's own error.
[[noreturn]] void RaiseSystem(std::string_view What, const std::filesystem::path& Path, int Error,
                              std::int32_t Code = ErrorCode::SettingsRead) {
  Raise<ERegistryError>(Code, "TRegistryStore", SystemFailure(What, Path, Error));
}

[[noreturn]] void RaiseStore(std::int32_t Code, std::string Message) {
  Raise<ERegistryError>(Code, "TRegistryStore", std::move(Message));
}

std::int64_t Nanoseconds(const timespec& Time) {
  return static_cast<std::int64_t>(Time.tv_sec) * 1000000000 + Time.tv_nsec;
}

// Creates Folder and its missing parents, private to the user as the XDG folders are.
void CreateFolders(const std::filesystem::path& Folder) {
  if (Folder.empty()) return;
  struct stat Info {};
  if (::stat(Folder.c_str(), &Info) == 0) return;
  CreateFolders(Folder.parent_path());
  if (::mkdir(Folder.c_str(), 0700) != 0 && errno != EEXIST)
    RaiseSystem("cannot create the folder", Folder, errno, ErrorCode::SettingsWrite);
}

// Renames From to To unless To exists. Returns false when To exists.
bool RenameNoReplace(const std::filesystem::path& From, const std::filesystem::path& To) {
  if (::renameat2(AT_FDCWD, From.c_str(), AT_FDCWD, To.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS)
    RaiseSystem("cannot rename", From, errno, ErrorCode::SettingsWrite);
  // The file system cannot rename without replacing; a hard link never replaces.
  if (::link(From.c_str(), To.c_str()) != 0) {
    if (errno == EEXIST) return false;
    RaiseSystem("cannot rename", From, errno, ErrorCode::SettingsWrite);
  }
  if (::unlink(From.c_str()) != 0)
    RaiseSystem("cannot remove", From, errno, ErrorCode::SettingsWrite);
  return true;
}

}  // namespace

// An flock on the lock file beside the registry file, released when destroyed.
class TRegistryStore::TLock {
 public:
  enum TKind { Shared, Exclusive };

  TLock(const std::filesystem::path& Path, TKind Kind) {
    if (Kind == Exclusive) {
      CreateFolders(FolderOf(Path));
      FFd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (FFd < 0) RaiseSystem("cannot open the lock file", Path, errno);
    } else {
      // Readers need no lock file of their own: until a writer creates it there is
      // nothing to wait for, and every write replaces the file by a rename.
      // Non-blocking: a named pipe in the lock file's place must not hold the reader.
      FFd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
      if (FFd < 0) return;
    }
    while (::flock(FFd, Kind == Exclusive ? LOCK_EX : LOCK_SH) != 0) {
      if (errno == EINTR) continue;
      const int Error = errno;
      ::close(FFd);
      RaiseSystem("cannot lock", Path, Error);
    }
  }
  ~TLock() {
    if (FFd >= 0) ::close(FFd);  // closing releases the lock
  }
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;

 private:
  int FFd = -1;
};

TRegistryStore::TRegistryStore(std::filesystem::path File, TMode Mode)
    : FFile(std::move(File)), FMode(Mode) {}

std::filesystem::path TRegistryStore::DefaultUserFile() {
  // Relative values are invalid by the XDG rules and are ignored.
  const char* Config = std::getenv("XDG_CONFIG_HOME");
  if (Config != nullptr && Config[0] == '/')
    return std::filesystem::path(Config) / "quillon" / "settings.reg";
  std::filesystem::path Home;
  if (const char* Env = std::getenv("HOME"); Env != nullptr && Env[0] == '/') {
    Home = Env;
  } else {
    std::vector<char> Buffer(16384);
    passwd Entry{};
    passwd* Found = nullptr;
    if (::getpwuid_r(::getuid(), &Entry, Buffer.data(), Buffer.size(), &Found) == 0 &&
        Found != nullptr && Found->pw_dir != nullptr && Found->pw_dir[0] == '/')
      Home = Found->pw_dir;
  }
  if (Home.empty())
    RaiseStore(ErrorCode::SettingsRead, "no home folder for the settings file (HOME is not set)");
  return Home / ".config" / "quillon" / "settings.reg";
}

std::filesystem::path TRegistryStore::DefaultMachineFile() {
  const char* Folder = std::getenv("QUILLON_SYSCONF_DIR");
  if (Folder != nullptr && Folder[0] != '\0') return std::filesystem::path(Folder) / "settings.reg";
  return "/etc/quillon/settings.reg";
}

std::filesystem::path TRegistryStore::LockFile() const {
  std::filesystem::path Lock = FFile;
  Lock += ".lock";
  return Lock;
}

TRegistryStore::TFileStamp TRegistryStore::StampOfPath() const {
  struct stat Info {};
  if (::stat(FFile.c_str(), &Info) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return {};
    RaiseSystem("cannot read", FFile, errno);
  }
  return {true,
          Info.st_dev,
          Info.st_ino,
          Info.st_size,
          Nanoseconds(Info.st_mtim),
          Nanoseconds(Info.st_ctim)};
}

void TRegistryStore::Load() {
  std::string Bytes;
  struct stat Info {};
  try {
    // A settings file is a few kilobytes; anything near the cap is not one.
    if (!ReadWholeFile(FFile, Bytes, MaxTextSize, &Info)) {
      FData = TRegistryData();
      FStamp = TFileStamp();
      FLoaded = true;
      return;
    }
  } catch (const ENotRegularFile& Error) {
    if (Error.Kind() == FileTypeName(S_IFDIR))
      RaiseStore(ErrorCode::SettingsRead, DisplayPath(FFile.string()) + " is a folder, not a file");
    // A named pipe or a device counts as a damaged file: it is set aside and the
    // defaults are used.
    throw ERegistryFormatError(FFile.string(), 0,
                               "the file is " + Error.Kind() + ", not a regular file",
                               "TRegistryStore.Load");
  } catch (const EFileError& Error) {
    if (Error.ErrorNumber() == EFBIG)
      throw ERegistryFormatError(FFile.string(), 0, "the file is larger than 16 MiB",
                                 "TRegistryStore.Load");
    RaiseStore(ErrorCode::SettingsRead, Error.what());
  }
  TRegistryData Data = ParseRegistryText(Bytes, FFile.string());
  FData = std::move(Data);
  // The stamp of the file that was read, taken through its descriptor.
  FStamp = {true,
            Info.st_dev,
            Info.st_ino,
            Info.st_size,
            Nanoseconds(Info.st_mtim),
            Nanoseconds(Info.st_ctim)};
  FLoaded = true;
}

TRegistryStore::TSnapshot::TSnapshot(TRegistryStore& Store) : FStore(Store) {
  if (FStore.FSnapshots++ == 0) FStore.FSnapshotFresh = false;
}

TRegistryStore::TSnapshot::~TSnapshot() { --FStore.FSnapshots; }

void TRegistryStore::Refresh() {
  if (FSnapshots > 0 && FSnapshotFresh && FLoaded) return;
  if (!FLoaded || StampOfPath() != FStamp) {
    if (FMode == TMode::ReadOnly) {
      Load();
    } else {
      TLock Lock(LockFile(), TLock::Shared);
      Load();
    }
  }
  FSnapshotFresh = FSnapshots > 0;
}

bool TRegistryStore::KeyExists(std::string_view Key) {
  Refresh();
  return FData.KeyExists(Key);
}

std::optional<TRegistryValue> TRegistryStore::ReadValue(std::string_view Key,
                                                        std::string_view Name) {
  Refresh();
  const TRegistryValue* Value = FData.FindValue(Key, Name);
  if (Value == nullptr) return std::nullopt;
  return *Value;
}

void TRegistryStore::WriteString(std::string_view Key, std::string_view Name,
                                 std::string_view Value) {
  Write(TRegistryValue::MakeString(std::string(Name), std::string(Value)), Key);
}

void TRegistryStore::WriteDWord(std::string_view Key, std::string_view Name, std::uint32_t Value) {
  Write(TRegistryValue::MakeDWord(std::string(Name), Value), Key);
}

void TRegistryStore::Write(TRegistryValue Value, std::string_view Key) {
  if (FMode == TMode::ReadOnly)
    RaiseStore(ErrorCode::SettingsWrite, DisplayPath(FFile.string()) + " is read-only");
  TLock Lock(LockFile(), TLock::Exclusive);
  // Read again whatever the stamp says: inode numbers are reused at once and file
  // times are coarse, so another writer's change can leave the stamp as it was.
  Load();
  TRegistryData Next = FData;
  if (!Next.SetValue(Key, std::move(Value))) return;
  Save(Next);
  FData = std::move(Next);
  FStamp = StampOfPath();
}

void TRegistryStore::Save(const TRegistryData& Data) {
  try {
    // The settings are the user's own: a new file is readable by nobody else.
    WriteFileAtomically(FFile, FormatRegistryText(Data), 0600);
  } catch (const EFileError& Error) {
    RaiseStore(ErrorCode::SettingsWrite, Error.what());
  }
}

std::optional<std::filesystem::path> TRegistryStore::SetDamagedFileAside() {
  if (FMode == TMode::ReadOnly)
    RaiseStore(ErrorCode::SettingsWrite, DisplayPath(FFile.string()) + " is read-only");
  TLock Lock(LockFile(), TLock::Exclusive);
  try {
    Load();
    return std::nullopt;  // another process has dealt with it already
  } catch (const ERegistryFormatError&) {
  }
  const std::time_t Now = std::time(nullptr);
  std::tm Local{};
  ::localtime_r(&Now, &Local);
  char Stamp[32];
  std::strftime(Stamp, sizeof Stamp, "%Y%m%d-%H%M%S", &Local);
  const std::string Base = FFile.string() + ".damaged-" + Stamp;
  for (int Attempt = 1; Attempt <= 1000; ++Attempt) {
    const std::filesystem::path Aside = Attempt == 1 ? Base : Base + "-" + std::to_string(Attempt);
    if (!RenameNoReplace(FFile, Aside)) continue;
    try {
      SyncFolder(FolderOf(FFile));
    } catch (const EFileError& Error) {
      RaiseStore(ErrorCode::SettingsWrite, Error.what());
    }
    FData = TRegistryData();
    FStamp = StampOfPath();
    FLoaded = true;
    return Aside;
  }
  RaiseStore(ErrorCode::SettingsWrite, "cannot find a free name to set the damaged file " +
                                           DisplayPath(FFile.string()) + " aside");
}

}  // namespace quillon
