/*
 * Tests the program-folder helpers. RemoveObsoletePlugin deletes ie.qlp from the plugins folder
 * whatever the folder's letter case, keeps other plugins, and returns whether it removed anything.
 * ProgramFile gives the executable's path and WithTrailingSlash appends a slash only when one is
 * missing.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/ProgramFolder.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

namespace fs = std::filesystem;

TEST(ProgramFolderTest, ObsoletePluginIsRemovedWhateverTheFolderCase) {
  for (const char* Folder : {"plugins", "Plugins", "PLUGINS"}) {
    SCOPED_TRACE(Folder);
    test::TTempDir Temp;
    fs::create_directory(Temp / Folder);
    test::WriteFileBytes(Temp / Folder / "ie.qlp", "old");
    test::WriteFileBytes(Temp / Folder / "other.qlp", "keep");
    EXPECT_TRUE(RemoveObsoletePlugin(Temp.Path()));
    EXPECT_FALSE(fs::exists(Temp / Folder / "ie.qlp"));
    EXPECT_TRUE(fs::exists(Temp / Folder / "other.qlp"));
    EXPECT_FALSE(RemoveObsoletePlugin(Temp.Path()));
  }
}

TEST(ProgramFolderTest, ProgramFolderIsTheExecutablesFolder) {
  // Reading /proc/self/exe ties this check to Linux.
  EXPECT_EQ(ProgramFile(), fs::canonical("/proc/self/exe"));
  EXPECT_EQ(WithTrailingSlash("/a/b"), "/a/b/");
  EXPECT_EQ(WithTrailingSlash("/a/b/"), "/a/b/");
}

}  // namespace
}  // namespace quillon
