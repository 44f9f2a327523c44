#pragma once
// What the 2.2 headword index asks before it reads headword.idx: a directory of every
// lower-cased key with its group offsets that lives outside the publication and survives
// the process (TKeyDirectoryFile). The index never learns where it is kept.

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Text.h"

namespace quillon {

// The sizes of the two headword streams the directory was built from; a directory built
// from other sizes does not answer.
struct TKeyStreamSizes {
  std::int64_t IndexSize = 0;  // headword.idx
  std::int64_t DataSize = 0;   // headword.dat
};

// Every lower-cased key with its group offsets in headword.dat (in file order).
using TKeyList = std::vector<std::pair<WideString, std::vector<std::int32_t>>>;

class TKeyDirectory {
 public:
  virtual ~TKeyDirectory() = default;
  // Every group offset filed under Lower (lower-cased), empty when the key has none;
  // nullopt when the directory cannot answer (there is none yet, it was built from
  // another state of the publication, it is damaged or unreadable). Never raises.
  virtual std::optional<std::vector<std::int32_t>> Find(const WideString& Lower,
                                                        const TKeyStreamSizes& Sizes) = 0;
  // Writes the directory from Keys for later processes. Never raises: a directory that
  // cannot be written is simply not there.
  virtual void Build(const TKeyList& Keys, const TKeyStreamSizes& Sizes) = 0;
  // The directory answers no more in this process; with RemoveFile it is removed too, so
  // the next process builds it afresh.
  virtual void Drop(bool RemoveFile) = 0;
};

}  // namespace quillon
