/*
 * Reads a tab-separated file line by line and passes each line to a TPublicationWriter. Each
 * distinct article text becomes one article, and each line's headword points at it. The input file
 * is checked before the writer exists, so a missing input leaves no temporary folder. Any later
 * Raise unwinds through the writer's destructor, which removes what it built, so OutPath changes
 * only at the final Commit.
 */
#include "publishing/TabImporter.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <unordered_map>

#include "platform/Exceptions.h"
#include "platform/Text.h"

namespace quillon {

namespace {

constexpr char Place[] = "BuildFromTabFile";

// A 128-bit fingerprint of an article text: two independent 64-bit hashes, so that the
// texts themselves need not stay in memory to be recognised again.
struct TFingerprint {
  std::uint64_t A;
  std::uint64_t B;
  bool operator==(const TFingerprint&) const = default;
};
struct TFingerprintHash {
  // Only A picks the bucket; operator== still compares both halves before two texts count as the
  // same.
  std::size_t operator()(const TFingerprint& F) const noexcept { return F.A; }
};

// Two hashes over the same bytes. The first is the library hash of the view. The second folds in
// each byte by XOR and then multiply, and finally mixes in the length.
TFingerprint FingerprintOf(std::string_view Text) {
  std::uint64_t Fnv = 14695981039346656037ULL;
  for (const char C : Text) {
    Fnv ^= static_cast<unsigned char>(C);
    Fnv *= 1099511628211ULL;
  }
  return {std::hash<std::string_view>()(Text), Fnv ^ Text.size()};
}

}  // namespace

TTabImportCounts BuildFromTabFile(const std::string& File, const std::string& OutPath,
                                  const TTabImportOptions& Options) {
  std::error_code Error;
  if (!std::filesystem::is_regular_file(File, Error))
    Raise<EqlFileException>(ErrorCode::FileNotFound, Place,
                            "File not found '" + DisplayPath(File) + "'", File);
  std::ifstream In(File, std::ios::binary);
  if (!In)
    Raise<EqlFileException>(ErrorCode::FileNotFound, Place,
                            "Cannot read '" + DisplayPath(File) + "'", File);

  TPublicationWriter Writer(OutPath, Options.Publication);
  const std::string Stem = std::filesystem::path(File).stem().string();
  Writer.Header().SetDictionaryID(
      Utf8ToAnsi(Options.DictionaryID.empty() ? Stem : Options.DictionaryID));
  Writer.SetDescription(Options.Description.empty() ? Stem : Options.Description);
  if (Options.Language != 0) Writer.Header().SetLanguage(Options.Language);

  TTabImportCounts Counts;
  std::unordered_map<TFingerprint, std::int32_t, TFingerprintHash> Articles;
  std::string Line;
  std::int64_t Number = 0;
  auto Bad = [&](const std::string& What) {
    Raise<EqlFileException>(ErrorCode::InvalidFormat, Place,
                            DisplayPath(File) + ", line " + std::to_string(Number) + ": " + What,
                            File);
  };
  while (std::getline(In, Line)) {
    ++Number;
    // Only the first line can start with the byte order mark. It is removed before the TAB search
    // so it never becomes part of the first headword.
    if (Number == 1 && Line.starts_with("\xEF\xBB\xBF")) Line.erase(0, 3);
    if (!Line.empty() && Line.back() == '\r') Line.pop_back();
    if (Line.empty()) continue;
    const std::size_t Tab = Line.find('\t');
    if (Tab == std::string::npos) Bad("no TAB between the headword and the article text");
    const std::string_view Headword(Line.data(), Tab);
    const std::string_view Text = std::string_view(Line).substr(Tab + 1);
    if (Headword.empty()) Bad("the headword is empty");
    // This check comes after the TAB and empty-headword checks, so a line with several faults
    // reports the earliest one in that order.
    if (!IsValidUtf8(Line)) Bad("the line is not UTF-8 text");
    for (const char C : Headword)
      if (static_cast<unsigned char>(C) < 0x20 || C == '\x7F')
        Bad("the headword holds a control character");
    // The first line with a given text adds it as an article, and later lines with the same text
    // reuse its number. For example, "cat\tfeline" then "kitty\tfeline" both get article 1,
    // leaving Entries at 2 and Articles at 1.
    const auto [At, New] = Articles.try_emplace(FingerprintOf(Text), 0);
    if (New) At->second = Writer.AddArticle(Utf8ToWide(Text));
    Writer.AddHeadword(Utf8ToWide(Headword), At->second);
    ++Counts.Entries;
  }
  if (In.bad())
    Raise<EqlFileException>(ErrorCode::FileNotFound, Place,
                            "Cannot read '" + DisplayPath(File) + "'", File);
  Counts.Articles = Articles.size();
  Writer.Commit();
  return Counts;
}

}  // namespace quillon
