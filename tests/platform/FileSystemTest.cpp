/*
 * Checks UnsafeFolderReason against a table of folder layouts, each built by its Make function
 * below a fresh temporary folder. Make returns the path to ask about, which may be a folder, a
 * link, a file or a folder not made yet. The expected reason writes that temporary folder as "@",
 * and the loop swaps in the real path before comparing. An empty reason means the call must return
 * nothing. A non-empty one must start the returned text, so any owner name added after it is
 * ignored. Cases that hand a folder to another user need root and are skipped for any other user.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

// Which folders are the user's own to keep settings and caches in. Each case builds its
// folders below a fresh temporary folder and asks about one of them.
TEST(FileSystemTest, UnsafeFolderReasonRefusesFoldersOthersCanChange) {
  // One layout to build and the answer expected for the path it returns.
  struct TCase {
    const char* Name;
    std::function<fs::path(const fs::path&)> Make;  // returns the folder asked about
    // What the reason says, the temporary folder written as "@"; empty: no reason.
    std::string Reason;
    // Set for cases that call chown to give a folder away, which only root may do; the loop skips
    // them otherwise.
    bool NeedsRoot = false;
  };
  // Creates Path and any missing parents, then sets its mode. fs::permissions replaces the mode by
  // default, so the umask does not change the bits the case asks for.
  const auto Folder = [](const fs::path& Path, fs::perms Mode) {
    fs::create_directories(Path);
    fs::permissions(Path, Mode);
    return Path;
  };
  // A private folder handed to User and Group. A failed chown is recorded by EXPECT_EQ, and the
  // case still runs on.
  const auto Owned = [&](const fs::path& Path, uid_t User, gid_t Group) {
    Folder(Path, fs::perms::owner_all);
    EXPECT_EQ(chown(Path.c_str(), User, Group), 0);
    return Path;
  };
  using enum fs::perms;
  // Cases with an empty reason come first. For example, "mine" below a sticky folder anyone may
  // write passes, while the same folder below a non-sticky open folder names the open one as "a
  // folder above".
  const std::vector<TCase> Cases = {
      {"the user's private folder",
       [&](const fs::path& T) { return Folder(T / "mine", owner_all); }, ""},
      {"the user's folder others may read",
       [&](const fs::path& T) { return Folder(T / "mine", owner_all | group_read | others_read); },
       ""},
      {"a folder not made yet below the user's own",
       [&](const fs::path& T) { return Folder(T / "mine", owner_all) / "a" / "b"; }, ""},
      {"the user's folder below a sticky folder anyone may write",
       [&](const fs::path& T) {
         // Every permission plus the sticky bit, as on a shared temporary folder.
         Folder(T / "tmp", all | sticky_bit);
         return Folder(T / "tmp" / "mine", owner_all);
       },
       ""},
      {"a link to the user's folder",
       [&](const fs::path& T) {
         Folder(T / "mine", owner_all);
         // Asking through a link must judge the folder it leads to, so a failing reason names both
         // paths.
         fs::create_directory_symlink(T / "mine", T / "link");
         return T / "link";
       },
       ""},
      {"the user's folder anyone may write",
       [&](const fs::path& T) { return Folder(T / "open", all); },
       "'@/open' can be written by other users"},
      {"a link to a folder anyone may write",
       [&](const fs::path& T) {
         Folder(T / "open", all);
         fs::create_directory_symlink(T / "open", T / "link");
         return T / "link";
       },
       "'@/open' (where '@/link' leads) can be written by other users"},
      {"a folder not made yet in a sticky folder anyone may write",
       [&](const fs::path& T) { return Folder(T / "tmp", all | sticky_bit) / "quillon"; },
       "'@/tmp' (where '@/tmp/quillon' would be made) can be written by other users"},
      {"the user's folder below a folder anyone may write",
       [&](const fs::path& T) {
         Folder(T / "open", all);
         return Folder(T / "open" / "mine", owner_all);
       },
       "'@/open', a folder above '@/open/mine', can be written by other users"},
      // Reading a file as a folder fails on its own; only who may replace it matters.
      {"a file where the folder should be, in the user's folder",
       [&](const fs::path& T) {
         // An empty file. Asking for a path below it must look only at who may replace the file's
         // folder.
         test::WriteFileBytes(T / "file", "");
         return T / "file" / "quillon";
       },
       ""},
      {"a file where the folder should be, in a folder anyone may write",
       [&](const fs::path& T) {
         Folder(T / "open", all);
         test::WriteFileBytes(T / "open" / "file", "");
         return T / "open" / "file";
       },
       "'@/open' (where '@/open/file' would be made) can be written by other users"},
      {"a folder of another user",
       [&](const fs::path& T) { return Owned(T / "theirs", 65534, 65534); },
       "'@/theirs' belongs to user 65534", true},
      {"a link to a folder of another user",
       [&](const fs::path& T) {
         Owned(T / "theirs", 65534, 65534);
         fs::create_directory_symlink(T / "theirs", T / "link");
         return T / "link";
       },
       "'@/theirs' (where '@/link' leads) belongs to user 65534", true},
      {"a folder not made yet in a folder of another user",
       [&](const fs::path& T) { return Owned(T / "theirs", 65534, 65534) / "quillon"; },
       "'@/theirs' (where '@/theirs/quillon' would be made) belongs to user 65534", true},
      {"the user's folder in a folder of another user",
       [&](const fs::path& T) {
         Folder(T / "theirs" / "mine", owner_all);
         // Only the parent is given away, so "mine" stays the test user's own and the reason names
         // the folder above.
         EXPECT_EQ(chown((T / "theirs").c_str(), 65534, 65534), 0);
         return T / "theirs" / "mine";
       },
       "'@/theirs', a folder above '@/theirs/mine', belongs to user 65534", true},
      {"the user's folder a shared group may write",
       [&](const fs::path& T) {
         // Owned by user 0, with group 65534 given write access, so other users in that group may
         // change the folder.
         Owned(T / "shared", 0, 65534);
         fs::permissions(T / "shared", owner_all | group_all);
         return T / "shared";
       },
       "'@/shared' can be written by other users", true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // Root-only cases are skipped, not failed, when the test does not run as root.
    if (C.NeedsRoot && geteuid() != 0) continue;
    // Each case gets its own temporary folder, so layouts never see each other's files.
    test::TTempDir Temp;
    const fs::path Asked = C.Make(Temp.Path());
    std::string Expected = C.Reason;
    // Replaces each "@" with the temporary path. For example, with the temporary folder /tmp/t,
    // "'@/open' can be written" becomes "'/tmp/t/open' can be written".
    for (std::size_t At = Expected.find('@'); At != std::string::npos; At = Expected.find('@'))
      Expected.replace(At, 1, Temp.Path().string());
    const std::optional<std::string> Reason = UnsafeFolderReason(Asked);
    if (Expected.empty()) {
      // The streamed *Reason is evaluated only when the expectation fails, which is exactly when
      // Reason holds a value.
      EXPECT_EQ(Reason, std::nullopt) << *Reason;
    } else {
      ASSERT_TRUE(Reason.has_value());
      // Owners are named where the user database knows them: "user 65534 (nobody)".
      EXPECT_EQ(Reason->rfind(Expected, 0), 0U) << *Reason;
    }
  }
}

}  // namespace
}  // namespace quillon
