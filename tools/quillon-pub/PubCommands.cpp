/*
 * Implements the quillon-pub command line. Run answers help, Dispatch parses the arguments with
 * CLI11 and calls the one chosen command, and each command writes its answer to Out. The streams,
 * cat, info and text commands read through TPublication, which holds the loader and header for the
 * command's life; headwords, search, article and render use TIndexedPublication. Dispatch keeps a
 * Context string naming what is being read, so that Run can prefix errors raised deep in the
 * reading code. EPubError carries its own exit status, while Run maps every other exception it
 * catches to ExitBadInput.
 */
#include "PubCommands.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <memory>
#include <ostream>

#include "BuildCommand.h"
#include "articles/IndexedPublication.h"
#include "platform/Exceptions.h"
#include "platform/Text.h"
#include "storage/CompressedFile.h"
#include "storage/PublicationFormat.h"
#include "storage/Scrambling.h"
#include "storage/SimpleFile.h"
#include "storage/StreamLoader.h"
#include "storage/TextLines.h"
#include "storage/qLDictionaryHeader.h"
#include "storage/qLStream.h"

namespace quillon::pub {
namespace {

// A failure the user can act on, reported as "quillon-pub: <Where>: <What>".
struct EPubError {
  // The exit status Run returns for this error.
  int Status;
  // The file or stream the error concerns; when empty, the message leaves the place out.
  std::string Where;
  std::string What;
};

// Usage errors name no place, and Run adds the hint to try --help for them.
[[noreturn]] void Usage(const std::string& What) { throw EPubError{ExitUsage, {}, What}; }

// Everything the commands share: the open container and its header.
class TPublication {
 public:
  explicit TPublication(const std::string& Path) : FPath(Path) {
    FLoader = OpenPublicationForReading(Path);
    // A publication without a header reads as one with every value empty, as the
    // engine reads it; its streams then count as those of a product publication.
    FHasHeader = FLoader->StreamExists(HeaderStreamName);
    // The header is read once here, and every later Open asks it for the publication type.
    if (FHasHeader)
      FHeader = ReadDictionaryHeader(*FLoader);
    else
      FHeader = std::make_unique<TqLDictionaryHeader>();
  }

  bool HasHeader() const { return FHasHeader; }

  TStreamLoader& Loader() { return *FLoader; }
  const TqLDictionaryHeader& Header() const { return *FHeader; }
  const std::string& Path() const { return FPath; }

  // The stream Name, descrambled as the stream table says unless Raw.
  std::unique_ptr<TqLStream> Open(const AnsiString& Name, bool Raw = false) {
    // A missing stream becomes a bad-input error that names the publication.
    if (!FLoader->StreamExists(Name))
      throw EPubError{ExitBadInput, FPath, "no stream '" + AnsiToUtf8(Name) + "'"};
    std::unique_ptr<TqLStream> Stream = FLoader->OpenStream(Name);
    // With Raw the key stays unset, so cat --raw writes the bytes as stored.
    if (!Raw && IsStreamScrambled(Name, FHeader->GetPublicationType())) Stream->SetKey(StreamKey);
    // One raw stream held open for the whole command instead of a reopen per read.
    Stream->SetKeepOpen(true);
    return Stream;
  }

