// The plug-in interface is a binary contract with libraries built elsewhere: these
// pin its layout and its event numbers, which must never move.
#include <gtest/gtest.h>

#include <cstddef>

#include "quillon/plugin.h"

namespace {

// The settings record is packed, each offset being the previous one plus that field's width: a
// 2-byte size, 4-byte LookupDelay, two single bytes, 4-byte MainHwnd, 2-byte Hotkey and 4-byte
// CopyDataWin make 18 bytes.
TEST(PluginInterfaceTest, LayoutIsFixed) {
  EXPECT_EQ(offsetof(QlPluginSettings, LookupDelay), 2u);
  EXPECT_EQ(offsetof(QlPluginSettings, DoubleClick), 6u);
  EXPECT_EQ(offsetof(QlPluginSettings, WantLookups), 7u);
  EXPECT_EQ(offsetof(QlPluginSettings, MainHwnd), 8u);
  EXPECT_EQ(offsetof(QlPluginSettings, Hotkey), 12u);
  EXPECT_EQ(offsetof(QlPluginSettings, CopyDataWin), 14u);
  EXPECT_EQ(sizeof(QlPluginSettings), 18u);

  EXPECT_EQ(offsetof(QlPluginServer, Table), 0u);
  EXPECT_EQ(offsetof(QlPluginServer, ServerSize), 8u);
  EXPECT_EQ(offsetof(QlPluginServer, Version), 12u);
  // Each handler and its data pointer take 16 bytes together, so the four handlers start at 16,
  // 32, 48 and 64.
  EXPECT_EQ(offsetof(QlPluginServer, OnServerQuit), 16u);
  EXPECT_EQ(offsetof(QlPluginServer, OnSettingsChanged), 32u);
  EXPECT_EQ(offsetof(QlPluginServer, OnPluginMessage), 48u);
  EXPECT_EQ(offsetof(QlPluginServer, OnInvoke), 64u);

  // Slot N of the table sits at 8 + 8 N, after the size and the version.
  const std::size_t Slots[] = {
      offsetof(QlPluginServerTable, GetLanguageRef),
      offsetof(QlPluginServerTable, Lookup),
      offsetof(QlPluginServerTable, ReleaseLanguageRef),
      offsetof(QlPluginServerTable, GetSettings),
      offsetof(QlPluginServerTable, RegisterPluginMessage),
      offsetof(QlPluginServerTable, UnregisterPluginMessage),
      offsetof(QlPluginServerTable, DebugMsg),
      offsetof(QlPluginServerTable, CanLookupInWin),
      offsetof(QlPluginServerTable, GetGUIText),
      offsetof(QlPluginServerTable, RegisterControlledWin),
      offsetof(QlPluginServerTable, UnRegisterControlledWin),
      offsetof(QlPluginServerTable, CancelLookup),
      offsetof(QlPluginServerTable, Reserved12),
      offsetof(QlPluginServerTable, QuickSearch),
      offsetof(QlPluginServerTable, Reserved14),
      offsetof(QlPluginServerTable, PostToMainThread),
      offsetof(QlPluginServerTable, WatchDescriptor),
      offsetof(QlPluginServerTable, UnwatchDescriptor),
  };
  // For example, WatchDescriptor is slot 16, so it must sit at 8 + 128 = 136.
  for (std::size_t Slot = 0; Slot < std::size(Slots); ++Slot)
    EXPECT_EQ(Slots[Slot], 8 + 8 * Slot) << "slot " << Slot;
  // The table ends right after its last slot: 18 slots give 8 + 144 = 152 bytes, with nothing
  // trailing.
  EXPECT_EQ(sizeof(QlPluginServerTable), 8 + 8 * std::size(Slots));
}

TEST(PluginInterfaceTest, EventNumbersAreFnv1aWithTheTopBitSet) {
  // The length is passed apart from the text and matches its byte count.
  EXPECT_EQ(qlPluginEventNumber("hello", 5), 0xCF9F2CABu);
  EXPECT_EQ(qlPluginEventNumber("quillon.capture", 15), 0xE0FFE4ABu);
  // With no bytes hashed, the result is FNV-1a's starting value, whose top bit is already set.
  EXPECT_EQ(qlPluginEventNumber("", 0), 0x811C9DC5u);
}

}  // namespace
