#pragma once
// The settings record handed to plug-ins (layout in include/quillon/plugin.h): the only
// part of the user's settings a plug-in ever sees. The values are gathered here and
// written byte by byte, little-endian, by the filling rule, so a caller's record of any
// Size is never written past its end.

#include <cstddef>
#include <cstdint>

namespace quillon {

class TQuillonSettings;

struct TPluginSettingsValues {
  std::uint32_t LookupDelay = 0;
  std::uint8_t DoubleClick = 1;
  std::uint8_t WantLookups = 1;
  std::uint32_t MainHwnd = 0;
  std::uint16_t Hotkey = 0x407A;
  std::uint32_t CopyDataWin = 0;
};

// The values from Settings (nullptr: the defaults) and the two windows given (their
// low 32 bits). WantLookups is 0 while Sleep is on or the article is pinned.
TPluginSettingsValues PluginSettingsValues(TQuillonSettings* Settings, std::uint64_t MainWindow,
                                           std::uint64_t ConfigWindow);

// Fills the first Size bytes of Record: zeroes them; below 2 stops there; otherwise writes
// Size = min(Size, 18) and each later field that ends within Size. Answers the Size field
// as written (0 when Size < 2).
std::uint16_t FillPluginSettings(std::uint8_t* Record, std::size_t Size,
                                 const TPluginSettingsValues& Values);

}  // namespace quillon
