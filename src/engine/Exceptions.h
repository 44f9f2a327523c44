#pragma once
// The program's exception family. Every object carries a numeric Code (which selects
// the message template shown to the user), the Places (method names) it passed, a
// Severity (2: the user may not silence it) and an Argument for the template.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Text.h"

namespace quillon {

// Error codes. Each has a message template (ErrorText).
enum TErrorCode : std::int32_t {
  ecUnexpected = 22000,
  ecValueNotSet = 22001,
  ecInvalidFormat = 22003,
  ecSettingsNotLoaded = 22004,
  ecInvalidOffset = 22101,
  ecInvalidBlock = 22102,
  ecReadOnly = 22103,
  ecLanguageTextMissing = 22104,
  ecFileNotFound = 22105,
  ecDataFolder = 22108,
  ecArticleNotFound = 22301,
  ecArticleNotAdded = 22302,
  ecFileIndexMissing = 22303,
  ecHeadwordNotAdded = 22401,
  ecLanguageSupport = 22500,
  ecLanguageInit = 22501,
  ecLanguageFilesMissing = 22502,
  ecLanguageSupport2 = 22503,
  ecAnalysis = 22504,
  ecPluginLoad = 22601,
  ecPluginInvalid = 22602,
  ecSettingsRead = 22801,
  ecSettingsWrite = 22802,
  ecReferenceDisabled = 22902,
  ecUnknownFormatVersion = 22903,
  ecReferenceNotFound = 22904,
  ecSortLanguageMissing = 22905,
  ecInvalidLink = 22907,
  ecTextsMissing = 23001,
};

// The localisable message template of Code; "%s" receives the exception's Argument.
// Codes without a template give "An error was raised with code: <Code>".
AnsiString ErrorText(std::int32_t Code);
// The template of Code with the first "%s" replaced by Argument.
AnsiString FormatErrorText(std::int32_t Code, std::string_view Argument);

class EQuillonException : public std::exception {
 public:
  // Place is added to Places when it is not empty.
  EQuillonException(std::int32_t Code, AnsiString Argument, std::uint8_t Severity,
                    std::string_view Place, std::string Message);

  const char* what() const noexcept override { return FMessage.c_str(); }
  const std::string& Message() const { return FMessage; }
  std::int32_t Code() const { return FCode; }
  std::uint8_t Severity() const { return FSeverity; }
  void SetSeverity(std::uint8_t Value) { FSeverity = Value; }
  const AnsiString& Argument() const { return FArgument; }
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
  AnsiString FArgument;
};

// Reference errors.
class EqlReferenceException : public EQuillonException {
 public:
  using EQuillonException::EQuillonException;
  const char* ClassName() const override { return "EqlReferenceException"; }
};

// Missing or unusable files, folders and streams.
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
  EqlLinguistXException(std::int32_t Code, AnsiString Argument, std::uint8_t Severity,
                        std::string_view Place, std::string Message, std::int32_t SystemCode = 0);
  const char* ClassName() const override { return "EqlLinguistXException"; }
  std::int32_t SystemCode() const { return FSystemCode; }

 private:
  std::int32_t FSystemCode;
};

// SystemCode: errno at construction when the code is 22601 or 22602 (loading a plug-in).
class EqlPluginException : public EQuillonException {
 public:
  EqlPluginException(std::int32_t Code, AnsiString Argument, std::uint8_t Severity,
                     std::string_view Place, std::string Message);
  const char* ClassName() const override { return "EqlPluginException"; }
  std::uint32_t SystemCode() const { return FSystemCode; }

 private:
  std::uint32_t FSystemCode = 0;
};

// The one way to raise: fills code, place, message and severity the same way everywhere.
template <class E = EQuillonException>
[[noreturn]] void Raise(std::int32_t Code, std::string_view Place, std::string Message,
                        AnsiString Argument = {}, std::uint8_t Severity = 0) {
  throw E(Code, std::move(Argument), Severity, Place, std::move(Message));
}

// printf-style "%s" substitution of one argument, as the message templates use it.
std::string FormatOne(std::string_view Template, std::string_view Argument);

}  // namespace quillon
