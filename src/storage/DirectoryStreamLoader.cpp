/*
 * Maps stream names onto the files of a publication folder. FileOf resolves each '/'-separated
 * segment through EntryOf, which prefers an exact entry and otherwise takes a case-insensitive
 * match, and it refuses any folder on the way that is a link or not a folder. The open and create
 * calls check the name, resolve it and keep the opened TFileStream in FStreamList, handing out a
 * raw pointer until CloseDirectStream. Existence, deletion and listing answer false or skip
 * entries on filesystem errors instead of raising.
 */
#include "storage/DirectoryStreamLoader.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/Exceptions.h"
#include "storage/qLStream.h"

namespace quillon {

namespace fs = std::filesystem;

namespace {

// The regular-file check above is only a first answer: the file can be replaced by a
// named pipe before it is opened, and TFileStream checks what it opened.
std::unique_ptr<TFileStream> OpenFile(const std::string& File, TFileMode Mode, TFileLock Lock,
                                      std::string_view Place, const AnsiString& Name) {
  try {
    return std::make_unique<TFileStream>(File, Mode, Lock);
  } catch (const ENotRegularFile& Error) {
    // A named pipe or other non-regular file found at open time is reported as a format error that
    // names the stream.
    Raise<EqlFileException>(ErrorCode::InvalidFormat, Place, Error.Message(), AnsiToUtf8(Name));
  }
}

}  // namespace

TDirectoryStreamLoader::TDirectoryStreamLoader(std::string Path, bool Writable)
    : TLocalStreamLoader(std::move(Path), Writable, false) {
  std::error_code Error;
  if (!fs::is_directory(FPath, Error))
    Raise<EqlFileException>(ErrorCode::FileNotFound, "TDirectoryStreamLoader.Create",
                            FormatOne("Folder '%s' is not available", DisplayPath(FPath)),
                            DisplayPath(FPath), 1);
}

namespace {

// The entry of Folder (ending in "/") that Name stands for: the exact name when such
// an entry exists, else the first whose name matches without case, else the exact name.
// A folder is looked for among folders only, and a link to one is no folder.
std::string EntryOf(const std::string& Folder, const AnsiString& Name, bool IsFolder) {
  std::string Exact = AnsiToUtf8(Name);
  std::error_code Error;
  // For a file, any existing entry fits. symlink_status reports a link as a link and never as a
  // directory, so a link never fits as a folder.
  const auto Fits = [IsFolder](const fs::file_status Status) {
    return !IsFolder || Status.type() == fs::file_type::directory;
  };
  if (const fs::file_status Status = fs::symlink_status(Folder + Exact, Error);
      fs::exists(Status) && Fits(Status))
    return Exact;
  // Publications were made where file names ignore case; find the file as they would.
  for (fs::directory_iterator It(Folder, Error), End; !Error && It != End; It.increment(Error)) {
    std::string Candidate = It->path().filename().string();
    std::error_code EntryError;
    if (SameText(Utf8ToAnsi(Candidate), Name) && Fits(It->symlink_status(EntryError)))
      return Candidate;
  }
  return Exact;
}

}  // namespace

std::optional<std::string> TDirectoryStreamLoader::FileOf(const AnsiString& Name,
                                                          bool MakeFolders) {
  std::string Folder = FPath;
  // The trailing slash lets segments be appended directly: "/pub" becomes "/pub/".
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  std::size_t From = 0;
  // Each pass takes one folder segment; after the loop, From marks the last segment, which is the
  // file. For "pictures/a.gif", "pictures" may resolve to "Pictures", and "a.gif" is then looked
  // up inside it.
  for (std::size_t Slash; (Slash = Name.find('/', From)) != AnsiString::npos; From = Slash + 1) {
    Folder += EntryOf(Folder, Name.substr(From, Slash - From), true);
    std::error_code Error;
    const fs::file_status Status = fs::symlink_status(Folder, Error);
    // A link on the way could lead anywhere: only the publication's own folders count.
    if (Status.type() == fs::file_type::not_found && MakeFolders) {
      // create_directory returns false without an error when the folder already exists, for
      // example when another process made it meanwhile, and the walk goes on.
      if (!fs::create_directory(Folder, Error) && Error)
        throw EFileError(Error.value(), Folder, "Cannot create", "TDirectoryStreamLoader");
    } else if (Status.type() != fs::file_type::directory) {
      // Reached for a link, for a plain file, and for a missing folder when MakeFolders is false.
      return std::nullopt;
    }
    Folder += '/';
  }
  return Folder + EntryOf(Folder, Name.substr(From), false);
}

TStream* TDirectoryStreamLoader::OpenDirectStream(const AnsiString& Name) {
  CheckStreamName(Name, "TDirectoryStreamLoader.OpenDirectStream");
  const std::optional<std::string> File = FileOf(Name);
  std::error_code Error;
  // A missing file and a name under a refused folder both raise not found. The message shows the
  // resolved path when there is one.
  if (!File || !fs::is_regular_file(*File, Error))
    Raise<EqlFileException>(ErrorCode::FileNotFound, "TDirectoryStreamLoader.OpenDirectStream",
                            FormatOne("File not found '%s'",
                                      DisplayPath(File ? *File : FPath + "/" + AnsiToUtf8(Name))),
                            AnsiToUtf8(Name));
  // A writer gets read-write access under an exclusive lock, and a reader gets read-only access
  // under a shared one. FStreamList owns the stream; the returned pointer stays valid until
  // CloseDirectStream.
  FStreamList.push_back(OpenFile(*File, FWritable ? TFileMode::ReadWrite : TFileMode::Read,
                                 FWritable ? TFileLock::Exclusive : TFileLock::Shared,
                                 "TDirectoryStreamLoader.OpenDirectStream", Name));
  return FStreamList.back().get();
}

TStream* TDirectoryStreamLoader::CreateDirectStream(const AnsiString& Name) {
  if (!FWritable)
    Raise<EqlFileException>(ErrorCode::Unexpected, "TDirectoryStreamLoader.CreateDirectStream",
                            "Illegal call to CreateDirectStream (Writable is False)");
  CheckStreamName(Name, "TDirectoryStreamLoader.CreateDirectStream");
  // Any missing folders of the name are made here, before the file is created.
  const std::optional<std::string> File = FileOf(Name, true);
  if (!File)
    Raise<EqlFileException>(
        ErrorCode::InvalidFormat, "TDirectoryStreamLoader.CreateDirectStream",
        FormatOne("A folder of stream '%s' is a link or no folder", AnsiToUtf8(Name)),
        AnsiToUtf8(Name));
  FStreamList.push_back(OpenFile(*File, TFileMode::Create, TFileLock::Exclusive,
                                 "TDirectoryStreamLoader.CreateDirectStream", Name));
  return FStreamList.back().get();
}

void TDirectoryStreamLoader::CloseDirectStream(TStream*& Stream) {
  // The stream is found by identity, so a pointer this loader did not hand out raises rather than
  // being ignored.
  const auto It = std::find_if(FStreamList.begin(), FStreamList.end(),
                               [&](const auto& Held) { return Held.get() == Stream; });
  if (It == FStreamList.end())
    Raise<EqlFileException>(ErrorCode::Unexpected, "TDirectoryStreamLoader.CloseDirectStream",
                            "var Stream not found in FStreamList");
  // Erasing destroys the TFileStream, and the caller's pointer is cleared so it cannot be used
  // again.
  FStreamList.erase(It);
  Stream = nullptr;
}

bool TDirectoryStreamLoader::StreamExists(const AnsiString& Name) {
  // A refused name counts as absent here, where the open calls raise for it instead.
  if (!IsSafeStreamName(Name)) return false;
  const std::optional<std::string> File = FileOf(Name);
  std::error_code Error;
  return File && fs::is_regular_file(*File, Error);
}

std::unique_ptr<TqLStream> TDirectoryStreamLoader::OpenStream(const AnsiString& Name) {
  return std::make_unique<TqLStream>(this, false, true, 0, OpenDirectStream(Name), Name);
}

std::unique_ptr<TqLStream> TDirectoryStreamLoader::CreateStream(const AnsiString& Name) {
  return std::make_unique<TqLStream>(this, false, true, 0, CreateDirectStream(Name), Name);
}

bool TDirectoryStreamLoader::DeleteStream(const AnsiString& Name) {
  // Deletion answers false on a read-only loader, for a refused name, and when no plain file
  // stands behind the name.
  if (!FWritable || !IsSafeStreamName(Name)) return false;
  const std::optional<std::string> File = FileOf(Name);
  std::error_code Error;
  if (!File || !fs::is_regular_file(*File, Error)) return false;
  return unlink(File->c_str()) == 0;
}

std::vector<TStreamInfo> TDirectoryStreamLoader::GetStreamNames() {
  std::vector<TStreamInfo> List;
  std::error_code Error;
  // Only the top level is listed, so streams in sub-folders never appear. A listing error ends the
  // list with what was already gathered, and an entry whose size cannot be read is left out.
  for (fs::directory_iterator It(FPath, Error), End; !Error && It != End; It.increment(Error)) {
    std::error_code EntryError;
    if (!It->is_regular_file(EntryError)) continue;
    const auto Size = It->file_size(EntryError);
    if (EntryError) continue;
    List.push_back({Utf8ToAnsi(It->path().filename().string()), static_cast<std::int64_t>(Size)});
  }
  return List;
}

}  // namespace quillon
