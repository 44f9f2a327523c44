#include "storage/BaseFile.h"

namespace quillon {

void TAppendFile::BeginUpdate(bool Rewrite) {
  // Count only after DoBeginUpdate succeeded, so a failed start leaves no open bracket.
  if (FUpdateCount == 0) DoBeginUpdate(Rewrite);
  ++FUpdateCount;
}

void TAppendFile::EndUpdate() {
  if (FUpdateCount < 1) return;
  if (--FUpdateCount == 0) DoEndUpdate();
}

}  // namespace quillon
