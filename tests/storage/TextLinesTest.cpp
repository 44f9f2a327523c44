#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "storage/MemIniStream.h"
#include "storage/TextLines.h"
#include "storage/VexMemIniFile.h"
#include "storage/qLDictionaryHeader.h"
#include "support/TestSupport.h"

namespace quillon {
namespace {

using test::TTempDir;
using test::WriteFileBytes;

// Text read whole had no cap: a 2 GB header cost 4 GB of memory. Every reader of a
// whole text stream or file refuses more than MaxTextSize bytes before reading them.
TEST(TextStreamLimitTest, TextOverTheLimitIsRefusedBeforeItIsRead) {
  TTempDir Dir;
  const std::string AtLimit =
      std::string(static_cast<std::size_t>(MaxTextSize) - 5, 'x') + "\r\n[A]";
  const std::string Over = AtLimit + "\n";
  const struct {
    const char* Name;
    std::function<void(const std::string&)> Read;
  } Readers[] = {
      {"header",
       [](const std::string& Text) {
         TMemoryStream Stream(Text);
         TqLDictionaryHeader().LoadFromStream(Stream);
       }},
      {"forgiving ini stream",
       [](const std::string& Text) {
         TMemoryStream Stream(Text);
         TMemIniStream Ini(&Stream);
       }},
      {"verbatim ini file",
       [&](const std::string& Text) {
         WriteFileBytes(Dir / "big.ini", Text);
         TVexMemIniFile Ini((Dir / "big.ini").string());
       }},
  };
  for (const auto& R : Readers) {
    SCOPED_TRACE(R.Name);
    R.Read(AtLimit);
    try {
      R.Read(Over);
      ADD_FAILURE() << "read " << Over.size() << " bytes";
    } catch (const EqlFileException& Error) {
      EXPECT_EQ(Error.Code(), ErrorCode::InvalidFormat);
      EXPECT_NE(Error.Message().find(std::to_string(MaxTextSize)), std::string::npos)
          << Error.Message();
    }
  }
  // The header names itself, and the stream names the ini it is.
  TMemoryStream Big(Over);
  try {
    TqLDictionaryHeader().LoadFromStream(Big);
  } catch (const EqlFileException& Error) {
    EXPECT_NE(Error.Message().find("'Header.txt'"), std::string::npos) << Error.Message();
  }
}

}  // namespace
}  // namespace quillon
