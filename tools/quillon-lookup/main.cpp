// quillon-lookup: looks words up in the installed dictionaries, the way the program
// does, and prints the results as JSON lines or text. Without words it answers one
// query per line of standard input, flushing after each answer, so that another
// program can drive one process through a pipe. See --help.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "HtmlDocument.h"
#include "LookupOutput.h"
#include "RenderPool.h"
#include "engine/Engine.h"
#include "engine/ProgramFolder.h"
#include "platform/Exceptions.h"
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
  bool Analyse = false;
  bool Json = false;
  bool Text = false;
  bool Html = false;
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

// The language --lang names: a decimal identifier, else the first language one of whose
// code patterns matches; nullptr when none does.
const TLanguage* NamedLanguage(const std::string& Lang, const TLanguageCollection& Languages) {
  const bool Numeric = !Lang.empty() && Lang.find_first_not_of("0123456789") == std::string::npos;
  if (Numeric) {
    const unsigned long Id = std::stoul(Lang.substr(0, 9));
    return Id > 0 && Id < 256 ? Languages.FindById(static_cast<std::uint8_t>(Id)) : nullptr;
  }
  for (std::int32_t I = 0; I < Languages.Count(); ++I) {
    if (Languages[I].MatchesCode(Utf8ToAnsi(Lang))) return &Languages[I];
  }
  return nullptr;
}

// --analyse: the forms of Word in the language asked for, else in the language its
// context (or the word itself) scores highest for, else in the first installed language
// that yields any. A failing analysis is reported and its forms are left empty.
int Analyse(TEngine& Engine, const TOptions& Options) {
  if (Options.Words.size() != 1) {
    std::cerr << "quillon-lookup: --analyse takes one word\n";
    return ExitUsage;
  }
  const TLanguageCollection& Languages = *Engine.Languages();
  std::vector<const TLanguage*> Candidates;
  if (!Options.Lang.empty()) {
    const TLanguage* Named = NamedLanguage(Options.Lang, Languages);
    if (Named == nullptr) {
      std::cerr << "quillon-lookup: unknown language '" << Options.Lang << "'\n";
      return ExitUsage;
    }
    Candidates.push_back(Named);
  } else {
    const std::string& Sample = Options.Context.empty() ? Options.Words.front() : Options.Context;
    const std::vector<AnsiString> Words = SampleWords(Utf8ToWide(Sample));
    const TLanguage* Best = nullptr;
    std::int32_t BestScore = 0;
    for (std::int32_t I = 0; I < Languages.Count(); ++I) {
      const std::int32_t Score = Languages[I].Score(Words);
      if (Score > BestScore) {
        Best = &Languages[I];
        BestScore = Score;
      }
    }
    if (Best != nullptr) {
      Candidates.push_back(Best);
    } else {
      for (std::int32_t I = 0; I < Languages.Count(); ++I) Candidates.push_back(&Languages[I]);
    }
  }
  const std::string Folder = Engine.Settings()->Get(Setting::LinguistXPath);
  const AnsiString Word = Utf8ToAnsi(Options.Words.front());
  const AnsiString Context = Utf8ToAnsi(Options.Context);
  // One code point is one code-page character, so --pos is the analysis's offset too.
  const auto Cursor = static_cast<std::int32_t>(Options.Context.empty() ? -1 : Options.Pos);
  // Every language gives back at least the word itself: the first that finds more wins,
  // else the first that answered.
  std::string Language;
  std::vector<TAnalysedForm> Forms;
  for (const TLanguage* Candidate : Candidates) {
    std::vector<TAnalysedForm> Found;
    try {
      Found = Engine.Analysis()->Analyze(*Candidate, Folder, Word, Context, Cursor).Forms;
    } catch (const EQuillonException& Error) {
      Engine.Errors().HandleError(Error, true);
    }
    const bool More = std::any_of(Found.begin(), Found.end(),
                                  [&](const TAnalysedForm& Form) { return Form.Form != Word; });
    if (Language.empty() || More) {
      Language = AnsiToUtf8(Candidate->Name());
      Forms = std::move(Found);
    }
    if (More) break;
  }
  std::cout << lookup::AnalysisJsonLine(Options.Words.front(), Language, Forms) << '\n';
  std::cout.flush();
  return ExitOk;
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
  auto* NoAnalysis =
      App.add_flag("--no-analysis", Options.NoAnalysis, "Look up the literal word only");
  App.add_flag("--analyse", Options.Analyse,
               "Print the forms the linguistic analysis finds for WORD, as one JSON line")
      ->excludes(NoAnalysis);
  auto* Json = App.add_flag("--json", Options.Json, "One JSON object per word, one per line");
  auto* Text = App.add_flag("--text", Options.Text, "Readable text (the default)");
  auto* Html = App.add_flag(
      "--html", Options.Html,
      "Every result in one HTML document on standard output, for a browser to open as it is");
  Json->excludes(Text);
  Html->excludes(Json)->excludes(Text);
  App.add_flag("--articles", Options.Articles,
               "With --json: each hit's article text as \"record\" and its pages as "
               "\"shortHtml\" and \"fullHtml\"");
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
  EngineOptions.UseAnalysis = !Options.NoAnalysis;
  TEngine Engine(std::move(EngineOptions));
  Engine.Errors().SetPresenter(std::make_shared<TOneLinePresenter>());
  if (!Engine.CreateSettings() || !Engine.Start()) return ExitFailed;
  if (Options.Analyse) {
    const int Status = Analyse(Engine, Options);
    Engine.Stop();
    Engine.Errors().ReportDeferred();
    return Status;
  }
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

  // JSON carries what --articles asks for; text and HTML show the full pages.
  lookup::TReadOptions Read;
  Read.Records = Options.Json && Options.Articles;
  Read.ShortPages = Options.Json && Options.Articles;
  Read.FullPages = !Options.Json || Options.Articles;
  Read.Readable = !Options.Json && !Options.Html;
  // The articles of an answer's dictionaries render side by side on the machine's
  // other processors.
  lookup::TRenderPool Pool(lookup::TRenderPool::HelpersForMachine());
  // --html answers once, at the end: the document holds every word.
  std::vector<lookup::TAnswer> Answers;
  auto Answer = [&](const std::string& Word) {
    const std::int32_t Id =
        Collection.Search(Cursor, Utf8ToWide(Word), Context, -1, -1, Filter.get(), 0, 0);
    lookup::TAnswer Result =
        lookup::ReadAnswer(Collection, Word, Id < 0 ? 0 : Id, Read, Engine.Errors(), &Pool);
    if (Options.Html)
      Answers.push_back(std::move(Result));
    else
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
  if (Options.Html) {
    std::cout << lookup::HtmlDocument(Answers,
                                      lookup::MonikerLinks(*Engine.Moniker(), Engine.Errors()));
    std::cout.flush();
  }
  Engine.StopAtExit();
  Engine.Errors().ReportDeferred();
  return ExitOk;
}
