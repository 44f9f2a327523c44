/*
 * Tests the nesting of TAppendFile's update brackets through TCountingFile, whose storage calls do
 * nothing and whose begin and end hooks only count calls, keep the rewrite flag or raise on
 * request. Nested BeginUpdate/EndUpdate pairs must reach each hook once, at the outermost level,
 * and neither an unmatched EndUpdate nor a failed begin may leave a bracket counted as open.
 */
#include <gtest/gtest.h>

#include <string>

#include "storage/BaseFile.h"
#include "storage/SimpleFile.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::CodeRaisedBy;

class TCountingFile final : public TAppendFile {
 public:
  int Begins = 0;
  int Ends = 0;
  bool LastRewrite = false;
  bool FailBegin = false;

  std::int32_t GetSize() override { return 0; }
  std::int32_t Read(void*, std::int32_t, std::int32_t) override { return 0; }
  void Clear() override {}
  std::int32_t Append(const void*, std::int32_t) override { return 0; }

 protected:
  // Raises before counting, so a refused begin leaves Begins unchanged.
  void DoBeginUpdate(bool Rewrite) override {
    if (FailBegin)
      Raise<EqlFileException>(ErrorCode::ReadOnly, "TCountingFile.DoBeginUpdate", "refused");
    ++Begins;
    LastRewrite = Rewrite;
  }
  void DoEndUpdate() override { ++Ends; }
};

TEST(AppendFileTest, NestedBracketsDoTheWorkOnce) {
  TCountingFile File;
  File.BeginUpdate(true);
  File.BeginUpdate(false);
  EXPECT_EQ(File.UpdateCount(), 2);
  File.EndUpdate();
  EXPECT_EQ(File.Ends, 0);
  File.EndUpdate();
  EXPECT_EQ(File.Begins, 1);
  // The outermost BeginUpdate's flag reaches the hook; the inner false is never passed on.
  EXPECT_TRUE(File.LastRewrite);
  EXPECT_EQ(File.Ends, 1);
  EXPECT_EQ(File.UpdateCount(), 0);
}

TEST(AppendFileTest, UnmatchedEndUpdateAndFailedBeginLeaveNoBracketOpen) {
  TCountingFile File;
  File.EndUpdate();
  EXPECT_EQ(File.UpdateCount(), 0);
  EXPECT_EQ(File.Ends, 0);
  File.FailBegin = true;
  EXPECT_EQ(CodeRaisedBy<EqlFileException>([&] { File.BeginUpdate(false); }), ErrorCode::ReadOnly);
  EXPECT_EQ(File.UpdateCount(), 0);
}

}  // namespace
}  // namespace quillon
