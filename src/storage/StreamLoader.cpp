#include "storage/StreamLoader.h"

#include "engine/Exceptions.h"
#include "storage/qLStream.h"

namespace quillon {

bool IsSafeStreamName(std::string_view Name) {
  if (Name.empty() || Name == "." || Name.find("..") != std::string_view::npos) return false;
  for (const char C : Name) {
    const auto Byte = static_cast<unsigned char>(C);
    if (Byte < 0x20 || C == '/' || C == '\\' || C == ':') return false;
  }
  return true;
}

void CheckStreamName(std::string_view Name, std::string_view Place) {
  if (!IsSafeStreamName(Name))
    Raise<EqlFileException>(ecInvalidFormat, Place, FormatOne("Stream name '%s' refused", Name),
                            AnsiString(Name));
}

void TStreamLoader::FreeStream(std::unique_ptr<TqLStream>& Stream) { Stream.reset(); }

}  // namespace quillon
