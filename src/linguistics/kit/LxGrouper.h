#pragma once
// The kit's noun-group grouper: determiners, then modifiers and nouns, ending in a noun
// ("the big red car"; the tokens of a joined term count as nouns). Sub-groups are the
// group's tails of two tokens or more that start after its determiners ("big red car",
// "red car"). Every group has the type "NP".

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "linguistics/kit/LinguisticKit.h"
#include "linguistics/kit/LxDataFile.h"

namespace quillon {

inline constexpr std::uint32_t LxGrouperKind = LxFourCC("GRPR");
// Tagger tag to its role in a group: "D" determiner, "A" modifier, "N" noun.
inline constexpr std::uint32_t LxRoleTable = LxFourCC("ROLE");
inline constexpr std::string_view LxNounGroupType = "NP";

class TLxGrouper final {
 public:
  // Raises EqlFileException 22003 when Data has no role table.
  explicit TLxGrouper(std::shared_ptr<const TLxDataFile> Data);

  std::vector<TLxGroup> Group(const std::vector<std::string>& Tags, bool SubGroups) const;

 private:
  char Role(const std::string& Tag) const;
  std::shared_ptr<const TLxDataFile> FData;
  const TLxDataFile::TTable* FRoles;
};

}  // namespace quillon
