/*
 * Gathers the few settings plug-ins may see and writes them into a caller's record at fixed byte
 * offsets, little-endian. Each field is written only when it ends within the caller's size, and
 * everything else in the record is zeroed.
 */
#include "plugins/PluginSettings.h"

#include <algorithm>
#include <cstring>

#include "base/QuillonSettings.h"
#include "quillon/plugin.h"

namespace quillon {

namespace {

void PutLE(std::uint8_t* At, std::uint64_t Value, std::size_t Bytes) {
  for (std::size_t I = 0; I < Bytes; ++I) At[I] = static_cast<std::uint8_t>(Value >> (8 * I));
}

}  // namespace

TPluginSettingsValues PluginSettingsValues(TQuillonSettings* Settings, std::uint64_t MainWindow,
                                           std::uint64_t ConfigWindow) {
  TPluginSettingsValues Values;
  // The casts keep only the low 32 bits of each window value.
  Values.MainHwnd = static_cast<std::uint32_t>(MainWindow);
  Values.CopyDataWin = static_cast<std::uint32_t>(ConfigWindow);
  if (Settings == nullptr) return Values;
  Values.LookupDelay = static_cast<std::uint32_t>(Settings->Get(Setting::LookupDelay));
  Values.DoubleClick = static_cast<std::uint8_t>(Settings->Get(Setting::DoubleClick));
  // The || binds before ?:, so WantLookups is 0 if either Sleep is on or an article is pinned.
  Values.WantLookups = Settings->Get(Setting::Sleep) || Settings->ArticlePinned() ? 0 : 1;
  Values.Hotkey = static_cast<std::uint16_t>(Settings->Get(Setting::Hotkey));
  return Values;
}

std::uint16_t FillPluginSettings(std::uint8_t* Record, std::size_t Size,
                                 const TPluginSettingsValues& Values) {
  if (Record == nullptr || Size == 0) return 0;
  // A longer record's tail holds fields of a later version: zero tells its plug-in
  // "not known here".
  std::memset(Record, 0, Size);
  // A one-byte record cannot hold the two-byte size field, so it stays zeroed and 0 is answered.
  if (Size < 2) return 0;
  const auto Written =
      static_cast<std::uint16_t>(std::min<std::size_t>(Size, QL_PLUGIN_SETTINGS_SIZE));
  PutLE(Record, Written, 2);
  // Each guard is the end offset of its field. LookupDelay fills bytes 2 to 5, so it needs Size ≥
  // 6; a 10-byte record gets fields up to WantLookups and zeros after them.
  if (Size >= 6) PutLE(Record + 2, Values.LookupDelay, 4);
  if (Size >= 7) Record[6] = Values.DoubleClick;
  if (Size >= 8) Record[7] = Values.WantLookups;
  if (Size >= 12) PutLE(Record + 8, Values.MainHwnd, 4);
  if (Size >= 14) PutLE(Record + 12, Values.Hotkey, 2);
  if (Size >= 18) PutLE(Record + 14, Values.CopyDataWin, 4);
  return Written;
}

}  // namespace quillon
