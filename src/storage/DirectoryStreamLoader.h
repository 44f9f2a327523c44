#pragma once
// The container of a publication stored as a folder: its streams are the files of the
// folder, Path + "/" + name, found without regard to case; a name of several segments
// ("pictures/a.gif") names a file of a sub-folder, never one reached through a link to
// a folder. It holds no file open between operations. A writer locks a file exclusively while it
// has it open, readers share (FileLock.h).

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileStream.h"
#include "storage/StreamLoader.h"

namespace quillon {

class TDirectoryStreamLoader final : public TLocalStreamLoader {
 public:
  // Raises EqlFileException 22105 (severity 1) when Path is not an existing folder.
  TDirectoryStreamLoader(std::string Path, bool Writable);

  // Raises EqlFileException 22003 for a refused name, 22105 for a missing file, and
  // EFileError when the file cannot be opened or stays locked.
  TStream* OpenDirectStream(const AnsiString& Name) override;
  // Raises EqlFileException 22000 when not writable, 22003 for a refused name.
  TStream* CreateDirectStream(const AnsiString& Name) override;
  void CloseDirectStream(TStream*& Stream) override;
  bool StreamExists(const AnsiString& Name) override;
  std::unique_ptr<TqLStream> OpenStream(const AnsiString& Name) override;
  std::unique_ptr<TqLStream> CreateStream(const AnsiString& Name) override;
  bool DeleteStream(const AnsiString& Name) override;
  // The plain files of the folder (sub-folders left out).
  std::vector<TStreamInfo> GetStreamNames() override;

  // The file of the stream Name, segment by segment: the exact name when such an entry
  // exists, else the first whose name matches without case, else the exact name.
  // nullopt when a folder on the way is missing, a link or no folder; MakeFolders
  // makes the missing ones (raises EFileError when it cannot).
  std::optional<std::string> FileOf(const AnsiString& Name, bool MakeFolders = false);

 private:
  std::vector<std::unique_ptr<TFileStream>> FStreamList;
};

}  // namespace quillon
