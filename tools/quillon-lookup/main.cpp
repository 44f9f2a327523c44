// quillon-lookup: looks words up in the installed dictionaries, the way the program
// does, and prints the results as JSON lines or text. Without words it answers one
// query per line of standard input, flushing after each answer, so that another
// program can drive one process through a pipe. Queries that wait are answered on a
// few engines at once and printed in their order. See --help.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "HtmlDocument.h"
#include "LookupWorkers.h"
#include "addons/AddonList.h"
#include "addons/ClaroTTS.h"
#include "addons/LocalVoice.h"
#include "answers/LookupArguments.h"
#include "answers/LookupOutput.h"
#include "answers/RenderPool.h"
#include "base/QuillonSettings.h"
#include "engine/Engine.h"
#include "engine/ProgramFolder.h"
#include "index/KeyDirectoryFile.h"
#include "platform/AtomicFile.h"
#include "platform/DescriptorTable.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "references/HwIndex.h"

namespace {

using namespace quillon;

constexpr int ExitOk = 0;
constexpr int ExitFailed = 1;  // the engine could not start
constexpr int ExitUsage = 2;   // a bad option or an unreadable data folder

// Every message of the engine as one line on standard error: a tool's output is read
// by people and scripts alike, and the details behind the program's dialog would
// only bury the one fact (which file, what went wrong). While a worker answers a
// query the lines are kept, to go out with the answer in query order; an engine
// beyond the first keeps quiet while it starts and stops, since the first one has
// already said what they would (a damaged publication, an unknown code page).
class TOneLinePresenter final : public TMessagePresenter {
 public:
  enum class TMode { Write, Keep, Quiet };
  explicit TOneLinePresenter(TMode Mode = TMode::Write) : FMode(Mode) {}

  int ShowMessageDialog(const std::string& Text, std::uint16_t Buttons, bool /*ShowDontAsk*/,
                        const std::string& /*Details*/, bool /*WithDetails*/,
                        bool& /*DontAsk*/) override {
    std::string Line = "quillon-lookup: ";
    for (const char Ch : Text) {
      if (Ch != '\r') Line += Ch == '\n' ? ' ' : Ch;
    }
    Line += '\n';
    {
      // Pages may report from the render pool's threads.
      const std::lock_guard Guard(FLock);
      if (FMode == TMode::Keep) {
        FKept += Line;
      } else if (FMode == TMode::Write) {
        std::fputs(Line.c_str(), stderr);
        std::fflush(stderr);
      }
    }
    if ((Buttons & DialogButton::OK) != 0) return ModalResult::Ok;
    return (Buttons & DialogButton::Yes) != 0 ? ModalResult::Yes : ModalResult::Cancel;
  }
  void SetMode(TMode Mode) {
    const std::lock_guard Guard(FLock);
    FMode = Mode;
  }
  std::string TakeKept() {
    const std::lock_guard Guard(FLock);
    return std::exchange(FKept, {});
  }

