/*
 * Maps error codes to the message templates shown to users, fills a template's single "%s", and
 * implements the constructors of the exception family. Each subclass constructor passes code,
 * argument, severity, place and message to the base and then keeps its own fields. EFileError
 * builds its message with SystemFailure from the action, the path and the errno, while its worded
 * form takes a message that is already complete. Places are kept as a list of lines: SetPlaces
 * splits text into that list and PlacesText joins it again with CRLF. ExceptionClassName uses the
 * family's own ClassName and falls back to the demangled C++ type name.
 */
#include "platform/Exceptions.h"

#include <cxxabi.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <typeinfo>
#include <utility>

#include "platform/FileSystem.h"
#include "platform/Text.h"

namespace quillon {

// A code that is not listed falls to the default text, so 22109 gives "An error was raised with
// code: 22109". The "%s" in some templates is left for FormatOne to fill.
std::string ErrorText(std::int32_t Code) {
  switch (Code) {
    case 22000:
      return "An unexpected error occured.";
    case 22001:
      return "Value not set error.";
    case 22002:
      return "The address is not valid.";
    case 22003:
      return "An error occured: Invalid format.";
    case 22004:
      return "The settings could not be loaded.";
    case 22101:
      return "Error in compressed file. Invalid offset.";
    case 22102:
      return "Error in compressed file. Invalid compression block.";
    case 22103:
      return "Can not write to file because it is in read only mode.";
    case 22104:
      return "The language text file is missing.";
    case 22105:
      return "File not found (%s).";
    case 22110:
      return "A stream could not be read or written.";
    case 22111:
      return "A file could not be read or written.";
    case 22112:
      return "The shared status block could not be created.";
    case 22113:
      return "Could not reach or start the running Quillon.";
    case 22114:
      return "The code page is not known.";
    case 22115:
      return "A folder another user can change is not used: %s.";
    case 22116:
      return "The work was stopped by a signal.";
    case 22108:
      return "Your data folder is missing or invalid. Quillon can not start without a data folder.";
    case 22301:
      return "Can not find article.";
    case 22302:
      return "Can not add article.";
    case 22303:
      return "File index file missing (%s).";
    case 22401:
      return "Can not add headword.";
    case 22500:
      return "An error occured in the %s language support.";
    case 22501:
      return "Can not initialize language support because of an error.";
    case 22502:
      return "The %s language support can not be initialized becuse of some missing files.";
    case 22503:
      return "An error occured in the %s language support.";
    case 22504:
      return "An error occured during language analysis.";
    case 22601:
      return "Error loading plugin (%s).";
    case 22602:
      return "Invalid plugin (%s). Function is missing.";
    case 22801:
      return "Error reading settings.";
    case 22802:
      return "Error writing settings.";
    case 22902:
      return "Reference source is disabled.";
    case 22903:
      return "This reference source has an unkown format version.";
    case 22904:
      return "Reference source (%s) not found.";
    case 22905:
      return "These dictionaries are sorted in a language that is not installed on your computer: "
             "%s. Therefore they will not be loaded in Quillon. See Quillon help for more "
             "information.";
    case 22907:
      return "Sorry, this link is not valid.";
    case 22908:
      return "The publication %s could not be opened and is left out.";
    case 22909:
      return "An article of the publication %s could not be read.";
    case 23001:
      return "The %s texts is missing, english will be used.";
    default:
      return "An error was raised with code: " + std::to_string(Code);
  }
}

// Walks the template once. "%%" becomes "%". Only the first "%s" takes Argument, and any later
// "%s" is copied literally. A '%' before any other character, or as the last character, is copied
// as it is. For example, "a %s b %s %%" with "X" gives "a X b %s %".
std::string FormatOne(std::string_view Template, std::string_view Argument) {
  std::string Result;
  // This is only a capacity hint: the result is shorter when there is no "%s" or when "%%" pairs
  // collapse.
  Result.reserve(Template.size() + Argument.size());
  bool Used = false;
  for (std::size_t I = 0; I < Template.size(); ++I) {
    // The bound check keeps a '%' at the very end from reading past the template.
    if (Template[I] == '%' && I + 1 < Template.size()) {
      const char Next = Template[I + 1];
      if (Next == '%') {
        Result += '%';
        ++I;
        continue;
      }
      if (Next == 's' && !Used) {
        Result += Argument;
        Used = true;
        ++I;
        continue;
      }
    }
    Result += Template[I];
  }
  return Result;
}

// Argument is inserted verbatim and is not scanned again, so a "%s" inside it stays as text.
std::string FormatErrorText(std::int32_t Code, std::string_view Argument) {
  return FormatOne(ErrorText(Code), Argument);
}

EQuillonException::EQuillonException(std::int32_t Code, std::string Argument, std::uint8_t Severity,
                                     std::string_view Place, std::string Message)
    : FMessage(std::move(Message)),
      FCode(Code),
      FSeverity(Severity),
      FArgument(std::move(Argument)) {
  if (!Place.empty()) FPlaces.emplace_back(Place);
}

void EQuillonException::AddPlace(std::string_view Text) { FPlaces.emplace_back(Text); }

// Clears the list first. A CRLF pair counts as one break, and a lone CR or LF each counts as one
// break. A final break adds no empty last line, and empty text leaves no places. For example,
// "A\r\nB\n" gives ["A", "B"]. Empty lines in the middle are kept, so PlacesText output splits
// back into the same list as long as no place holds a line break.
void EQuillonException::SetPlaces(std::string_view Text) {
  FPlaces.clear();
  std::size_t Start = 0;
  while (Start < Text.size()) {
    std::size_t End = Text.find_first_of("\r\n", Start);
    if (End == std::string_view::npos) End = Text.size();
    FPlaces.emplace_back(Text.substr(Start, End - Start));
    if (End < Text.size() && Text[End] == '\r' && End + 1 < Text.size() && Text[End + 1] == '\n')
      ++End;
    Start = End + 1;
  }
}

// Every place, the last one included, is followed by CRLF. An empty list gives an empty string.
std::string EQuillonException::PlacesText() const {
  std::string Result;
  for (const auto& Place : FPlaces) {
    Result += Place;
    Result += "\r\n";
  }
  return Result;
}

EqlLinguistXException::EqlLinguistXException(std::int32_t Code, std::string Argument,
                                             std::uint8_t Severity, std::string_view Place,
                                             std::string Message, std::int32_t SystemCode)
    : EQuillonException(Code, std::move(Argument), Severity, Place, std::move(Message)),
      FSystemCode(SystemCode) {}

EqlPluginException::EqlPluginException(std::int32_t Code, std::string Argument,
                                       std::uint8_t Severity, std::string_view Place,
                                       std::string Message)
    : EQuillonException(Code, std::move(Argument), Severity, Place, std::move(Message)) {
  // errno is read while the object is built, so it holds whatever the last call before the throw
  // left there. Other codes keep SystemCode at 0.
  if (Code == ErrorCode::PluginLoad || Code == ErrorCode::PluginInvalid)
    FSystemCode = static_cast<std::uint32_t>(errno);
}

// The argument stays empty and the severity 0. The message comes from SystemFailure, built from
// What, Path and ErrorNumber.
EFileError::EFileError(int ErrorNumber, std::string Path, std::string_view What,
                       std::string_view Place, std::int32_t Code)
    : EStreamError(Code, {}, 0, Place, SystemFailure(What, Path, ErrorNumber)),
      FErrorNumber(ErrorNumber),
      FPath(std::move(Path)) {}

// The tag argument only selects this overload. The message is taken as given, and no SystemFailure
// wording is added.
EFileError::EFileError(TWorded /*unused*/, int ErrorNumber, std::string Path, std::string Message,
                       std::string_view Place, std::int32_t Code)
    : EStreamError(Code, {}, 0, Place, std::move(Message)),
      FErrorNumber(ErrorNumber),
      FPath(std::move(Path)) {}

// The error number is fixed at EINVAL and the code at FileIO. A path shown as /tmp/p with Kind "a
// named pipe" gives "'/tmp/p' is a named pipe, not a regular file".
ENotRegularFile::ENotRegularFile(const std::string& Path, std::string Kind, std::string_view Place)
    : EFileError(TWorded{}, EINVAL, Path,
                 "'" + DisplayPath(Path) + "' is " + Kind + ", not a regular file", Place,
                 ErrorCode::FileIO),
      FKind(std::move(Kind)) {}

ERegistryFormatError::ERegistryFormatError(std::string File, std::size_t Line, std::string Reason,
                                           std::string_view Place)
    : ERegistryError(ErrorCode::SettingsRead, {}, 0, Place,
                     DisplayPath(File) + ":" + std::to_string(Line) + ": " + Reason),
      FFile(std::move(File)),
      FLine(Line),
      FReason(std::move(Reason)) {}

ESharedMemoryError::ESharedMemoryError(std::string Message, int SystemError, std::string_view Place)
    : EQuillonException(ErrorCode::SharedMemory, {}, 0, Place, std::move(Message)),
      FSystemError(SystemError) {}

// The family's ClassName is checked first, because demangling would give the qualified C++ name
// rather than the family's own short name.
std::string ExceptionClassName(const std::exception& E) {
  if (const auto* Q = dynamic_cast<const EQuillonException*>(&E)) return Q->ClassName();
  const char* Mangled = typeid(E).name();
  int Status = 0;
  // __cxa_demangle returns a malloc'd buffer, and the unique_ptr releases it with std::free. When
  // demangling fails, Status is nonzero and the mangled name is returned instead.
  const std::unique_ptr<char, void (*)(void*)> Demangled(
      abi::__cxa_demangle(Mangled, nullptr, nullptr, &Status), std::free);
  return Status == 0 && Demangled ? std::string(Demangled.get()) : std::string(Mangled);
}

}  // namespace quillon
