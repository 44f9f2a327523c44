/*
 * Checks stream names that come from publication data, and implements the failure bookkeeping
 * shared by all containers. There is a single kept-failure slot: stream destructors fill it,
 * FreeStream and Close raise from it, and the container's destructor hands what remains to the
 * error handler or to standard error.
 */
#include "storage/StreamLoader.h"

#include <cstdio>
#include <utility>

#include "base/ErrorHandler.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "storage/qLStream.h"

namespace quillon {

bool IsSafeStreamName(const AnsiString& Name) {
  // The name is walked segment by segment; From is the start of the current segment, just after
  // the previous slash.
  for (std::size_t From = 0;;) {
    const std::size_t Slash = Name.find('/', From);
    // With no further slash, npos takes the rest of the name as the last segment.
    const std::string_view Segment =
        Name.View().substr(From, Slash == AnsiString::npos ? std::string_view::npos : Slash - From);
    // Empty: an absolute name, "a//b" or a trailing "/".
    if (Segment.empty() || Segment == "." || Segment == "..") return false;
    for (const char C : Segment) {
      const auto Byte = static_cast<unsigned char>(C);
      // Bytes are compared unsigned, so code-page bytes from 0x80 upward pass, while control bytes
      // and DEL are refused.
      if (Byte < 0x20 || Byte == 0x7F || C == '\\' || C == ':') return false;
    }
    if (Slash == AnsiString::npos) return true;
    From = Slash + 1;
  }
}

void CheckStreamName(const AnsiString& Name, std::string_view Place) {
  if (!IsSafeStreamName(Name))
    Raise<EqlFileException>(ErrorCode::InvalidFormat, Place,
                            FormatOne("Stream name '%s' refused", DisplayPath(AnsiToUtf8(Name))),
                            AnsiToUtf8(Name));
}

// Whatever is still kept is deferred here, since a destructor must not raise.
TStreamLoader::~TStreamLoader() { DeferFailure(TakeFailure()); }

void TStreamLoader::FreeStream(std::unique_ptr<TqLStream>& Stream) {
  // Only what this stream's close met is raised here; an older kept failure stays kept.
  std::exception_ptr Older = TakeFailure();
  // Destroying the stream may call KeepFailure. Because the slot was emptied just before, what it
  // keeps here is this close's failure alone.
  Stream.reset();
  std::exception_ptr Closing = TakeFailure();
  // The slot is empty again after the take, so the older failure goes back unchanged.
  KeepFailure(Older);
  if (Closing != nullptr) std::rethrow_exception(Closing);
}

void TStreamLoader::Close() {
  Flush();
  // If Flush raises, the kept failure stays in place; it is raised only when Flush succeeds.
  if (std::exception_ptr Kept = TakeFailure()) std::rethrow_exception(Kept);
}

void TStreamLoader::KeepFailure(std::exception_ptr Failure) noexcept {
  // Only the first failure is kept; later ones are dropped.
  if (FFailure == nullptr) FFailure = std::move(Failure);
}

std::exception_ptr TStreamLoader::TakeFailure() noexcept {
  return std::exchange(FFailure, nullptr);
}

void TStreamLoader::DeferFailure(std::exception_ptr Failure) noexcept {
  if (Failure == nullptr) return;
  if (FErrors != nullptr) {
    FErrors->Defer(std::move(Failure));
    return;
  }
  try {
    // Rethrowing is how the message inside an exception_ptr is reached.
    std::rethrow_exception(Failure);
  } catch (const std::exception& Error) {
    std::fprintf(stderr, "quillon: what was written could not be saved: %s\n", Error.what());
  }
}

}  // namespace quillon
