// The text of the dictionary server protocol: lines cut from a byte stream however it
// arrives, over-long lines dropped but answered in their place, command lines split
// into words with the protocol's quoting, commands recognised, answers quoted and
// dot-stuffed.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DictProtocol.h"

namespace quillon::dictd {
namespace {

// Feeds Bytes to one fresh reader in consecutive slices of Piece bytes and gathers every line
// completed across the calls. Bytes after the last line end stay in the reader and are not
// returned. Piece must be above zero, since At advances by it.
std::vector<TLineReader::TLine> FeedInPieces(const std::string& Bytes, std::size_t Piece,
                                             std::size_t Max = MaxLineBytes) {
  TLineReader Reader(Max);
  std::vector<TLineReader::TLine> Lines;
  for (std::size_t At = 0; At < Bytes.size(); At += Piece) {
    // substr clamps at the end, so the last slice may be shorter: the 38 bytes of the first test,
    // in pieces of 7, end with a slice of 3.
    Reader.Feed(std::string_view(Bytes).substr(At, Piece), Lines);
  }
  return Lines;
}

// Both CR LF and a bare LF end a line, and the CR LF right after "STATUS\n" makes an empty line.
// The unended "partial" is not returned, so there are exactly four lines.
TEST(DictProtocolTest, LinesAreTheSameHoweverTheBytesArrive) {
  const std::string Bytes = "DEFINE * house\r\nSTATUS\n\r\nQUIT\r\npartial";
  // Pieces of 1 and 2 split line ends across calls: with 2, the CR at offset 23 and its LF at
  // offset 24 arrive in different slices. The whole size feeds everything at once.
  for (const std::size_t Piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, Bytes.size()}) {
    SCOPED_TRACE(Piece);
    const auto Lines = FeedInPieces(Bytes, Piece);
    ASSERT_EQ(Lines.size(), 4U);
    EXPECT_EQ(Lines[0].Text, "DEFINE * house");
    EXPECT_EQ(Lines[1].Text, "STATUS");
    EXPECT_EQ(Lines[2].Text, "");
    EXPECT_EQ(Lines[3].Text, "QUIT");
    for (const auto& Line : Lines) EXPECT_FALSE(Line.TooLong);
  }
}

// The cases put the limit between 1,022 bytes plus CR LF, which fit, and 1,023 plus CR LF, which
// do not. An over-long line still yields one TooLong entry with empty text in its place, and the
// STATUS after it must come out whole.
TEST(DictProtocolTest, OverLongLinesAreMarkedInTheirPlaceAndTheNextLineIsWhole) {
  struct TCase {
    const char* Name;
    std::size_t Length;  // bytes before the CR LF
    bool TooLong;
  };
  const TCase Cases[] = {
      {"1,022 bytes and CR LF fit", 1022, false},
      {"1,023 bytes and CR LF do not", 1023, true},
      {"4 MB", std::size_t{4} << 20, true},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    const std::string Bytes = std::string(C.Length, 'x') + "\r\nSTATUS\r\n";
    // With pieces of 1,000, the 1,023-byte line runs across two Feed calls before its end is seen;
    // with 65,536, the short cases arrive in one call.
    for (const std::size_t Piece : {std::size_t{1000}, std::size_t{65536}}) {
      const auto Lines = FeedInPieces(Bytes, Piece);
      ASSERT_EQ(Lines.size(), 2U);
      EXPECT_EQ(Lines[0].TooLong, C.TooLong);
      EXPECT_EQ(Lines[0].Text.size(), C.TooLong ? 0 : C.Length);
      EXPECT_FALSE(Lines[1].TooLong);
      EXPECT_EQ(Lines[1].Text, "STATUS");
    }
  }
}

// Feeds 64 chunks of 65,536 bytes, 4 MiB in all, with no line end. Nothing may be emitted while
// Partial reports an unfinished line, and the bare LF must close it as one TooLong line before
// QUIT.
TEST(DictProtocolTest, AnUnendedHugeLineIsNeverHeld) {
  TLineReader Reader;
  std::vector<TLineReader::TLine> Lines;
  const std::string Chunk(65536, 'a');
  for (int I = 0; I < 64; ++I) Reader.Feed(Chunk, Lines);
  EXPECT_TRUE(Lines.empty());
  EXPECT_TRUE(Reader.Partial());
  Reader.Feed("\nQUIT\n", Lines);
  ASSERT_EQ(Lines.size(), 2U);
  EXPECT_TRUE(Lines[0].TooLong);
  EXPECT_EQ(Lines[1].Text, "QUIT");
  EXPECT_FALSE(Reader.Partial());
}

TEST(DictProtocolTest, SplitWordsFollowsTheQuotingRules) {
  struct TCase {
    const char* Name;
    std::string Line;
    std::vector<std::string> Words;
    TParseError Error;
  };
  // The cases show the rules: blanks and tabs separate words, and either quote groups them. Inside
  // quotes a backslash escapes a quote or a backslash. Parts with and without quotes that touch
  // join into one word, and a backslash before the closing quote leaves the string open. The NUL
  // case gives its length, 15, so the byte stays in the string.
  const TCase Cases[] = {
      {"atoms", "DEFINE  wn\thouse ", {"DEFINE", "wn", "house"}, TParseError::None},
      {"double quotes", R"(DEFINE * "ice cream")", {"DEFINE", "*", "ice cream"}, TParseError::None},
      {"single quotes", "DEFINE * 'ice cream'", {"DEFINE", "*", "ice cream"}, TParseError::None},
      {"escaped quote",
       R"(MATCH * exact "say \"hi\"")",
       {"MATCH", "*", "exact", R"(say "hi")"},
       TParseError::None},
      {"escaped backslash", R"(D * "a\\b")", {"D", "*", R"(a\b)"}, TParseError::None},
      {"other quote inside", R"(D * "it's")", {"D", "*", "it's"}, TParseError::None},
      {"empty string", R"(MATCH * prefix "")", {"MATCH", "*", "prefix", ""}, TParseError::None},
      {"atom and string touch", R"(D * ab"c d"e)", {"D", "*", "abc de"}, TParseError::None},
      {"UTF-8", "DEFINE * Häuser", {"DEFINE", "*", "Häuser"}, TParseError::None},
      {"blank line", " \t ", {}, TParseError::Empty},
      {"unterminated quote", R"(DEFINE * "house)", {}, TParseError::UnterminatedQuote},
      {"unterminated after escape", R"(DEFINE * "house\")", {}, TParseError::UnterminatedQuote},
      {"NUL", std::string("DEFINE * ho\0use", 15), {}, TParseError::ControlByte},
      {"escape", "DEFINE * \x1b[2J", {}, TParseError::ControlByte},
      {"Latin-1 byte", "DEFINE * H\xe4user", {}, TParseError::BadUtf8},
      {"lone continuation", "\x80\x81", {}, TParseError::BadUtf8},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    // On any error the expected Words is empty, so a failed split must not return the words it
    // read before the fault.
    const TWords Words = SplitWords(C.Line);
    EXPECT_EQ(Words.Error, C.Error);
    EXPECT_EQ(Words.Words, C.Words);
  }
}

// Names match in any case, and D stands for DEFINE. A wrong count of words, an unknown SHOW or
// OPTION argument, or a line SplitWords rejects gives BadParameters. An unknown name or an empty
// line gives Unknown, and AUTH gives NotImplemented. CLIENT keeps all after its name in Word, and
// fields a kind does not use stay empty.
TEST(DictProtocolTest, CommandsAreRecognisedWithTheirParameters) {
  struct TCase {
    const char* Line;
    TCommandKind Kind;
    const char* Database;
    const char* Strategy;
    const char* Word;
  };
  const TCase Cases[] = {
      {"DEFINE wn house", TCommandKind::Define, "wn", "", "house"},
      {"define * \"ice cream\"", TCommandKind::Define, "*", "", "ice cream"},
      {"D ! x", TCommandKind::Define, "!", "", "x"},
      {"DEFINE wn", TCommandKind::BadParameters, "", "", ""},
      {"DEFINE wn a b", TCommandKind::BadParameters, "", "", ""},
      {"MATCH * prefix hou", TCommandKind::Match, "*", "prefix", "hou"},
      {"match gcide . hous", TCommandKind::Match, "gcide", ".", "hous"},
      {"MATCH * prefix", TCommandKind::BadParameters, "", "", ""},
      {"SHOW DB", TCommandKind::ShowDatabases, "", "", ""},
      {"show databases", TCommandKind::ShowDatabases, "", "", ""},
      {"SHOW STRAT", TCommandKind::ShowStrategies, "", "", ""},
      {"SHOW STRATEGIES", TCommandKind::ShowStrategies, "", "", ""},
      {"SHOW INFO wn", TCommandKind::ShowInfo, "wn", "", ""},
      {"SHOW INFO", TCommandKind::BadParameters, "", "", ""},
      {"SHOW SERVER", TCommandKind::ShowServer, "", "", ""},
      {"SHOW ME", TCommandKind::BadParameters, "", "", ""},
      {"SHOW", TCommandKind::BadParameters, "", "", ""},
      {"CLIENT dict 1.13.1/rf on Linux", TCommandKind::Client, "", "", "dict 1.13.1/rf on Linux"},
      {"CLIENT", TCommandKind::BadParameters, "", "", ""},
      {"STATUS", TCommandKind::Status, "", "", ""},
      {"STATUS now", TCommandKind::BadParameters, "", "", ""},
      {"HELP", TCommandKind::Help, "", "", ""},
      {"QUIT", TCommandKind::Quit, "", "", ""},
      {"OPTION MIME", TCommandKind::OptionMime, "", "", ""},
      {"OPTION ZIP", TCommandKind::BadParameters, "", "", ""},
      {"AUTH user secret", TCommandKind::NotImplemented, "", "", ""},
      {"FETCH x", TCommandKind::Unknown, "", "", ""},
      {"", TCommandKind::Unknown, "", "", ""},
      {"DEFINE * \"house", TCommandKind::BadParameters, "", "", ""},
      {"DEFINE * h\xff", TCommandKind::BadParameters, "", "", ""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Line);
    const TCommand Command = ParseCommand(C.Line);
    EXPECT_EQ(Command.Kind, C.Kind);
    EXPECT_EQ(Command.Database, C.Database);
    EXPECT_EQ(Command.Strategy, C.Strategy);
    EXPECT_EQ(Command.Word, C.Word);
  }
}

// DotStuffed turns LF, CR LF and a lone CR each into CR LF and ends an unended last line. It
// doubles a leading dot and appends ".\r\n". So an empty text is the terminator alone, and a
// trailing LF adds no empty line.
TEST(DictProtocolTest, AnswersAreQuotedAndDotStuffed) {
  struct TCase {
    const char* Name;
    std::string Text;
    std::string Stuffed;
  };
  const TCase Cases[] = {
      {"empty", "", ".\r\n"},
      {"one line without its end", "house", "house\r\n.\r\n"},
      {"LF lines", "a\nb\n", "a\r\nb\r\n.\r\n"},
      {"CR LF and lone CR", "a\r\nb\rc", "a\r\nb\r\nc\r\n.\r\n"},
      {"leading dots doubled", ".\n..x\n a.\n", "..\r\n...x\r\n a.\r\n.\r\n"},
      {"a lone dot line cannot end the answer early", "x\n.\ny", "x\r\n..\r\ny\r\n.\r\n"},
      {"blank lines kept", "a\n\n\nb", "a\r\n\r\n\r\nb\r\n.\r\n"},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(C.Name);
    EXPECT_EQ(DotStuffed(C.Text), C.Stuffed);
  }
  EXPECT_EQ(StatusLine(250, "ok"), "250 ok\r\n");
  EXPECT_EQ(Quoted(R"(say "a\b")"), R"("say \"a\\b\"")");
  // Quoted escapes backslash and double quote with a backslash and turns CR and LF each into a
  // blank, hence the two blanks here.
  EXPECT_EQ(Quoted("two\r\nlines"), "\"two  lines\"");
  EXPECT_EQ(AtomOrQuoted("gcide"), "gcide");
  EXPECT_EQ(AtomOrQuoted("eng deu"), "\"eng deu\"");
  EXPECT_EQ(AtomOrQuoted(""), "\"\"");
  // What is written splits back into the same word.
  for (const std::string Word : {"plain", "two words", R"(q"uo\te)", "it's", ""}) {
    // The leading "X " puts a word before the quoted one, so the quoted word is last even when it
    // is empty.
    EXPECT_EQ(SplitWords("X " + Quoted(Word)).Words.back(), Word);
    EXPECT_EQ(SplitWords("X " + AtomOrQuoted(Word)).Words.back(), Word);
  }
}

}  // namespace
}  // namespace quillon::dictd
