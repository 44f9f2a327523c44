#include "storage/StreamLoader.h"

#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "storage/qLStream.h"

namespace quillon {

bool IsSafeStreamName(const AnsiString& Name) {
  if (Name.empty() || Name == "." || Name.find("..") != AnsiString::npos) return false;
  for (const char C : Name) {
    const auto Byte = static_cast<unsigned char>(C);
    if (Byte < 0x20 || C == '/' || C == '\\' || C == ':') return false;
  }
  return true;
}

void CheckStreamName(const AnsiString& Name, std::string_view Place) {
  if (!IsSafeStreamName(Name))
    Raise<EqlFileException>(ErrorCode::InvalidFormat, Place,
                            FormatOne("Stream name '%s' refused", DisplayPath(AnsiToUtf8(Name))),
                            AnsiToUtf8(Name));
}

void TStreamLoader::FreeStream(std::unique_ptr<TqLStream>& Stream) { Stream.reset(); }

}  // namespace quillon
