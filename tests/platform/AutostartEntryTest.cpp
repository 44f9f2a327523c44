#include <gtest/gtest.h>

#include "platform/AutostartEntry.h"
#include "platform/Exceptions.h"

namespace quillon {
namespace {

TEST(AutostartEntryTest, AProgramPathAnExecLineCannotCarryIsRefused) {
  for (const char* Program : {"/opt/a\nb/quillon", "/opt/\xFF/quillon"})
    EXPECT_THROW(AutostartEntryText(Program), EFileError) << Program;
  // A percent sign is doubled, so it is no field code.
  EXPECT_NE(AutostartEntryText("/opt/100%/quillon").find("Exec=/opt/100%%/quillon /tray"),
            std::string::npos);
}

}  // namespace
}  // namespace quillon
