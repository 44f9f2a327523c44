// quillon-pub: inspects a publication (streams, header, article text). See --help.
#include <iostream>
#include <string>
#include <vector>

#include "PubCommands.h"
#include "engine/Engine.h"
#include "engine/ProgramFolder.h"
#include "platform/Interruption.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> Args(argv + 1, argv + argc);
  // The headless engine gives the tool the user's settings (the code page of 8-bit
  // text among them); a tool has no shared block and no data folder.
  std::filesystem::path Program;
  try {
    Program = quillon::ProgramFile();
  } catch (const std::exception& Error) {
    std::cerr << "quillon-pub: " << Error.what() << '\n';
    return quillon::pub::ExitBadInput;
  }
  quillon::TEngine Engine(quillon::TEngineOptions::ForTool(Program));
  if (!Engine.CreateSettings() || !Engine.Start()) return quillon::pub::ExitBadInput;
  const int Status = quillon::pub::Run(Args, std::cout, std::cerr, Engine.RenderServices());
  // A build stopped by a signal has cleaned up; it ends by that signal.
  std::cout.flush();
  quillon::EndByInterruption();
  return Status;
}
