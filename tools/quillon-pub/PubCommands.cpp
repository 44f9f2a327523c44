#include "PubCommands.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <ostream>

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
  int Status;
  std::string Where;
  std::string What;
};

[[noreturn]] void Usage(const std::string& What) { throw EPubError{ExitUsage, {}, What}; }

// Everything the commands share: the open container and its header.
class TPublication {
 public:
  explicit TPublication(const std::string& Path) : FPath(Path) {
    FLoader = OpenPublicationForReading(Path);
    // A publication without a header reads as one with every value empty, as the
    // engine reads it; its streams then count as those of a product publication.
    FHasHeader = FLoader->StreamExists(HeaderStreamName);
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
    if (!FLoader->StreamExists(Name))
      throw EPubError{ExitBadInput, FPath, "no stream '" + AnsiToUtf8(Name) + "'"};
    std::unique_ptr<TqLStream> Stream = FLoader->OpenStream(Name);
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
  std::vector<TStreamInfo> Streams = Pub.Loader().GetStreamNames();
  std::sort(Streams.begin(), Streams.end(),
            [](const TStreamInfo& A, const TStreamInfo& B) { return A.Name < B.Name; });
  for (const auto& Stream : Streams) Out << Stream.Size << '\t' << AnsiToUtf8(Stream.Name) << '\n';
  return ExitOk;
}

int Cat(TPublication& Pub, const std::string& Name, bool Raw, std::ostream& Out,
        std::string& Context) {
  Context = Pub.Path() + ": stream '" + Name + "'";
  std::unique_ptr<TqLStream> Stream = Pub.Open(Utf8ToAnsi(Name), Raw);
  std::string Chunk(65536, '\0');
  for (;;) {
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
  const std::vector<AnsiString>& Lines = Pub.Header().Lines();
  if (!Json) {
    for (const auto& Line : Lines) Out << AnsiToUtf8(Line) << '\n';
    return ExitOk;
  }
  // The first line of a name is the one the engine reads; later ones and lines without
  // a name would only make the object ambiguous.
  Out << '{';
  bool First = true;
  for (const TNameValue& Pair : Pub.Header().NamedValues()) {
    Out << (First ? "\n  \"" : ",\n  \"") << JsonEscape(AnsiToUtf8(AnsiString(Pair.Name)))
        << "\": \"" << JsonEscape(AnsiToUtf8(AnsiString(Pair.Value))) << '"';
    First = false;
  }
  Out << (First ? "}\n" : "\n}\n");
  return ExitOk;
}

int Text(TPublication& Pub, std::int32_t Offset, std::int32_t Count, std::ostream& Out,
         std::string& Context) {
  const std::int32_t Version = Pub.Header().GetFormatVersion();
  const TFormatGeneration Generation = GenerationOf(Version);
  std::unique_ptr<TqLStream> Table;
  std::unique_ptr<TqLStream> Data;
  std::unique_ptr<TBaseFile> File;
  std::string Names;
  switch (Generation) {
    case TFormatGeneration::Gen20:
      Names = "article.cbh/article.dat";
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
      throw EPubError{ExitBadInput, Pub.Path(),
                      Pub.HasHeader()
                          ? "Header.txt gives FormatVersion " + std::to_string(Version) +
                                ", which is no known publication format"
                          : std::string("no Header.txt, so the format is unknown")};
  }
  const std::int32_t Size = File->GetSize();
  if (Offset > Size || Count > Size - Offset)
    throw EPubError{ExitBadInput, Pub.Path() + ": " + Names,
                    "bytes " + std::to_string(Offset) + " to " +
                        std::to_string(static_cast<std::int64_t>(Offset) + Count) +
                        " lie outside the article text, which holds " + std::to_string(Size) +
                        " bytes"};
  // In pieces, so that a large COUNT never becomes one large allocation.
  std::string Chunk;
  while (Count > 0) {
    const std::int32_t Piece = std::min<std::int32_t>(Count, 65536);
    Chunk.resize(static_cast<std::size_t>(Piece));
    const std::int32_t N = File->Read(Chunk.data(), Offset, Piece);
    if (N != Piece)
      throw EPubError{ExitBadInput, Pub.Path() + ": " + Names,
                      "the article text ends early at byte " + std::to_string(Offset + N)};
    Out.write(Chunk.data(), N);
    Offset += N;
    Count -= N;
  }
  return ExitOk;
}

// Context names what is being read ("PUB" or "PUB: stream"), for the error message.
int Dispatch(const std::vector<std::string>& Args, std::ostream& Out, std::string& Context) {
  std::vector<std::string> Plain;
  bool Json = false;
  bool Raw = false;
  bool OptionsEnded = false;
  for (const auto& Arg : Args) {
    // Only "--" starts an option, so that "-1" reaches the number check and says so.
    if (OptionsEnded || Arg.size() < 2 || Arg.compare(0, 2, "--") != 0) {
      Plain.push_back(Arg);
    } else if (Arg == "--") {
      OptionsEnded = true;
    } else if (Arg == "--json") {
      Json = true;
    } else if (Arg == "--raw") {
      Raw = true;
    } else {
      Usage("unknown option '" + Arg + "'");
    }
  }
  if (Plain.empty()) Usage("no command given");
  const std::string& Command = Plain[0];
  const auto Expect = [&](std::size_t Operands, const char* Form) {
    if (Plain.size() != Operands + 1) Usage(std::string("usage: quillon-pub ") + Form);
  };
  if (Json && Command != "info") Usage("--json belongs to the info command");
  if (Raw && Command != "cat") Usage("--raw belongs to the cat command");
  if (Plain.size() > 1) Context = Plain[1];
  if (Command == "streams") {
    Expect(1, "streams PUB");
    TPublication Pub(Plain[1]);
    return Streams(Pub, Out);
  }
  if (Command == "cat") {
    Expect(2, "cat [--raw] PUB STREAM");
    TPublication Pub(Plain[1]);
    return Cat(Pub, Plain[2], Raw, Out, Context);
  }
  if (Command == "info") {
    Expect(1, "info [--json] PUB");
    TPublication Pub(Plain[1]);
    return Info(Pub, Json, Out);
  }
  if (Command == "text") {
    Expect(3, "text PUB OFFSET COUNT");
    const auto Offset = ParseCount(Plain[2]);
    if (!Offset) Usage("OFFSET '" + Plain[2] + "' is not a number from 0 to 2147483647");
    const auto Count = ParseCount(Plain[3]);
    if (!Count) Usage("COUNT '" + Plain[3] + "' is not a number from 0 to 2147483647");
    TPublication Pub(Plain[1]);
    return Text(Pub, *Offset, *Count, Out, Context);
  }
  Usage("unknown command '" + Command + "'");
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
         "  --help                      show this text\n"
         "\n"
         "Exit status: 0 success, 1 the publication could not be read, 2 usage error.\n";
}

std::optional<std::int32_t> ParseCount(std::string_view Text) {
  if (Text.empty() || Text.size() > 10) return std::nullopt;
  if (!std::all_of(Text.begin(), Text.end(), [](char Ch) { return Ch >= '0' && Ch <= '9'; }))
    return std::nullopt;
  std::int64_t Value = 0;
  std::from_chars(Text.data(), Text.data() + Text.size(), Value);
  if (Value > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(Value);
}

std::string JsonEscape(std::string_view Text) {
  static constexpr char Hex[] = "0123456789abcdef";
  std::string Result;
  Result.reserve(Text.size());
  for (const char Ch : Text) {
    const auto Byte = static_cast<unsigned char>(Ch);
    switch (Ch) {
      case '"':
        Result += "\\\"";
        break;
      case '\\':
        Result += "\\\\";
        break;
      case '\n':
        Result += "\\n";
        break;
      case '\r':
        Result += "\\r";
        break;
      case '\t':
        Result += "\\t";
        break;
      default:
        if (Byte < 0x20 || Byte == 0x7F) {
          Result += "\\u00";
          Result += Hex[Byte >> 4];
          Result += Hex[Byte & 15];
        } else {
          Result += Ch;
        }
    }
  }
  return Result;
}

int Run(const std::vector<std::string>& Args, std::ostream& Out, std::ostream& Err) {
  if (std::find(Args.begin(), Args.end(), "--help") != Args.end() ||
      std::find(Args.begin(), Args.end(), "-h") != Args.end()) {
    Out << UsageText();
    return ExitOk;
  }
  std::string Context;
  const auto Prefix = [&] { return "quillon-pub: " + (Context.empty() ? "" : Context + ": "); };
  try {
    const int Status = Dispatch(Args, Out, Context);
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
