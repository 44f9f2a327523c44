/*
 * Turns a sequence of tagger tags into noun groups. Each tag is mapped to a role letter through
 * the file's role table, and the term tag maps to 'M' without a lookup. Group scans from left to
 * right: a group takes leading determiners and then a run of A, N and M roles, and it ends at the
 * run's last N.
 */
#include "linguistics/kit/LxGrouper.h"

#include "platform/Exceptions.h"

namespace quillon {

TLxGrouper::TLxGrouper(std::shared_ptr<const TLxDataFile> Data)
    : FData(std::move(Data)), FRoles(FData->Table(LxRoleTable)) {
  if (FRoles == nullptr) {
    Raise<EqlFileException>(ErrorCode::InvalidFormat, "TLxGrouper",
                            "'" + FData->Name() + "' has no role table");
  }
}

char TLxGrouper::Role(const std::string& Tag) const {
  if (Tag == LxTermTag) return 'M';
  const auto Value = FRoles->Find(Tag);
  // A missing or empty role gives ' ', which matches no role, so such a token ends any run.
  return Value && !Value->empty() ? (*Value)[0] : ' ';
}

std::vector<TLxGroup> TLxGrouper::Group(const std::vector<std::string>& Tags,
                                        bool SubGroups) const {
  std::vector<TLxGroup> Groups;
  const std::size_t Count = Tags.size();
  std::size_t I = 0;
  while (I < Count) {
    const std::size_t Start = I;
    while (I < Count && Role(Tags[I]) == 'D') ++I;
    const std::size_t Content = I;
    std::size_t LastNoun = Count;
    while (I < Count) {
      const char R = Role(Tags[I]);
      if (R != 'A' && R != 'N' && R != 'M') break;
      if (R == 'N') LastNoun = I;
      ++I;
    }
    if (LastNoun == Count) {
      I = std::max(I, Start + 1);
      continue;
    }
    // Tokens after the last noun are not part of this group and are scanned again from End.
    const auto End = LastNoun + 1;
    Groups.push_back({static_cast<std::int32_t>(Start), static_cast<std::int32_t>(End - Start),
                      std::string(LxNounGroupType)});
    if (SubGroups) {
      // Sub-groups start after the determiners, or one token later when there are none, because
      // that start would repeat the whole group. S + 1 < End keeps at least two tokens. For D A A
      // N, this gives (1,3) and (2,2).
      for (std::size_t S = Content == Start ? Content + 1 : Content; S + 1 < End; ++S) {
        // A start directly after a term token would split the term, so it is skipped.
        if (S > Start && Role(Tags[S - 1]) == 'M') continue;
        Groups.push_back({static_cast<std::int32_t>(S), static_cast<std::int32_t>(End - S),
                          std::string(LxNounGroupType)});
      }
    }
    I = End;
  }
  return Groups;
}

}  // namespace quillon
