#pragma once
// Stream containers: a publication is a set of named byte streams, stored either as
// the files of a folder (TDirectoryStreamLoader) or as the top-level stream elements
// of one compound file (TiStgStreamLoader). Callers ask a container for a stream by
// name and get a TqLStream, which undoes the scrambling and releases the underlying
// file between operations unless told to keep it. Layout: docs/formats/containers.md.

#include <cstdint>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/Stream.h"
#include "platform/Text.h"

namespace quillon {

class TErrorHandler;
class TqLStream;

// One stream of a container as GetStreamNames lists it.
struct TStreamInfo {
  AnsiString Name;
  std::int64_t Size = 0;
};

// Stream names reach the containers from publication data (article links among
// them), so a name is never allowed to leave its container. A name is one or more
// segments joined by "/": a stream at the top ("a.gif") or inside a sub-storage or
// sub-folder ("pictures/a.gif"). Refused: an empty segment (the empty name, an absolute
// name, "a//b", a trailing "/"), the segments "." and "..", and names holding "\",
// ":" (a drive or an alternate data stream) or a control character (NUL included).
bool IsSafeStreamName(const AnsiString& Name);
// Raises EqlFileException code 22003 (ErrorCode::InvalidFormat) at Place, Argument the name,
// when IsSafeStreamName refuses Name.
void CheckStreamName(const AnsiString& Name, std::string_view Place);

// The interface every container offers. Not thread-safe: one container, one thread.
//
// Failures that cannot be raised: a stream handed out by the container gives its raw
// stream back in its destructor, and for a writable container that may commit. A
// failure met there is kept by the container (KeepFailure); the owner collects it with
// Close or FreeStream, which raise it, or with TakeFailure. The container's own
// destructor commits too; whatever fails there, or is still kept, goes to the deferred
// queue of the error handler given with SetErrorHandler (the engine shows it later),
// or to standard error when there is none. No destructor opens a dialog.
class TStreamLoader {
 public:
  TStreamLoader() = default;
  TStreamLoader(const TStreamLoader&) = delete;
  TStreamLoader& operator=(const TStreamLoader&) = delete;
  // Hands a failure still kept to the error handler's deferred queue.
  virtual ~TStreamLoader();

  // The raw streams, owned by the container and valid until CloseDirectStream. A raw
  // stream never scrambles. TqLStream uses these; other callers use OpenStream.
  virtual TStream* OpenDirectStream(const AnsiString& Name) = 0;
  virtual TStream* CreateDirectStream(const AnsiString& Name) = 0;
  // Frees Stream and sets it to nullptr. Raises EqlFileException 22000 when Stream is
  // not one of this container's open raw streams.
  virtual void CloseDirectStream(TStream*& Stream) = 0;

  virtual void SetKeepOpen(bool Value) = 0;
  // Set when anything was written through the container since the last Flush.
  virtual void SetModified(bool Value) { FModified = Value; }
  bool Modified() const { return FModified; }

  // Whether the container holds a stream of that name (compared without case).
  // A refused name (IsSafeStreamName) answers false.
  virtual bool StreamExists(const AnsiString& Name) = 0;
  // The stream Name, positioned at 0, Key 0. The caller owns it and must give it back
  // (FreeStream, or destroying it) before the container is destroyed. Raises
  // EqlFileException 22003 for a refused name and 22105 when there is no such stream.
  virtual std::unique_ptr<TqLStream> OpenStream(const AnsiString& Name) = 0;
  // A new, empty stream Name (an existing one of that name, compared without case, is
  // emptied). Owned as with OpenStream.
  virtual std::unique_ptr<TqLStream> CreateStream(const AnsiString& Name) = 0;
  // Frees Stream (closing its raw stream) and sets it to nullptr. Raises what closing
  // it raised (a failed commit); the stream is freed all the same.
  virtual void FreeStream(std::unique_ptr<TqLStream>& Stream);
  // Removes the stream; true on success. Never raises; a refused or missing name, a
  // stream still open, or a container that is not writable gives false.
  virtual bool DeleteStream(const AnsiString& Name) = 0;
  // Every stream of the container with its size.
  virtual std::vector<TStreamInfo> GetStreamNames() = 0;
  // Makes everything written so far durable; clears Modified.
  virtual void Flush() { FModified = false; }
  // Makes everything written durable and lets go of the underlying storage; the
  // container may be used again afterwards. Raises the commit's failure, else the
  // failure the container kept, if any.
  virtual void Close();

  // Keeps Failure for the owner (the first one when several come). For the streams
  // the container hands out, whose destructors cannot raise.
  void KeepFailure(std::exception_ptr Failure) noexcept;
  // The kept failure, now cleared; nullptr when there is none.
  std::exception_ptr TakeFailure() noexcept;
  // Where a failure goes that the container meets in its destructor or still keeps
  // then: the handler's deferred queue. Not owned; nullptr: standard error.
  void SetErrorHandler(TErrorHandler* Errors) { FErrors = Errors; }

 protected:
  // Hands Failure to the deferred queue (or standard error): for destructors.
  void DeferFailure(std::exception_ptr Failure) noexcept;

 private:
  bool FModified = false;
  std::exception_ptr FFailure;
  TErrorHandler* FErrors = nullptr;
};

// A container stored on the local disk at Path (a folder or a compound file). Path is
// a path of the file system as it stands; stream names are ANSI text and are converted
// to the file system's UTF-8 where they become file names.
class TLocalStreamLoader : public TStreamLoader {
 public:
  TLocalStreamLoader(std::string Path, bool Writable, bool KeepOpen)
      : FKeepOpen(KeepOpen), FWritable(Writable), FPath(std::move(Path)) {}

  // Keep the underlying storage and raw streams open between operations.
  void SetKeepOpen(bool Value) override { FKeepOpen = Value; }
  bool KeepOpen() const { return FKeepOpen; }

  virtual bool GetWritable() { return FWritable; }
  virtual std::string GetPath() { return FPath; }
  virtual void SetWritable(bool Value) { FWritable = Value; }
  virtual void SetPath(const std::string& Value) { FPath = Value; }

 protected:
  bool FKeepOpen;
  bool FWritable;
  std::string FPath;
};

}  // namespace quillon
