#pragma once
// Helpers of the container tests: open descriptors of this process, and a check of
// written publications by a separate process (python3 with olefile) that shares no
// code with our readers.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "support/TestSupport.h"

namespace quillon::test {

// The offset of the directory entry named Name in the compound file File: an entry
// starts with its UTF-16 name.
inline std::size_t EntryOf(const std::string& File, const std::string& Name) {
  std::string Utf16;
  for (const char Ch : Name) Utf16 += std::string{Ch, '\0'};
  const std::size_t At = File.find(Utf16 + std::string(2, '\0'));
  EXPECT_NE(At, std::string::npos) << Name;
  return At;
}

inline int CountOpenFds() {
  int Count = 0;
  for ([[maybe_unused]] const auto& Entry : std::filesystem::directory_iterator("/proc/self/fd"))
    ++Count;
  return Count;
}

// Stream name to (plain bytes, scrambled with the key on disk).
using TExpectedStreams = std::map<std::string, std::pair<std::string, bool>>;

// Runs python3 on Path ("ole": a compound file opened by olefile in strict mode;
// "folder": a folder of raw files) and compares every stream with Expected, after
// undoing the scrambling with Key where marked. Exactly the expected streams must
// be present. Returns python's output; "ok" on success.
inline std::string CheckInOtherProcess(const std::filesystem::path& Work, const std::string& Kind,
                                       const std::filesystem::path& Path, std::uint32_t Key,
                                       const TExpectedStreams& Expected) {
  const auto Dir = Work / "expected";
  std::filesystem::remove_all(Dir);
  std::filesystem::create_directories(Dir);
  std::string Index;
  int N = 0;
  for (const auto& [Name, Entry] : Expected) {
    WriteFileBytes(Dir / std::to_string(N), Entry.first);
    Index += std::to_string(N++) + "\t" + (Entry.second ? "1" : "0") + "\t" + Name + "\n";
  }
  WriteFileBytes(Dir / "index", Index);
  WriteFileBytes(Work / "check.py", R"PY(
import os, sys
kind, path, key, expected = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
kb = key.to_bytes(4, "little")
if kind == "ole":
    import olefile
    ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
    found = {"/".join(e).lower(): "/".join(e) for e in ole.listdir(streams=True, storages=False)}
    read = lambda name: ole.openstream(found[name.lower()]).read()
else:
    found = {n.lower(): n for n in os.listdir(path)}
    read = lambda name: open(os.path.join(path, found[name.lower()]), "rb").read()
lines = open(os.path.join(expected, "index"), encoding="latin-1").read().splitlines()
if sorted(found) != sorted(l.split("\t")[2].lower() for l in lines):
    print("streams differ:", sorted(found)); sys.exit(1)
for line in lines:
    number, scrambled, name = line.split("\t")
    data = bytearray(read(name))
    if scrambled == "1":
        for i in range(len(data)): data[i] ^= kb[i % 4]
    if bytes(data) != open(os.path.join(expected, number), "rb").read():
        print("bytes differ:", name); sys.exit(1)
print("ok")
)PY");
  const std::string Command = "/usr/bin/python3 '" + (Work / "check.py").string() + "' " + Kind +
                              " '" + Path.string() + "' " + std::to_string(Key) + " '" +
                              Dir.string() + "' 2>&1";
  std::string Output;
  if (FILE* Pipe = popen(Command.c_str(), "r")) {
    char Buffer[512];
    while (fgets(Buffer, sizeof Buffer, Pipe) != nullptr) Output += Buffer;
    pclose(Pipe);
  }
  while (!Output.empty() && (Output.back() == '\n' || Output.back() == '\r')) Output.pop_back();
  return Output;
}

}  // namespace quillon::test