 private:
  std::string FPath;
  std::unique_ptr<TLocalStreamLoader> FLoader;
  std::unique_ptr<TqLDictionaryHeader> FHeader;
  bool FHasHeader = false;
};

int Streams(TPublication& Pub, std::ostream& Out) {
  // Sorting by name keeps the listing independent of the container's order; each line is size,
  // TAB, name.
  std::vector<TStreamInfo> Streams = Pub.Loader().GetStreamNames();
  std::sort(Streams.begin(), Streams.end(),
            [](const TStreamInfo& A, const TStreamInfo& B) { return A.Name < B.Name; });
  for (const auto& Stream : Streams) Out << Stream.Size << '\t' << AnsiToUtf8(Stream.Name) << '\n';
  return ExitOk;
}

int Cat(TPublication& Pub, const std::string& Name, bool Raw, std::ostream& Out,
        std::string& Context) {
  // Set before opening, so an error from the loader or from reading is reported against this
  // stream.
  Context = Pub.Path() + ": stream '" + Name + "'";
  std::unique_ptr<TqLStream> Stream = Pub.Open(Utf8ToAnsi(Name), Raw);
  std::string Chunk(65536, '\0');
  for (;;) {
    // Reads 64 KiB pieces until Read returns zero or less, so a stream of any size needs only one
    // buffer.
    const std::int32_t N = Stream->Read(Chunk.data(), static_cast<std::int32_t>(Chunk.size()));
    if (N <= 0) break;
    Out.write(Chunk.data(), N);
  }
  return ExitOk;
}

int Info(TPublication& Pub, bool Json, std::ostream& Out) {
  // An empty answer would pass a damaged publication for one with nothing to say.
  if (!Pub.HasHeader())
    throw EPubError{
        ExitBadInput, Pub.Path(),
        std::string("no stream ") + HeaderStreamName + ", which every publication holds"};
  // Without --json the header lines go out as stored, converted to UTF-8.
  const std::vector<AnsiString>& Lines = Pub.Header().Lines();
  if (!Json) {
    for (const auto& Line : Lines) Out << AnsiToUtf8(Line) << '\n';
    return ExitOk;
  }
  // The first line of a name is the one the engine reads; later ones and lines without
  // a name would only make the object ambiguous. Ordered: the header's own order.
  nlohmann::ordered_json Object = nlohmann::ordered_json::object();
  for (const TNameValue& Pair : Pub.Header().NamedValues())
    Object[AnsiToUtf8(AnsiString(Pair.Name))] = AnsiToUtf8(AnsiString(Pair.Value));
  WriteJson(Object, Out);
  return ExitOk;
}

int Text(TPublication& Pub, std::int32_t Offset, std::int32_t Count, std::ostream& Out,
         std::string& Context) {
  // The generation derived from FormatVersion decides which streams hold the article text and
  // whether a .cbh table comes with them.
  const std::int32_t Version = Pub.Header().GetFormatVersion();
  const TFormatGeneration Generation = GenerationOf(Version);
  std::unique_ptr<TqLStream> Table;
  std::unique_ptr<TqLStream> Data;
  // File reads through Table and Data. Being declared after them, it is destroyed before them, so
  // they outlive it.
  std::unique_ptr<TBaseFile> File;
  std::string Names;
  switch (Generation) {
    case TFormatGeneration::Gen20:
      Names = "article.cbh/article.dat";
      // Context is set in each case before Open, so a missing stream or failed read names the
      // streams being read.
      Context = Pub.Path() + ": " + Names;
      Table = Pub.Open("article.cbh");
      Data = Pub.Open("article.dat");
      File = std::make_unique<TCompressedFile>(Table.get(), Data.get());
      break;
    case TFormatGeneration::Later1x:
      Names = "Articles.cbh/Articles.txt";
      Context = Pub.Path() + ": " + Names;
      Table = Pub.Open("Articles.cbh");
      Data = Pub.Open("Articles.txt");
      File = std::make_unique<TCompressedFile>(Table.get(), Data.get());
      break;
    case TFormatGeneration::Early1x:
      Names = "Articles.txt";
      Context = Pub.Path() + ": " + Names;
      Data = Pub.Open("Articles.txt");
      File = std::make_unique<TSimpleFile>(Data.get());
      break;
    case TFormatGeneration::Unknown:
      // The message tells a header with an unrecognised version apart from a publication with no
      // header at all.
      throw EPubError{ExitBadInput, Pub.Path(),
                      Pub.HasHeader()
                          ? "Header.txt gives FormatVersion " + std::to_string(Version) +
                                ", which is no known publication format"
                          : std::string("no Header.txt, so the format is unknown")};
  }
  const std::int32_t Size = File->GetSize();
  // Written so that no sum can overflow. With Size 100, Offset 90 and Count 20, Count exceeds Size
  // - Offset = 10 and the range is refused. Offset + Count is formed only in 64 bits, for the
  // message.
  if (Offset > Size || Count > Size - Offset)
    throw EPubError{ExitBadInput, Pub.Path() + ": " + Names,
                    "bytes " + std::to_string(Offset) + " to " +
                        std::to_string(static_cast<std::int64_t>(Offset) + Count) +
                        " lie outside the article text, which holds " + std::to_string(Size) +
                        " bytes"};
  // In pieces, so that a large COUNT never becomes one large allocation.
  std::string Chunk;
  while (Count > 0) {
    // Each read takes at most 65536 bytes; a COUNT of 0 writes nothing and succeeds.
    const std::int32_t Piece = std::min<std::int32_t>(Count, 65536);
    Chunk.resize(static_cast<std::size_t>(Piece));
    const std::int32_t N = File->Read(Chunk.data(), Offset, Piece);
    // A short read means the text ends before the size GetSize gave; the pieces already written
    // stay on Out.
    if (N != Piece)
      throw EPubError{ExitBadInput, Pub.Path() + ": " + Names,
                      "the article text ends early at byte " + std::to_string(Offset + N)};
    Out.write(Chunk.data(), N);
    Offset += N;
    Count -= N;
  }
  return ExitOk;
}

// The form of one command, as the usage text shows it.
std::string UsageLine(const std::string& Command) {
  static const std::pair<const char*, const char*> Forms[] = {
      {"streams", "streams PUB"},
      {"cat", "cat [--raw] PUB STREAM"},
      {"info", "info [--json] PUB"},
      {"text", "text PUB OFFSET COUNT"},
      {"headwords", "headwords [--json] PUB"},
      {"search", "search [--json] [--mode N] PUB WORD"},
      {"article", "article PUB N"},
      {"render", "render [--short] PUB N"},
      {"build",
       "build --from tab|dictd INPUT [--out PUB] [--format F] [--container C] [--user] "
       "[--id ID] [--language N] [--description TEXT]"},
  };
  // An unknown name yields itself, so the usage hint still names the command.
  for (const auto& [Name, Form] : Forms)
    if (Command == Name) return Form;
  return Command;
}

// The number operand Name of a command, or a usage error that says what it must be.
std::int32_t CountOperand(const char* Name, const std::string& Text) {
  // ParseCount takes plain digits only, so "-1", "+5" and " 5" are refused just like words.
  const std::optional<std::int32_t> Value = ParseCount(Text);
  if (!Value) Usage(std::string(Name) + " '" + Text + "' is not a number from 0 to 2147483647");
  return *Value;
}

// An article number: decimal, negative numbers included (-255 is the no-hit article).
std::int32_t ArticleOperand(const std::string& Text) {
  std::int32_t Value = 0;
  const char* End = Text.data() + Text.size();
  // from_chars accepts a leading minus but no plus or blanks, and it must use up the whole text.
  // "-255" passes; "12x", "+3" and any value outside int32 are refused.
  const auto [Stop, Error] = std::from_chars(Text.data(), End, Value);
  if (Text.empty() || Error != std::errc() || Stop != End)
    Usage("N '" + Text + "' is not an article number (a decimal number within 32 bits)");
  return Value;
}

// One hit per line as "text<TAB>article", or a JSON array of {"text", "article"}.
void WriteHits(const std::vector<TSearchHit>& Hits, bool Json, std::ostream& Out) {
  if (!Json) {
    // The headword text is wide and is converted to UTF-8; the article number follows after a TAB.
    for (const auto& Hit : Hits) Out << WideToUtf8(Hit.Text) << '\t' << Hit.ArticleNumber << '\n';
    return;
  }
  nlohmann::ordered_json Array = nlohmann::ordered_json::array();
  for (const auto& Hit : Hits)
    Array.push_back({{"text", WideToUtf8(Hit.Text)}, {"article", Hit.ArticleNumber}});
  WriteJson(Array, Out);
}

// The page of article Number in its long or short form, as the viewer gets it; what
// went wrong inside a template goes to Err, one line each, and the page is printed.
int Render(const std::string& Path, std::int32_t Number, bool Short,
           const TRenderServices& Services, std::ostream& Out, std::ostream& Err) {
  // Templates are loaded with the caller's Services before the article is fetched and asked for
  // its HTML.
  TIndexedPublication Pub(Path);
  Pub.LoadTemplates(Services);
  TArticleRef Article = Pub.ArticleIndex().GetArticle(Number);
  const WideString Html = Short ? Article->GetShortHtml() : Article->GetFullHtml();
  Out << WideToUtf8(Html);
  const char* Name = Short ? "ShortArt.tpl" : "LongArt.tpl";
  TTemplateManager* Template =
      Short ? Pub.ArticleIndex().ShortTemplate() : Pub.ArticleIndex().LongTemplate();
  // With no template object for the chosen form there are no errors to report; the page has
  // already been written.
  if (Template != nullptr) {
    for (const TTemplateError& Error : Template->Errors())
      Err << "quillon-pub: " << Path << ": " << Name << ": " << Error.Message << '\n';
  }
  return ExitOk;
}

// Context names what is being read ("PUB" or "PUB: stream"), for the error message.
int Dispatch(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
             std::string& Context, const TRenderServices& Services) {
  CLI::App App("Inspects a Quillon publication.", "quillon-pub");
  // --help is answered before parsing, with our own text.
  App.set_help_flag();
  // Exactly one subcommand must be given, or CLI11 raises a parse error.
  App.require_subcommand(1);
  std::string PubPath;
  std::string StreamName;
  std::string OffsetText;
  std::string CountText;
  bool Json = false;
  bool Raw = false;
  // Each inspection command puts its PUB operand into the one shared PubPath; only one subcommand
  // is parsed, so the shared variables never clash.
  const auto Command = [&](const char* Name, const char* Description) {
    CLI::App* Sub = App.add_subcommand(Name, Description);
    Sub->add_option("PUB", PubPath, "publication folder or compound file")->required();
    return Sub;
  };
  CLI::App* StreamsCommand = Command("streams", "list the streams with their sizes");
  CLI::App* CatCommand = Command("cat", "write a stream's bytes");
  CatCommand->add_option("STREAM", StreamName)->required();
  CatCommand->add_flag("--raw", Raw);
  CLI::App* InfoCommand = Command("info", "print the header");
  InfoCommand->add_flag("--json", Json);
  CLI::App* TextCommand = Command("text", "write a range of the article text");
  TextCommand->add_option("OFFSET", OffsetText)->required();
  TextCommand->add_option("COUNT", CountText)->required();
  CLI::App* HeadwordsCommand = Command("headwords", "list every headword");
  HeadwordsCommand->add_flag("--json", Json);
  std::string Word;
  // Numeric operands stay text during parsing and are checked afterwards by CountOperand or
  // ArticleOperand, which give this tool's own messages.
  std::string ModeText = "0";
  CLI::App* SearchCommand = Command("search", "search for one word");
  SearchCommand->add_option("WORD", Word)->required();
  SearchCommand->add_option("--mode", ModeText);
  SearchCommand->add_flag("--json", Json);
  std::string NumberText;
  CLI::App* ArticleCommand = Command("article", "write the text of one article");
  ArticleCommand->add_option("N", NumberText)->required();
  bool Short = false;
  CLI::App* RenderCommand = Command("render", "write the HTML page of one article");
  RenderCommand->add_option("N", NumberText)->required();
  RenderCommand->add_flag("--short", Short);

  // build takes no PUB operand, so it is added directly rather than through Command.
  TBuildArguments Build;
  std::string LanguageText;
  CLI::App* BuildCommand =
      App.add_subcommand("build", "write a publication from a tab file or a dictd database");
  BuildCommand->add_option("--from", Build.From)->required();
  BuildCommand->add_option("INPUT", Build.Input)->required();
  BuildCommand->add_option("--out", Build.Out);
  BuildCommand->add_option("--format", Build.Format);
  BuildCommand->add_option("--container", Build.Container);
  BuildCommand->add_flag("--user", Build.User);
  BuildCommand->add_option("--id", Build.Id);
  BuildCommand->add_option("--language", LanguageText);
  BuildCommand->add_option("--description", Build.Description);

  // CLI11 takes its arguments last first.
  std::vector<std::string> Reversed(Args.rbegin(), Args.rend());
  try {
    App.parse(Reversed);
  } catch (const CLI::ParseError& Error) {
    std::string What = Error.what();
    // For each subcommand that get_subcommands yields, the parse message gets that command's form
    // from UsageLine.
    for (const CLI::App* Sub : App.get_subcommands())
      What += "\nusage: quillon-pub " + UsageLine(Sub->get_name());
    Usage(What);
  }
  // This is the default context for errors raised while opening; Cat, Text and build replace it.
  Context = PubPath;
  if (BuildCommand->parsed()) {
    // --language is optional: empty text leaves Build.Language unset, and RunBuild then uses 0.
    if (!LanguageText.empty()) Build.Language = CountOperand("--language", LanguageText);
    Context = Build.Input;
    return RunBuild(Build, Out, Err);
  }
  if (StreamsCommand->parsed()) {
    TPublication Pub(PubPath);
    return Streams(Pub, Out);
  }
  if (CatCommand->parsed()) {
    TPublication Pub(PubPath);
    return Cat(Pub, StreamName, Raw, Out, Context);
  }
  if (InfoCommand->parsed()) {
    TPublication Pub(PubPath);
    return Info(Pub, Json, Out);
  }
  if (TextCommand->parsed()) {
    // Operands are checked before the publication is opened, so a usage error is reported before
    // any file error.
    const std::int32_t Offset = CountOperand("OFFSET", OffsetText);
    const std::int32_t Count = CountOperand("COUNT", CountText);
    TPublication Pub(PubPath);
    return Text(Pub, Offset, Count, Out, Context);
  }
  if (HeadwordsCommand->parsed()) {
    TIndexedPublication Pub(PubPath);
    WriteHits(Pub.AllHeadwords(), Json, Out);
    return ExitOk;
  }
  if (SearchCommand->parsed()) {
    const std::int32_t Mode = CountOperand("--mode", ModeText);
    // The mode is passed on as 16 bits, so values above 65535 are refused rather than truncated.
    if (Mode > 0xFFFF) Usage("--mode '" + ModeText + "' is not a number from 0 to 65535");
    TIndexedPublication Pub(PubPath);
    WriteHits(Pub.Search(Utf8ToWide(Word), static_cast<std::uint16_t>(Mode)), Json, Out);
    return ExitOk;
  }
  if (ArticleCommand->parsed()) {
    const std::int32_t Number = ArticleOperand(NumberText);
    TIndexedPublication Pub(PubPath);
    Out << WideToUtf8(Pub.ArticleText(Number));
    return ExitOk;
  }
  if (RenderCommand->parsed())
    return Render(PubPath, ArticleOperand(NumberText), Short, Services, Out, Err);
  // Usage never returns, so no return statement is needed after it; since exactly one subcommand
  // is required, one of the branches above normally answers.
  Usage("no command given");
}

}  // namespace

std::string UsageText() {
  return "Usage: quillon-pub COMMAND [OPTIONS] PUB ...\n"
         "Inspects a Quillon publication. PUB is a publication folder or compound file.\n"
         "\n"
         "Commands:\n"
         "  streams PUB                 list the streams with their sizes in bytes\n"
         "  cat [--raw] PUB STREAM      write a stream's bytes to standard output,\n"
         "                              descrambled when the publication stores it\n"
         "                              scrambled (--raw: as stored)\n"
         "  info [--json] PUB           print the header (Header.txt) as Name=Value\n"
         "                              lines, or as a JSON object in UTF-8\n"
         "  text PUB OFFSET COUNT       write COUNT bytes of the article text from\n"
         "                              byte OFFSET (decimal, 0 to 2147483647)\n"
         "  headwords [--json] PUB      list every headword with its article number,\n"
         "                              one 'headword<TAB>article' line each, in\n"
         "                              index order (--json: an array of\n"
         "                              {\"text\", \"article\"})\n"
         "  search [--json] [--mode N] PUB WORD\n"
         "                              the hits of one search for WORD with\n"
         "                              comparison mode N (default 0), as headwords\n"
         "                              prints them; nothing when there is no hit\n"
         "  article PUB N               write the text of article N in UTF-8\n"
         "  render [--short] PUB N      write the HTML page of article N (its full\n"
         "                              form, or with --short its preview) as the\n"
         "                              publication's templates render it, in UTF-8;\n"
         "                              N -255 is the no-hit page. Template errors\n"
         "                              go to standard error, one line each\n"
         "  build --from tab FILE --out PUB [--format 1.0|1.2|2.0|2.1|2.2]\n"
         "        [--container folder|compound] [--user] [--id ID] [--language N]\n"
         "        [--description TEXT]\n"
         "                              write a publication from FILE, one entry per\n"
         "                              line: headword, TAB, article text (UTF-8);\n"
         "                              identical texts share one article. Default: a\n"
         "                              2.2 compound file of product type\n"
         "  build --from dictd INDEX [--out PUB] [--language N] [--description TEXT]\n"
         "                              import a dictd database (INDEX is NAME.index\n"
         "                              beside NAME.dict.dz or NAME.dict) into a 2.2\n"
         "                              publication, NAME.qld unless --out is given;\n"
         "                              a malformed index line is reported and skipped\n"
         "  --help                      show this text\n"
         "\n"
         "Exit status: 0 success, 1 the publication or the input could not be read or\n"
         "written, 2 usage error.\n";
}

std::optional<std::int32_t> ParseCount(std::string_view Text) {
  // More than ten characters cannot fit in int32 and are refused before parsing; only the digits 0
  // to 9 pass, with no sign or blank.
  if (Text.empty() || Text.size() > 10) return std::nullopt;
  if (!std::all_of(Text.begin(), Text.end(), [](char Ch) { return Ch >= '0' && Ch <= '9'; }))
    return std::nullopt;
  std::int64_t Value = 0;
  // The digits were already checked, so this parse cannot fail. Parsing into 64 bits lets
  // "2147483648" be read and then refused by the comparison.
  std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(Value);
}

void WriteJson(const nlohmann::ordered_json& Value, std::ostream& Out) {
  // Text reaches the JSON as UTF-8 converted by us; replace keeps a stray byte from
  // turning the whole answer into an exception.
  Out << Value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << '\n';
}

int Run(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err,
        const TRenderServices& Services) {
  // Help is answered before any parsing, wherever --help or -h stands among the arguments, and
  // returns ExitOk.
  if (std::find(Args.begin(), Args.end(), "--help") != Args.end() ||
      std::find(Args.begin(), Args.end(), "-h") != Args.end()) {
    Out << UsageText();
    return ExitOk;
  }
  std::string Context;
  // Evaluated at catch time, so it uses the Context the command had reached when it failed.
  const auto Prefix = [&] { return "quillon-pub: " + (Context.empty() ? "" : Context + ": "); };
  try {
    const int Status = Dispatch(Args, Out, Err, Context, Services);
    // Flushing and then testing Out catches a failed write, such as to a closed pipe, that the
    // command itself did not notice; it counts as bad input.
    Out.flush();
    if (!Out) {
      Err << "quillon-pub: cannot write to standard output\n";
      return ExitBadInput;
    }
    return Status;
  } catch (const EPubError& Error) {
    Err << "quillon-pub: " << (Error.Where.empty() ? "" : Error.Where + ": ") << Error.What << '\n';
    if (Error.Status == ExitUsage) Err << "Try 'quillon-pub --help'.\n";
    return Error.Status;
  } catch (const EQuillonException& Error) {
    // Errors from the reading code show their message, code and first recorded place, prefixed by
    // the current Context.
    Err << Prefix() << Error.Message() << " [" << Error.Code() << ']';
    if (!Error.Places().empty()) Err << " (in " << Error.Places().front() << ')';
    Err << '\n';
    return ExitBadInput;
  } catch (const std::exception& Error) {
    // Stream errors (EStreamError, EFileError), memory, conversions: all bad input here.
    Err << Prefix() << Error.what() << '\n';
    return ExitBadInput;
  }
}

}  // namespace quillon::pub
