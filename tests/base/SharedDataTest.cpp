#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "base/SharedData.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

TEST(SharedDataTest, FieldsSitAtTheirOffsetsLittleEndianAndOtherProcessesSeeThem) {
  test::TTempDir Folder;
  const std::string Path = TSharedData::PathIn(Folder.Path().string());
  EXPECT_EQ(Path, (Folder / "Quillon20Shared_QuillonData").string());
  TSharedData Data(Path);
  Data.SetAppWindow(0x0A0B0C0DU);
  Data.SetTrayIconShown(true);
  Data.SetAwake(true);
  Data.SetBusy(true);

  // What another process reads: the raw block.
  TSharedMemory Raw(Path, TSharedData::BlockSize, TSharedMemory::TMode::Open);
  const unsigned char Expected[8] = {0x0D, 0x0C, 0x0B, 0x0A, 1, 1, 1, 0};
  for (int I = 0; I < 8; ++I) EXPECT_EQ(Raw.Data()[I], Expected[I]) << "offset " << I;

  Raw.Data()[6] = 0;  // another process clears Busy
  EXPECT_FALSE(Data.Busy());
  EXPECT_EQ(Data.AppWindow(), 0x0A0B0C0DU);
  // A reader of the running engine's block sees what it publishes.
  EXPECT_TRUE(TSharedData(Path, TSharedMemory::TMode::Open).Awake());

  Data.Unpublish();
  EXPECT_FALSE(std::filesystem::exists(Path));
  TSharedData Fresh(Path);  // a later engine starts from a clean block
  EXPECT_EQ(Fresh.AppWindow(), 0U);
  EXPECT_FALSE(Fresh.TrayIconShown());
  Fresh.Unpublish();
}

}  // namespace
}  // namespace quillon
