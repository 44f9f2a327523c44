#pragma once
// The contents of a registry file in memory: keys addressed by backslash-separated
// paths ("Software\Quillon\Settings\Default"), each holding named string and DWORD
// values and an unnamed default value. Key and value names compare without regard
// to ASCII case and keep the spelling they were created with. Text (names and string
// values) is UTF-8, as the file holds it. Layout:
// docs/formats/settings-file.md.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/Exceptions.h"

namespace quillon {

enum class TRegistryValueKind { String, DWord };

struct TRegistryValue {
  std::string Name;  // empty for the default value of the key
  TRegistryValueKind Kind = TRegistryValueKind::String;
  std::string Text;         // when Kind is String
  std::uint32_t DWord = 0;  // when Kind is DWord

  static TRegistryValue MakeString(std::string Name, std::string Text);
  static TRegistryValue MakeDWord(std::string Name, std::uint32_t Value);
  // Same kind and contents (the names are not compared).
  bool SameContents(const TRegistryValue& Other) const;
};

struct TRegistryKey {
  std::string Path;                    // normalised, in the spelling it was created with
  std::vector<TRegistryValue> Values;  // in the order they were created
  // The ASCII-folded name of each value to its place in Values, so that a key with many
  // values is read and written in linear time. Kept by TRegistryData.
  std::unordered_map<std::string, std::size_t> Index;
};

// Drops leading, trailing and doubled backslashes: "\Software\Quillon\" becomes
// "Software\Quillon".
std::string NormalizeKeyPath(std::string_view Path);

class TRegistryData {
 public:
  // A key exists when it was created or when a key below it exists. The empty path
  // (the root) always exists.
  bool KeyExists(std::string_view Path) const;
  // nullptr when the key or the value does not exist. Valid until the next change.
  const TRegistryValue* FindValue(std::string_view Path, std::string_view Name) const;
  // Creates the key (and so its parents) when missing.
  void CreateKey(std::string_view Path);
  // Stores Value under Path, creating the key. A key or value that exists keeps its
  // spelling. Returns false when the value was already exactly so (nothing changed).
  // Raises ERegistryError for a name the file cannot hold (an empty path, a control
  // character in a key name).
  bool SetValue(std::string_view Path, TRegistryValue Value);

  // The keys in file order (sorted by their folded path).
  std::vector<const TRegistryKey*> Keys() const;
  bool Empty() const { return FKeys.empty(); }
  bool operator==(const TRegistryData& Other) const;

 private:
  // Keyed by the ASCII-folded path.
  std::map<std::string, TRegistryKey> FKeys;
};

// Parses the text of a registry file. FileName only names the file in errors.
// Raises ERegistryFormatError (with the line) for anything malformed or truncated.
TRegistryData ParseRegistryText(std::string_view Bytes, const std::string& FileName);
// The text of a registry file holding Data; ParseRegistryText reads it back equal.
std::string FormatRegistryText(const TRegistryData& Data);

}  // namespace quillon
