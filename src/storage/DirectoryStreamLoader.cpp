#include "storage/DirectoryStreamLoader.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/Exceptions.h"
#include "storage/qLStream.h"

namespace quillon {

namespace fs = std::filesystem;

TDirectoryStreamLoader::TDirectoryStreamLoader(std::string Path, bool Writable)
    : TLocalStreamLoader(std::move(Path), Writable, false) {
  std::error_code Error;
  if (!fs::is_directory(FPath, Error))
    Raise<EqlFileException>(ErrorCode::FileNotFound, "TDirectoryStreamLoader.Create",
                            FormatOne("Folder '%s' is not available", DisplayPath(FPath)),
                            DisplayPath(FPath), 1);
}

std::string TDirectoryStreamLoader::FileOf(const AnsiString& Name) {
  std::string Folder = FPath;
  if (!Folder.empty() && Folder.back() != '/') Folder += '/';
  const std::string Exact = AnsiToUtf8(Name);
  std::error_code Error;
  if (fs::exists(Folder + Exact, Error)) return Folder + Exact;
  // Publications were made where file names ignore case; find the file as they would.
  for (fs::directory_iterator It(FPath, Error), End; !Error && It != End; It.increment(Error)) {
    const std::string Candidate = It->path().filename().string();
    if (SameText(Utf8ToAnsi(Candidate), Name)) return Folder + Candidate;
  }
  return Folder + Exact;
}

TStream* TDirectoryStreamLoader::OpenDirectStream(const AnsiString& Name) {
  CheckStreamName(Name, "TDirectoryStreamLoader.OpenDirectStream");
  const std::string File = FileOf(Name);
  std::error_code Error;
  if (!fs::is_regular_file(File, Error))
    Raise<EqlFileException>(ErrorCode::FileNotFound, "TDirectoryStreamLoader.OpenDirectStream",
                            FormatOne("File not found '%s'", DisplayPath(File)), AnsiToUtf8(Name));
  auto Stream =
      FWritable ? std::make_unique<TFileStream>(File, TFileMode::ReadWrite, TFileLock::Exclusive)
                : std::make_unique<TFileStream>(File, TFileMode::Read, TFileLock::Shared);
  FStreamList.push_back(std::move(Stream));
  return FStreamList.back().get();
}

TStream* TDirectoryStreamLoader::CreateDirectStream(const AnsiString& Name) {
  if (!FWritable)
    Raise<EqlFileException>(ErrorCode::Unexpected, "TDirectoryStreamLoader.CreateDirectStream",
                            "Illegal call to CreateDirectStream (Writable is False)");
  CheckStreamName(Name, "TDirectoryStreamLoader.CreateDirectStream");
  FStreamList.push_back(
      std::make_unique<TFileStream>(FileOf(Name), TFileMode::Create, TFileLock::Exclusive));
  return FStreamList.back().get();
}

void TDirectoryStreamLoader::CloseDirectStream(TStream*& Stream) {
  const auto It = std::find_if(FStreamList.begin(), FStreamList.end(),
                               [&](const auto& Held) { return Held.get() == Stream; });
  if (It == FStreamList.end())
    Raise<EqlFileException>(ErrorCode::Unexpected, "TDirectoryStreamLoader.CloseDirectStream",
                            "var Stream not found in FStreamList");
  FStreamList.erase(It);
  Stream = nullptr;
}

bool TDirectoryStreamLoader::StreamExists(const AnsiString& Name) {
  if (!IsSafeStreamName(Name)) return false;
  std::error_code Error;
  return fs::is_regular_file(FileOf(Name), Error);
}

std::unique_ptr<TqLStream> TDirectoryStreamLoader::OpenStream(const AnsiString& Name) {
  return std::make_unique<TqLStream>(this, false, true, 0, OpenDirectStream(Name), Name);
}

std::unique_ptr<TqLStream> TDirectoryStreamLoader::CreateStream(const AnsiString& Name) {
  return std::make_unique<TqLStream>(this, false, true, 0, CreateDirectStream(Name), Name);
}

bool TDirectoryStreamLoader::DeleteStream(const AnsiString& Name) {
  if (!FWritable || !IsSafeStreamName(Name)) return false;
  const std::string File = FileOf(Name);
  std::error_code Error;
  if (!fs::is_regular_file(File, Error)) return false;
  return unlink(File.c_str()) == 0;
}

std::vector<TStreamInfo> TDirectoryStreamLoader::GetStreamNames() {
  std::vector<TStreamInfo> List;
  std::error_code Error;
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
