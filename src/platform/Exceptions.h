#pragma once
// The program's one exception family, from the lowest layer up. Every object carries a
// numeric Code (which selects the message template shown to the user), the Places
// (method names) it passed, a Severity (2: the user may not silence it), an Argument for
// the template and a readable Message. All texts are UTF-8.
//
// The classes of the platform layer (streams, files, the registry file, shared memory,
// the instance channel) belong to the family too, so a failure never reaches a caller
// or a user without a code and a place.

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace quillon {

// Error codes. Each has a message template (ErrorText). 22000 to 23001 are the
// program's historical codes; 22110 to 22119 name the platform's own failures.
namespace ErrorCode {
inline constexpr std::int32_t Unexpected = 22000;
inline constexpr std::int32_t ValueNotSet = 22001;
inline constexpr std::int32_t InvalidUrl = 22002;
inline constexpr std::int32_t InvalidFormat = 22003;
inline constexpr std::int32_t SettingsNotLoaded = 22004;
inline constexpr std::int32_t InvalidOffset = 22101;
inline constexpr std::int32_t InvalidBlock = 22102;
inline constexpr std::int32_t ReadOnly = 22103;
inline constexpr std::int32_t LanguageTextMissing = 22104;
inline constexpr std::int32_t FileNotFound = 22105;
inline constexpr std::int32_t DataFolder = 22108;
inline constexpr std::int32_t StreamIO = 22110;
inline constexpr std::int32_t FileIO = 22111;
inline constexpr std::int32_t SharedMemory = 22112;
inline constexpr std::int32_t InstanceChannel = 22113;
inline constexpr std::int32_t CodePage = 22114;
// A settings or cache folder that someone else can change, left unused.
inline constexpr std::int32_t UnsafeFolder = 22115;
// Long work stopped by SIGINT, SIGTERM or SIGHUP.
inline constexpr std::int32_t Interrupted = 22116;
inline constexpr std::int32_t ArticleNotFound = 22301;
inline constexpr std::int32_t ArticleNotAdded = 22302;
inline constexpr std::int32_t FileIndexMissing = 22303;
inline constexpr std::int32_t HeadwordNotAdded = 22401;
inline constexpr std::int32_t LanguageSupport = 22500;
inline constexpr std::int32_t LanguageInit = 22501;
inline constexpr std::int32_t LanguageFilesMissing = 22502;
inline constexpr std::int32_t LanguageSupport2 = 22503;
inline constexpr std::int32_t Analysis = 22504;
inline constexpr std::int32_t PluginLoad = 22601;
inline constexpr std::int32_t PluginInvalid = 22602;
inline constexpr std::int32_t SettingsRead = 22801;
inline constexpr std::int32_t SettingsWrite = 22802;
inline constexpr std::int32_t ReferenceDisabled = 22902;
inline constexpr std::int32_t UnknownFormatVersion = 22903;
inline constexpr std::int32_t ReferenceNotFound = 22904;
inline constexpr std::int32_t SortLanguageMissing = 22905;
inline constexpr std::int32_t InvalidLink = 22907;
// Ours: a publication that could not be opened was left out of the collection.
inline constexpr std::int32_t PublicationLeftOut = 22908;
// Ours: an article of a publication could not be read (the rest of the answer stands).
inline constexpr std::int32_t ArticleUnreadable = 22909;
inline constexpr std::int32_t TextsMissing = 23001;
}  // namespace ErrorCode

// The localisable message template of Code; "%s" receives the exception's Argument.
// Codes without a template give "An error was raised with code: <Code>".
std::string ErrorText(std::int32_t Code);
// The template of Code with the first "%s" replaced by Argument.
std::string FormatErrorText(std::int32_t Code, std::string_view Argument);

class EQuillonException : public std::exception {
 public:
  // Place is added to Places when it is not empty.
  EQuillonException(std::int32_t Code, std::string Argument, std::uint8_t Severity,
                    std::string_view Place, std::string Message);

  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const { return FMessage; }
  std::int32_t Code() const { return FCode; }
  std::uint8_t Severity() const { return FSeverity; }
  void SetSeverity(std::uint8_t Value) { FSeverity = Value; }
  const std::string& Argument() const { return FArgument; }
  // For a caller that knows what the failure concerned better than the raiser did.
  void SetArgument(std::string Value) { FArgument = std::move(Value); }
  const std::vector<std::string>& Places() const { return FPlaces; }
  void AddPlace(std::string_view Text);
  // Replaces the places by the lines of Text.
  void SetPlaces(std::string_view Text);
  // The places, one per line.
  std::string PlacesText() const;
  virtual const char* ClassName() const { return "EQuillonException"; }

 private:
  std::string FMessage;
  std::int32_t FCode;
  std::vector<std::string> FPlaces;
  std::uint8_t FSeverity;
  std::string FArgument;
};

// Reference errors.
class EqlReferenceException : public EQuillonException {
 public:
  using EQuillonException::EQuillonException;
  const char* ClassName() const override { return "EqlReferenceException"; }
};
// Missing or unusable files, folders and streams of publications.
class EqlFileException : public EQuillonException {
 public:
  using EQuillonException::EQuillonException;
  const char* ClassName() const override { return "EqlFileException"; }
};
// Article-index errors.
class EqlIndexException : public EQuillonException {
 public:
  using EQuillonException::EQuillonException;
  const char* ClassName() const override { return "EqlIndexException"; }
};
// Headword-index errors.
class EqlHeadwordIndexException : public EQuillonException {
 public:
  using EQuillonException::EQuillonException;
  const char* ClassName() const override { return "EqlHeadwordIndexException"; }
};

// SystemCode: the linguistic library's result code when its initialisation failed.
class EqlLinguistXException : public EQuillonException {
 public:
  EqlLinguistXException(std::int32_t Code, std::string Argument, std::uint8_t Severity,
                        std::string_view Place, std::string Message, std::int32_t SystemCode = 0);
  const char* ClassName() const override { return "EqlLinguistXException"; }
  std::int32_t SystemCode() const { return FSystemCode; }

 private:
  std::int32_t FSystemCode;
};

// SystemCode: errno at construction when the code is 22601 or 22602 (loading a plug-in).
class EqlPluginException : public EQuillonException {
 public:
  EqlPluginException(std::int32_t Code, std::string Argument, std::uint8_t Severity,
                     std::string_view Place, std::string Message);
  const char* ClassName() const override { return "EqlPluginException"; }
  std::uint32_t SystemCode() const { return FSystemCode; }

 private:
  std::uint32_t FSystemCode = 0;
};

// A stream delivered fewer bytes than asked for, or refused a seek or a resize
// (code 22110).
class EStreamError : public EQuillonException {
 public:
  using EQuillonException::EQuillonException;
  const char* ClassName() const override { return "EStreamError"; }
};

// A failed operation on a file of the file system (code 22111 unless given): the errno
// and the path it concerned. The message is "<What> '<path>': <reason>", the path shown
// as valid UTF-8 whatever bytes it holds.
class EFileError : public EStreamError {
 public:
  EFileError(int ErrorNumber, std::string Path, std::string_view What, std::string_view Place,
             std::int32_t Code = ErrorCode::FileIO);
  const char* ClassName() const override { return "EFileError"; }
  int ErrorNumber() const { return FErrorNumber; }
  const std::string& Path() const { return FPath; }

 protected:
  // For a subclass that words the whole message itself.
  struct TWorded {};
  EFileError(TWorded, int ErrorNumber, std::string Path, std::string Message,
             std::string_view Place, std::int32_t Code);

 private:
  int FErrorNumber;
  std::string FPath;
};

// The path names something other than a regular file (a named pipe, a device, a
// folder): reading it could block for ever or never end, so it is refused before any
// byte is read (code 22111, error number EINVAL). Kind says what it is ("a named
// pipe"); the message is "'<path>' is <Kind>, not a regular file".
class ENotRegularFile : public EFileError {
 public:
  ENotRegularFile(const std::string& Path, std::string Kind, std::string_view Place);
  const char* ClassName() const override { return "ENotRegularFile"; }
  const std::string& Kind() const { return FKind; }

 private:
  std::string FKind;
};

// The registry file could not be read (code 22801) or written (22802): I/O, locking, a
// name that the file cannot hold.
class ERegistryError : public EQuillonException {
 public:
  using EQuillonException::EQuillonException;
  const char* ClassName() const override { return "ERegistryError"; }
};

// A registry file is truncated or malformed (code 22801). File and Line (1-based; 0 for
// the file as a whole) say where.
class ERegistryFormatError : public ERegistryError {
 public:
  ERegistryFormatError(std::string File, std::size_t Line, std::string Reason,
                       std::string_view Place);
  const char* ClassName() const override { return "ERegistryFormatError"; }
  const std::string& File() const { return FFile; }
  std::size_t Line() const { return FLine; }
  const std::string& Reason() const { return FReason; }

 private:
  std::string FFile;
  std::size_t FLine;
  std::string FReason;
};

// The shared status block could not be created, opened or mapped (code 22112).
// SystemError is the errno of the failing call, 0 when a check (owner, mode) refused it.
class ESharedMemoryError : public EQuillonException {
 public:
  ESharedMemoryError(std::string Message, int SystemError, std::string_view Place);
  const char* ClassName() const override { return "ESharedMemoryError"; }
  int SystemError() const { return FSystemError; }

 private:
  int FSystemError;
};

// The single-instance channel's folder cannot be made safe, or a socket call failed in a
// way that is not "nobody listens" (code 22113).
class EInstanceChannelError : public EQuillonException {
 public:
  using EQuillonException::EQuillonException;
  const char* ClassName() const override { return "EInstanceChannelError"; }
};

// The one way to raise: fills code, place, message and severity the same way everywhere.
template <class E = EQuillonException>
[[noreturn]] void Raise(std::int32_t Code, std::string_view Place, std::string Message,
                        std::string Argument = {}, std::uint8_t Severity = 0) {
  throw E(Code, std::move(Argument), Severity, Place, std::move(Message));
}

// printf-style "%s" substitution of one argument, as the message templates use it.
std::string FormatOne(std::string_view Template, std::string_view Argument);

// The readable name of the dynamic type of E: the family's ClassName, else the
// demangled C++ name ("std::bad_alloc").
std::string ExceptionClassName(const std::exception& E);

}  // namespace quillon
