// quillon-lookup: looks words up in the installed dictionaries, the way the program
// does, and prints the results as JSON lines or text. Without words it answers one
// query per line of standard input, flushing after each answer, so that another
// program can drive one process through a pipe. See --help.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "LookupOutput.h"
#include "engine/Engine.h"
#include "engine/ProgramFolder.h"
#include "platform/Text.h"
#include "references/LanguageRef.h"

namespace {

using namespace quillon;

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;  // the engine could not start
constexpr int ExitUsage = 2;   // a bad option or an unreadable data folder

// Every message of the engine as one line on standard error: a tool's output is read
// by people and scripts alike, and the details behind the program's dialog would
// only bury the one fact (which file, what went wrong).
class TOneLinePresenter final : public TMessagePresenter {
 public:
  int ShowMessageDialog(const std::string& Text, std::uint16_t Buttons, bool /*ShowDontAsk*/,
                        const std::string& /*Details*/, bool /*WithDetails*/,
                        bool& /*DontAsk*/) override {
    std::string Line;
    for (const char Ch : Text) {
      if (Ch != '\r') Line += Ch == '\n' ? ' ' : Ch;
    }
    std::fprintf(stderr, "quillon-lookup: %s\n", Line.c_str());
    std::fflush(stderr);
    if ((Buttons & DialogButton::OK) != 0) return ModalResult::Ok;
    return (Buttons & DialogButton::Yes) != 0 ? ModalResult::Yes : ModalResult::Cancel;
  }
};

struct TOptions {
  std::vector<std::string> DataFolders;
  std::string Lang;
  std::string Context;
  std::int64_t Pos = 0;
  bool NoAnalysis = false;
  bool Json = false;
  bool Text = false;
  bool Articles = false;
  std::vector<std::string> Words;
};

bool ReadableFolder(const std::string& Folder) {
  std::error_code Error;
  return std::filesystem::is_directory(Folder, Error) && access(Folder.c_str(), R_OK | X_OK) == 0;
}

// The language filter of --lang: a decimal identifier, else a language code.
std::unique_ptr<TLanguageRef> MakeFilter(const std::string& Lang,
                                         const TLanguageCollection& Languages, std::int32_t Limit) {
  auto Filter = std::make_unique<TLanguageRef>(Languages, Limit);
  const bool Numeric = !Lang.empty() && Lang.find_first_not_of("0123456789") == std::string::npos;
  const std::int32_t Chosen =
      Numeric ? Filter->AddIds(Utf8ToAnsi(Lang)) : Filter->Detect({}, {}, Utf8ToAnsi(Lang));
  if (Chosen == 0) return nullptr;
  return Filter;
}

}  // namespace

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  TOptions Options;
  CLI::App App("Looks words up in the installed dictionaries.", "quillon-lookup");
  App.add_option("--data", Options.DataFolders,
                 "A data folder to use instead of the configured one (repeatable)")
      ->type_name("DIR")
      ->allow_extra_args(false);
  App.add_option("--lang", Options.Lang, "Only dictionaries of this language (code or identifier)")
      ->type_name("CODE|ID");
  App.add_option("--context", Options.Context, "The sentence the word stands in")
      ->type_name("TEXT");
  auto* Pos = App.add_option("--pos", Options.Pos,
                             "Offset of the word in the context, in code points (0-based)")
                  ->type_name("N")
                  ->check(CLI::NonNegativeNumber);
  App.add_flag("--no-analysis", Options.NoAnalysis, "Look up the literal word only");
  auto* Json = App.add_flag("--json", Options.Json, "One JSON object per word, one per line");
  auto* Text = App.add_flag("--text", Options.Text, "Readable text (the default)");
  Json->excludes(Text);
  App.add_flag("--articles", Options.Articles,
               "With --json: each hit's article text as \"record\"");
  App.add_option("WORD", Options.Words, "Words to look up; without any, one per line of input");
  try {
    App.parse(argc, argv);
  } catch (const CLI::ParseError& Error) {
    return App.exit(Error) == 0 ? ExitOk : ExitUsage;
  }
  if (Pos->count() > 0 && Options.Context.empty()) {
    std::cerr << "quillon-lookup: --pos needs --context\n";
    return ExitUsage;
  }
  for (const auto& Folder : Options.DataFolders) {
    if (!ReadableFolder(Folder)) {
      std::cerr << "quillon-lookup: the data folder '" << DisplayPath(Folder)
                << "' cannot be read\n";
      return ExitUsage;
    }
  }

  std::filesystem::path Program;
  try {
    Program = ProgramFile();
  } catch (const std::exception& Error) {
    std::cerr << "quillon-lookup: " << Error.what() << '\n';
    return ExitFailed;
  }
  TEngineOptions EngineOptions = TEngineOptions::ForTool(Program);
  EngineOptions.UseDataFolder = true;
  EngineOptions.DataFolders = Options.DataFolders;
  TEngine Engine(std::move(EngineOptions));
  Engine.Errors().SetPresenter(std::make_shared<TOneLinePresenter>());
  if (!Engine.CreateSettings() || !Engine.Start()) return ExitFailed;
  TReferenceCollection& Collection = *Engine.References();

  std::unique_ptr<TLanguageRef> Filter;
  if (!Options.Lang.empty()) {
    Filter = MakeFilter(Options.Lang, *Engine.Languages(),
                        Engine.Settings()->Get(Setting::LanguageLimit));
    if (Filter == nullptr) {
      std::cerr << "quillon-lookup: unknown language '" << Options.Lang << "'\n";
      return ExitUsage;
    }
  }
  const WideString Context = Utf8ToWide(Options.Context);
  const std::int32_t Cursor = lookup::Utf16Offset(Options.Context, Options.Pos);

  auto Answer = [&](const std::string& Word) {
    const std::int32_t Id =
        Collection.Search(Cursor, Utf8ToWide(Word), Context, -1, -1, Filter.get(), 0, 0);
    const lookup::TAnswer Result = lookup::ReadAnswer(
        Collection, Word, Id < 0 ? 0 : Id, Options.Articles || !Options.Json, Engine.Errors());
    std::cout << (Options.Json ? lookup::JsonLine(Result) + "\n" : lookup::TextAnswer(Result));
  };
  if (!Options.Words.empty()) {
    for (const auto& Word : Options.Words) Answer(Word);
    std::cout.flush();
  } else {
    std::string Line;
    while (std::getline(std::cin, Line)) {
      if (!Line.empty() && Line.back() == '\r') Line.pop_back();
      Answer(Line);
      std::cout.flush();
    }
  }
  Engine.Stop();
  Engine.Errors().ReportDeferred();
  return ExitOk;
}