 private:
  std::mutex FLock;
  TMode FMode;
  std::string FKept;
};

struct TOptions {
  std::vector<std::string> DataFolders;
  std::string Lang;
  std::string Context;
  std::int64_t Pos = 0;
  bool NoAnalysis = false;
  bool NoKeyCache = false;
  bool Analyse = false;
  bool Json = false;
  bool Text = false;
  bool Html = false;
  bool Articles = false;
  bool Headwords = false;
  std::string From;
  std::int64_t Count = 50;
  std::vector<std::string> Words;
};

bool IsDecimal(std::string_view Text) {
  return !Text.empty() && Text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Text as a decimal number from 0 to Most, written in digits only; nullopt for anything
// else (a sign, blanks, another base, an exponent, a value out of range).
std::optional<std::int64_t> WholeNumber(std::string_view Text, std::int64_t Most) {
  if (!IsDecimal(Text)) return std::nullopt;
  std::int64_t Value = 0;
  const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Error != std::errc() || End != Text.data() + Text.size() || Value > Most) return std::nullopt;
  return Value;
}

bool InputIsFile() {
  struct stat Status {};
  return fstat(STDIN_FILENO, &Status) == 0 && S_ISREG(Status.st_mode);
}

bool ReadableFolder(const std::string& Folder) {
  std::error_code Error;
  return std::filesystem::is_directory(Folder, Error) && access(Folder.c_str(), R_OK | X_OK) == 0;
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

// --headwords: the merged list of the language asked for (else the first with
// headwords), brought up to date first, from the first word not before --from.
int ListHeadwords(TEngine& Engine, const TOptions& Options) {
  THwIndex Index(DefaultHeadwordFolder(), Engine.Settings()->Get(Setting::WordListPassword));
  try {
    Index.Load();
  } catch (const EQuillonException& Error) {
    // A damaged record is rebuilt: every list is out of date then.
    Engine.Errors().HandleError(Error, true);
  }
  const TLanguageCollection& Languages = *Engine.Languages();
  const auto CaptionOf = [&Languages](std::int32_t Id) {
    const TLanguage* Language =
        Id > 0 && Id < 256 ? Languages.FindById(static_cast<std::uint8_t>(Id)) : nullptr;
    return Language != nullptr ? Language->Name() : AnsiString();
  };
  try {
    if (Index.NeedsUpdate(HwSources(*Engine.References()), CaptionOf))
      Index.Rebuild(false, {}, [&](const std::exception& Error) {
        if (const auto* Own = dynamic_cast<const EQuillonException*>(&Error))
          Engine.Errors().HandleError(*Own, true);
      });
  } catch (const EQuillonException& Error) {
    Engine.Errors().HandleError(Error, true);
    return ExitFailed;
  }
  const TLangIndex* Chosen = nullptr;
  if (!Options.Lang.empty()) {
    const TLanguage* Named = NamedLanguage(Options.Lang, Languages);
    if (Named == nullptr) {
      std::cerr << "quillon-lookup: unknown language '" << Options.Lang << "'\n";
      return ExitUsage;
    }
    Chosen = Index.FindByLanguage(Named->Id());
  } else {
    for (const auto& Language : Index.Languages()) {
      if (Language->HeadwordCount > 0) {
        Chosen = Language.get();
        break;
      }
    }
  }
  TWordList List;
  if (Chosen != nullptr) {
    try {
      Index.LoadWords(*Chosen, List);
    } catch (const EQuillonException& Error) {
      Engine.Errors().HandleError(Error, true);
      return ExitFailed;
    }
  }
  const std::size_t First = THwIndex::FirstNotBefore(List, Utf8ToWide(Options.From));
  const std::size_t End = std::min(
      List.Count(), First + static_cast<std::size_t>(std::max<std::int64_t>(Options.Count, 0)));
  if (Options.Json) {
    nlohmann::json Array = nlohmann::json::array();
    for (std::size_t I = First; I < End; ++I) Array.push_back(WideToUtf8(List[I]));
    std::cout << Array.dump() << '\n';
  } else {
    for (std::size_t I = First; I < End; ++I) std::cout << WideToUtf8(List[I]) << '\n';
  }
  std::cout.flush();
  return ExitOk;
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

// What every query of a run is looked up and read with.
struct TQuerySetup {
  std::string Context;
  std::int64_t Position = 0;  // in code points
  // --lang's languages (identifiers are the same in every engine of the run).
  std::optional<std::vector<std::uint8_t>> Languages;
  lookup::TReadOptions Read;
  bool Json = false;
  bool Html = false;
  lookup::TRenderPool* Pool = nullptr;
};

// What an answer gathers before it goes on in a part of its own: a normal answer goes
// in one piece, a long one in parts of about this size.
constexpr std::size_t AnswerPartBytes = std::size_t{64} * 1024;

// A lookup worker over one engine: the first engine of the run, or one of its own.
class TEngineWorker final : public lookup::TLookupWorker {
 public:
  TEngineWorker(TEngine& Engine, std::shared_ptr<TOneLinePresenter> Presenter,
                const TQuerySetup& Setup)
      : FEngine(Engine), FPresenter(std::move(Presenter)), FSetup(Setup) {}
  TEngineWorker(std::unique_ptr<TEngine> Engine, std::shared_ptr<TOneLinePresenter> Presenter,
                const TQuerySetup& Setup)
      : TEngineWorker(*Engine, std::move(Presenter), Setup) {
    FOwned = std::move(Engine);
  }
  ~TEngineWorker() override {
    if (FOwned == nullptr) return;
    FPresenter->SetMode(TOneLinePresenter::TMode::Quiet);
    FOwned->Stop();
    // What failed unseen in this engine is its own, not a repeat of the first's.
    FPresenter->SetMode(TOneLinePresenter::TMode::Write);
    FOwned->Errors().ReportDeferred();
  }
  TEngineWorker(const TEngineWorker&) = delete;
  TEngineWorker& operator=(const TEngineWorker&) = delete;

  lookup::TQueryAnswer Answer(const std::string& Word, bool Alone,
                              lookup::TAnswerParts& Parts) override {
    // The request org.quillon.Lookup makes in the program for the same arguments.
    TLookupRequest Request = lookup::ToolRequest(Word, FSetup.Context, FSetup.Position);
    Request.Languages = FSetup.Languages;
    const std::shared_ptr<TLookupResults> Results = FEngine.Lookups()->Lookup(Request);
    lookup::TQueryAnswer Answer;
    Answer.LookupId = std::max(0, Results->LookupId());
    // The render pool's threads help an answer that is the only one under way (one
    // word over many dictionaries); with several, the workers keep the processors busy.
    lookup::TRenderPool* Pool = Alone ? FSetup.Pool : nullptr;
    if (FSetup.Html) {
      Answer.Kept =
          lookup::ReadAnswer(*Results, Word, Answer.LookupId, FSetup.Read, FEngine.Errors(), Pool);
    } else {
      // Written as it is read: a long answer goes on in parts.
      lookup::WriteAnswer(*Results, Word,
                          FSetup.Json ? lookup::TAnswerFormat::Json : lookup::TAnswerFormat::Text,
                          FSetup.Read, FEngine.Errors(), Pool, [&](std::string& Text) {
                            Answer.Text += Text;
                            if (Answer.Text.size() < AnswerPartBytes) return;
                            lookup::TQueryAnswer Part;
                            Part.LookupId = Answer.LookupId;
                            Part.Text = std::exchange(Answer.Text, {});
                            Part.Messages = FPresenter->TakeKept();
                            Parts.Send(std::move(Part));
                          });
    }
    Answer.Messages = FPresenter->TakeKept();
    return Answer;
  }

 private:
  TEngine& FEngine;
  std::unique_ptr<TEngine> FOwned;
  std::shared_ptr<TOneLinePresenter> FPresenter;
  const TQuerySetup& FSetup;
};

// --say: what the program would speak, written as a WAV file. The speech add-on the
// viewer would use (the user's or the machine's) decides between its service and the
// computer's voice.
int Say(const std::string& Text, const std::string& Lang, const std::filesystem::path& Wav) {
  std::int32_t LanguageId = 1033;
  if (!Lang.empty()) {
    LanguageId = LanguageIdOfCode(Lang);
    if (LanguageId <= 0) {
      std::cerr << "quillon-lookup: --lang '" << DisplayPath(Lang)
                << "': not a language code (\"nb\", \"en\") or Windows language id\n";
      return ExitUsage;
    }
  }
  try {
    TAddonList Addons(TAddonList::DefaultReadOnlyFolders(ProgramFolder()),
                      TAddonList::DefaultUserFolder());
    Addons.Load();
    Addons.ReadAll();
    TClaroTTS Speech;
    for (int I = 0; I < Addons.Count(); ++I) {
      const TAddonItem* Item = Addons.Items(I);
      if (Item->Active && Item->KindByte() == static_cast<std::uint8_t>(TAddonKind::Speech)) {
        Speech.Configure(Item);
      }
    }
    const TSpeechResult Result =
        Speech.Fetch(Lang.empty() ? Speech.DefaultLanguage() : LanguageId, Text);
    if (!Result.ServiceError.empty()) {
      std::cerr << "quillon-lookup: " << Result.ServiceError << "; the computer's voice spoke\n";
    }
    WriteFileAtomically(Wav, Result.Wav);
  } catch (const EQuillonException& Error) {
    std::cerr << "quillon-lookup: " << Error.Message() << '\n';
    return ExitFailed;
  }
  return ExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts: hundreds of publications and their key directories are
  // opened while the lookup workers run.
  RaiseOpenFileLimit();
  ReserveDescriptorTable();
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
  std::string PosText;
  auto* Pos = App.add_option("--pos", PosText,
                             "Offset of the word in the context, in code points (0-based)")
                  ->type_name("N");
  auto* NoAnalysis =
      App.add_flag("--no-analysis", Options.NoAnalysis, "Look up the literal word only");
  App.add_flag("--no-key-cache", Options.NoKeyCache,
               "Neither read nor write the key directories in the user's cache folder");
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
  App.add_flag("--headwords", Options.Headwords,
               "List the merged headwords of one language (--lang; default: the first with "
               "headwords) instead of looking words up");
  App.add_option("--from", Options.From,
                 "With --headwords: start at the first word not before TEXT")
      ->type_name("TEXT");
  App.add_option("--count", Options.Count, "With --headwords: how many words (default 50)")
      ->type_name("N")
      ->check(CLI::Range(std::int64_t{0}, std::int64_t{100000000}));
  std::string SayText;
  std::string WavFile;
  auto* SayOption = App.add_option("--say", SayText,
                                   "Speak TEXT as the viewer would, into the file given by --wav")
                        ->type_name("TEXT");
  auto* WavOption =
      App.add_option("--wav", WavFile, "With --say: the WAV file to write")->type_name("FILE");
  SayOption->needs(WavOption);
  WavOption->needs(SayOption);
  App.add_option("WORD", Options.Words, "Words to look up; without any, one per line of input");
  try {
    App.parse(argc, argv);
  } catch (const CLI::ParseError& Error) {
    return App.exit(Error) == 0 ? ExitOk : ExitUsage;
  }
  if (SayOption->count() > 0) {
    if (SayText.empty()) {
      std::cerr << "quillon-lookup: --say needs a text\n";
      return ExitUsage;
    }
    return Say(SayText, Options.Lang, WavFile);
  }
  if (Pos->count() > 0 && Options.Context.empty()) {
    std::cerr << "quillon-lookup: --pos needs --context\n";
    return ExitUsage;
  }
  if (Pos->count() > 0) {
    const std::int64_t Length = lookup::CodePointCount(Options.Context);
    const auto Position = WholeNumber(PosText, Length);
    if (!Position) {
      std::cerr << "quillon-lookup: --pos '" << DisplayPath(PosText)
                << "': a position in the context is a whole number from 0 to " << Length
                << " (the context's length in code points)\n";
      return ExitUsage;
    }
    Options.Pos = *Position;
  }
  if (IsDecimal(Options.Lang) && !WholeNumber(Options.Lang, 255).value_or(0)) {
    std::cerr << "quillon-lookup: --lang '" << Options.Lang
              << "': a language identifier is a number from 1 to 255\n";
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
  if (!Options.NoKeyCache) EngineOptions.KeyDirectoryFolder = DefaultKeyDirectoryFolder();
  EngineOptions.UseDataFolder = true;
  EngineOptions.DataFolders = Options.DataFolders;
  EngineOptions.UseAnalysis = !Options.NoAnalysis;
  // Further engines read the settings the first one keeps and never write them.
  TEngineOptions MoreOptions = EngineOptions;
  MoreOptions.MakeSettings = [Program](TErrorHandler& Errors) {
    return CreateQuillonSettings(Program, Errors, TRegistryStore::TMode::ReadOnly);
  };
  TEngine Engine(std::move(EngineOptions));
  auto Presenter = std::make_shared<TOneLinePresenter>();
  Engine.Errors().SetPresenter(Presenter);
  if (!Engine.CreateSettings()) return ExitFailed;
  if (Options.Headwords) {
    if (!Options.Words.empty()) {
      std::cerr << "quillon-lookup: --headwords takes no words\n";
      return ExitUsage;
    }
    if (!Engine.Start()) return ExitFailed;
    const int Status = ListHeadwords(Engine, Options);
    Engine.Stop();
    Engine.Errors().ReportDeferred();
    return Status;
  }

  TQuerySetup Setup;
  Setup.Context = Options.Context;
  Setup.Position = Options.Pos;
  Setup.Json = Options.Json;
  Setup.Html = Options.Html;
  // JSON carries what --articles asks for; text and HTML show the full pages.
  Setup.Read.Records = Options.Json && Options.Articles;
  Setup.Read.ShortPages = Options.Json && Options.Articles;
  Setup.Read.FullPages = !Options.Json || Options.Articles;
  Setup.Read.Readable = !Options.Json && !Options.Html;
  // The articles of an answer's dictionaries render side by side on the machine's
  // other processors.
  lookup::TRenderPool Pool(lookup::TRenderPool::HelpersForMachine());
  Setup.Pool = &Pool;

  // Each worker has an engine of its own (collection, publications, caches): nothing
  // is shared between the threads but what the engine libraries guard themselves.
  // A further engine that cannot be made leaves the queries to the others; the first
  // one started from the same settings and data and has reported what there was.
  auto MakeWorker = [&](unsigned /*Number*/) -> std::unique_ptr<lookup::TLookupWorker> {
    try {
      auto More = std::make_unique<TEngine>(MoreOptions);
      auto Quiet = std::make_shared<TOneLinePresenter>(TOneLinePresenter::TMode::Quiet);
      More->Errors().SetPresenter(Quiet);
      if (!More->CreateSettings() || !More->Start()) return nullptr;
      Quiet->SetMode(TOneLinePresenter::TMode::Keep);
      return std::make_unique<TEngineWorker>(std::move(More), Quiet, Setup);
    } catch (const std::exception&) {
      return nullptr;
    }
  };
  // --html answers once, at the end: the document holds every word.
  std::vector<lookup::TAnswer> Answers;
  // Lookups that found anything, numbered in query order as one collection numbers them.
  std::int32_t Found = 0;
  // The number of the answer whose parts are going out.
  std::int32_t Id = 0;
  auto Deliver = [&](lookup::TQueryAnswer& Answer) {
    if (!Answer.Messages.empty()) {
      std::fputs(Answer.Messages.c_str(), stderr);
      std::fflush(stderr);
    }
    if (Answer.First) Id = Answer.LookupId > 0 ? ++Found : 0;
    if (Options.Html) {
      if (!Answer.Last) return;
      Answer.Kept->LookupId = Id;
      Answers.push_back(std::move(*Answer.Kept));
    } else if (Options.Json) {
      if (Answer.First) std::cout << lookup::JsonLineHead(Answer.Query, Id);
      std::cout << Answer.Text;
      if (Answer.Last) std::cout << "}\n";
    } else {
      std::cout << Answer.Text;
    }
  };
  auto Flush = [] { std::cout.flush(); };
  // A file on standard input holds its queries already: reading the first few before
  // the first engine starts waits for nobody, and lets the further engines start beside
  // it. A pipe is read only once the first engine can answer, line by line.
  lookup::TLookupWorkers Workers(lookup::TLookupWorkers::WorkersForMachine(), MakeWorker, Deliver,
                                 Flush);
  auto ReadQuery = [](std::string& Line) {
    if (!std::getline(std::cin, Line)) return false;
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    return true;
  };
  bool InputDone = !Options.Words.empty();
  if (!Options.Analyse) {
    if (!Options.Words.empty()) {
      for (const auto& Word : Options.Words) Workers.Add(Word);
      Workers.Close();
    } else if (InputIsFile()) {
      std::string Line;
      for (unsigned I = 0; I < lookup::TLookupWorkers::WorkersForMachine() && !InputDone; ++I) {
        if (ReadQuery(Line))
          Workers.Add(Line);
        else
          InputDone = true;
      }
      if (InputDone) Workers.Close();
    }
  }
  if (!Engine.Start()) return ExitFailed;
  if (Options.Analyse) {
    const int Status = Analyse(Engine, Options);
    Engine.Stop();
    Engine.Errors().ReportDeferred();
    return Status;
  }

  if (!Options.Lang.empty()) {
    std::string Problem;
    Setup.Languages = lookup::NamedLanguages(Options.Lang, *Engine.Lookups(), Problem);
    if (!Setup.Languages) {
      std::cerr << "quillon-lookup: unknown language '" << Options.Lang << "'\n";
      return ExitUsage;
    }
  }
  // The workers write the answers and flush them themselves; reading the next line
  // must not flush standard output under their hands.
  std::cin.tie(nullptr);
  Presenter->SetMode(TOneLinePresenter::TMode::Keep);
  {
    TEngineWorker First(Engine, Presenter, Setup);
    // This thread answers with the first engine; standard input is read beside it.
    std::thread Reader;
    if (!InputDone) {
      Reader = std::thread([&Workers, &ReadQuery] {
        std::string Line;
        while (ReadQuery(Line)) Workers.Add(Line);
        Workers.Close();
      });
    }
    Workers.Serve(First);
    if (Reader.joinable()) Reader.join();
  }
  Presenter->SetMode(TOneLinePresenter::TMode::Write);
  if (Options.Html) {
    std::cout << lookup::HtmlDocument(Answers,
                                      lookup::MonikerLinks(*Engine.Moniker(), Engine.Errors()));
    std::cout.flush();
  }
  Engine.StopAtExit();
  Engine.Errors().ReportDeferred();
  return ExitOk;
}
