#include "base/ErrorHandler.h"

#include <sys/utsname.h>

#include <cstdio>
#include <fstream>
#include <new>

#include "platform/Text.h"

#ifndef QUILLON_VERSION_STRING
#define QUILLON_VERSION_STRING "0.0.0.0"
#endif

namespace quillon {
namespace {

THeadlessPresenter GHeadless;
TMessagePresenter* GPresenter = &GHeadless;
TErrorSwitches* GSwitches = nullptr;

std::string OsProductName() {
  std::ifstream In("/etc/os-release");
  std::string Line;
  while (std::getline(In, Line)) {
    if (Line.rfind("PRETTY_NAME=", 0) == 0) {
      std::string Value = Line.substr(12);
      if (Value.size() >= 2 && Value.front() == '"' && Value.back() == '"')
        Value = Value.substr(1, Value.size() - 2);
      return Value;
    }
  }
  return {};
}

std::string MemoryStatus() {
  std::ifstream In("/proc/meminfo");
  std::string Line;
  std::string Result;
  while (std::getline(In, Line)) {
    if (Line.rfind("MemTotal:", 0) == 0 || Line.rfind("MemAvailable:", 0) == 0 ||
        Line.rfind("SwapTotal:", 0) == 0 || Line.rfind("SwapFree:", 0) == 0)
      Result += "\r\n" + Line;
  }
  return Result;
}

}  // namespace

int THeadlessPresenter::ShowMessageDialog(const std::string& Text, std::uint16_t /*Buttons*/,
                                          bool /*ShowDontAsk*/, const std::string& Details,
                                          bool WithDetails, bool& /*DontAsk*/) {
  std::string Out = "quillon: " + Text + "\n";
  if (WithDetails && !Details.empty()) {
    for (char Ch : Details) {
      if (Ch != '\r') Out += Ch;
    }
    Out += "\n";
  }
  std::fputs(Out.c_str(), stderr);
  return mrOk;
}

int ShowMessageDialog(const std::string& Text, std::uint16_t Buttons, bool ShowDontAsk,
                      const std::string& Details, bool WithDetails, bool& DontAsk) {
  return GPresenter->ShowMessageDialog(Text, Buttons, ShowDontAsk, Details, WithDetails, DontAsk);
}

void TErrorHandler::SetPresenter(TMessagePresenter* Presenter) {
  GPresenter = Presenter != nullptr ? Presenter : &GHeadless;
}

void TErrorHandler::SetSwitches(TErrorSwitches* Switches) { GSwitches = Switches; }

void TErrorHandler::RecordError(const std::exception& /*E*/) {}

bool TErrorHandler::IsSuppressed(const EQuillonException& E) {
  return GSwitches != nullptr && !GSwitches->GetErrorShown(E.Code());
}

void TErrorHandler::Suppress(const EQuillonException& E) {
  if (GSwitches != nullptr) GSwitches->SetErrorShown(E.Code(), false);
}

std::string TErrorHandler::MainText(const std::exception& E) {
  if (const auto* Q = dynamic_cast<const EQuillonException*>(&E)) {
    std::string Text = FormatErrorText(Q->Code(), Q->Argument());
    return Text.empty() ? Q->Message() : Text;
  }
  return E.what();
}

std::string TErrorHandler::Details(const std::exception& E) {
  std::string Result;
  if (const auto* Q = dynamic_cast<const EQuillonException*>(&E)) {
    Result = "Error # " + std::to_string(Q->Code()) + "\r\n" + Q->Message() + "\r\n" +
             "Error class: " + Q->ClassName() + "\r\n" + "Source: " + Q->PlacesText();
  } else {
    Result = "Class: " + ExceptionClassName(E);
    if (dynamic_cast<const std::bad_alloc*>(&E) != nullptr) Result += MemoryStatus();
  }
  Result += "\r\nVersion: " QUILLON_VERSION_STRING;
  struct utsname Uts {};
  Result += "\r\n" + OsProductName();
  if (uname(&Uts) == 0) Result += std::string("\r\n") + Uts.sysname + " " + Uts.release;
  return Result;
}

void TErrorHandler::ShowError(const std::exception& E) {
  const auto* Q = dynamic_cast<const EQuillonException*>(&E);
  const bool ShowDontAsk = Q != nullptr && Q->Severity() != 2;
  bool DontAsk = false;
  ShowMessageDialog(MainText(E), dbOK, ShowDontAsk, Details(E), true, DontAsk);
  if (ShowDontAsk && DontAsk) Suppress(*Q);
}

void TErrorHandler::HandleError(const std::exception& E, bool Display) {
  // The handler must not fail: whatever goes wrong while reporting is dropped.
  try {
    RecordError(E);
    if (!Display) return;
    if (const auto* Q = dynamic_cast<const EQuillonException*>(&E);
        Q != nullptr && IsSuppressed(*Q))
      return;
    ShowError(E);
  } catch (const std::exception& Inner) {
    std::fprintf(stderr, "quillon: error while reporting an error: %s\n", Inner.what());
  }
}

void TErrorHandler::ReportError(EQuillonException& E, std::uint8_t Severity) {
  E.SetSeverity(Severity);
  HandleError(E, true);
}

}  // namespace quillon
