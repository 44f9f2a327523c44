#pragma once
// The sound bank: a folder of recorded pronunciations (".wav", ".mp3") with the index
// file "Soundbank.ini" in the resource folder. GENERAL/RootFolder names the sound folder
// relative to the resource folder; FILES lists Headword=RelativePath lines. An index
// without FILES is built by walking the sound folder and written back when the index
// file can be written (a bank installed read-only is indexed in memory only).

#include <filesystem>
#include <string>
#include <string_view>

#include "index/HashTables.h"

namespace quillon {

// Plays a sound file; implemented by the windows (the media player) and by tests.
class TSoundFilePlayer {
 public:
  virtual ~TSoundFilePlayer() = default;
  virtual void PlayFile(const std::filesystem::path& Path) = 0;
};

class TSoundBank {
 public:
  // Stores both (Player not owned, may be nullptr) and loads the index; returns Loaded().
  // Raises EFileError (platform/Exceptions.h) when the index exists but cannot be read.
  bool Open(const std::filesystem::path& Folder, TSoundFilePlayer* Player);
  bool Loaded() const { return FLoaded; }
  const std::filesystem::path& SoundFolder() const { return FSoundFolder; }
  // Whether the UTF-8 Headword, written exactly as in FILES, has a recording.
  bool HasSound(std::string_view Headword) const;
  // The recording's file, empty when there is none or its path leaves the sound folder.
  std::filesystem::path SoundFile(std::string_view Headword) const;
  // Plays Headword's recording; false without a player, recording or file. Raises what
  // the player raises.
  bool Play(std::string_view Headword);

 private:
  bool Load();
  std::string BuildFilesSection() const;

  TSoundFilePlayer* FPlayer = nullptr;
  bool FLoaded = false;
  std::filesystem::path FFolder;
  std::filesystem::path FSoundFolder;
  // Headword (UTF-8 bytes) to the path relative to the sound folder.
  TqlStringHash FSounds;
};

}  // namespace quillon
