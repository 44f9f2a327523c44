#include "GermanFullForms.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <span>
#include <sstream>

#include "platform/Exceptions.h"

namespace quillon::lxc {

namespace {

using TJson = nlohmann::json;
// The package files nest four levels at most (lemma, tense, number, person, split form).
constexpr std::size_t MaxDepth = 6;

[[noreturn]] void Fail(std::int32_t Code, const std::string& Path, const std::string& What) {
  Raise<EqlFileException>(Code, "quillon-lxc", "'" + Path + "': " + What);
}

std::string ReadWhole(const std::string& Path) {
  std::error_code Error;
  const auto Status = std::filesystem::status(Path, Error);
  if (Error || !std::filesystem::exists(Status)) {
    Fail(ErrorCode::FileNotFound, Path,
         "missing (the German full-form data: run scripts/setup, which fetches it)");
  }
  // A FIFO or a device would block the read or never end.
  if (!std::filesystem::is_regular_file(Status)) {
    Fail(ErrorCode::FileNotFound, Path, "not a regular file");
  }
  const auto Size = std::filesystem::file_size(Path, Error);
  if (Error) Fail(ErrorCode::FileNotFound, Path, "cannot be read: " + Error.message());
  if (Size > MaxFullFormFile) {
    Fail(ErrorCode::InvalidFormat, Path,
         std::to_string(Size) + " bytes, more than a full-form lexicon holds");
  }
  std::ifstream In(Path, std::ios::binary);
  std::ostringstream Buffer;
  Buffer << In.rdbuf();
  if (!In && !In.eof()) Fail(ErrorCode::FileNotFound, Path, "cannot be read");
  return Buffer.str();
}

// A string of the lexicon that the analysis format can carry: no control character and
// none of its marks ("_" stands for a blank in a lemma).
std::string CheckForm(const std::string& Text) {
  if (Text.empty()) return "an empty form";
  if (Text.size() > MaxFullFormBytes) {
    return "a form of " + std::to_string(Text.size()) + " bytes (at most " +
           std::to_string(MaxFullFormBytes) + ")";
  }
  for (const char C : Text) {
    if (static_cast<unsigned char>(C) < 0x20 || C == 0x7F || C == '[' || C == ']' || C == '#' ||
        C == '<' || C == '>' || C == '|' || C == '+' || C == '_') {
      return "the form '" + Text + "' holds a character the analyses cannot carry";
    }
  }
  return {};
}

// A string or Boolean leaf of the document, with the keys above it (array elements by
// their index) from the top object's key down.
struct TLeaf {
  std::span<const std::string> Path;
  const std::string* Text = nullptr;  // null for a Boolean
  bool Flag = false;
};

// Walks a JSON document of one top object without building it, so that the lexicons
// cost little memory; numbers and nulls are skipped. The consumer returns an error text
// to stop the walk.
class TLeafWalker final : public nlohmann::json_sax<TJson> {
 public:
  explicit TLeafWalker(std::function<std::string(const TLeaf&)> OnLeaf)
      : FOnLeaf(std::move(OnLeaf)) {}

  std::string Error;

  bool null() override { return Value(nullptr, false, false); }
  bool boolean(bool Flag) override { return Value(nullptr, Flag, true); }
  bool number_integer(number_integer_t /*Value*/) override { return Value(nullptr, false, false); }
  bool number_unsigned(number_unsigned_t /*Value*/) override {
    return Value(nullptr, false, false);
  }
  bool number_float(number_float_t /*Value*/, const string_t& /*Text*/) override {
    return Value(nullptr, false, false);
  }
  bool string(string_t& Text) override { return Value(&Text, false, true); }
  bool binary(binary_t& /*Value*/) override { return Stop("binary data"); }
  bool start_object(std::size_t /*Count*/) override { return Open(false); }
  bool key(string_t& Key) override {
    if (FFrames.empty()) return Stop("a key outside an object");
    if (FFrames.size() == 1) {
      if (const auto Problem = CheckForm(Key); !Problem.empty()) {
        return Stop("entry " + std::to_string(FEntries + 1) + ": " + Problem);
      }
      ++FEntries;
    }
    FPath[FFrames.size() - 1] = std::move(Key);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t /*Count*/) override {
    if (FFrames.empty()) return Stop("an array where the lexicon's object belongs");
    return Open(true);
  }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t Position, const std::string& /*LastToken*/,
                   const nlohmann::detail::exception& Exception) override {
    Error = "not valid JSON at byte " + std::to_string(Position) + " (" + Exception.what() + ")";
    return false;
  }

 private:
  struct TFrame {
    bool Array;
    std::size_t Next;
  };

  bool Stop(std::string Text) {
    if (Error.empty()) Error = std::move(Text);
    return false;
  }
  bool Open(bool Array) {
    if (!FFrames.empty()) Step();
    if (FFrames.size() >= MaxDepth) return Stop("entries nested deeper than a lexicon's");
    FFrames.push_back({Array, 0});
    FPath.resize(FFrames.size());
    return true;
  }
  bool Close() {
    FFrames.pop_back();
    FPath.resize(FFrames.size());
    return true;
  }
  // An array element's path part is its index.
  void Step() {
    auto& Top = FFrames.back();
    if (Top.Array) FPath[FFrames.size() - 1] = std::to_string(Top.Next++);
  }
  bool Value(const std::string* Text, bool Flag, bool Wanted) {
    if (FFrames.empty()) return Stop("a value where the lexicon's object belongs");
    Step();
    if (!Wanted || FFrames.size() < 2) return true;
    const std::string Where = "entry '" + FPath[0] + "'";
    if (Text != nullptr) {
      if (const auto Problem = CheckForm(*Text); !Problem.empty()) {
        return Stop(Where + ": " + Problem);
      }
    }
    if (auto Problem = FOnLeaf({FPath, Text, Flag}); !Problem.empty()) {
      return Stop(Where + ": " + Problem);
    }
    return true;
  }

  std::function<std::string(const TLeaf&)> FOnLeaf;
  std::vector<TFrame> FFrames;
  std::vector<std::string> FPath;
  std::size_t FEntries = 0;
};

void Walk(const std::string& Path, const std::function<std::string(const TLeaf&)>& OnLeaf) {
  const std::string Bytes = ReadWhole(Path);
  if (Bytes.find_first_not_of(" \t\r\n") == std::string::npos) {
    Fail(ErrorCode::InvalidFormat, Path, "empty");
  }
  if (Bytes[Bytes.find_first_not_of(" \t\r\n")] != '{') {
    Fail(ErrorCode::InvalidFormat, Path, "does not start with the lexicon's object");
  }
  TLeafWalker Walker(OnLeaf);
  if (!TJson::sax_parse(Bytes, &Walker) || !Walker.Error.empty()) {
    Fail(ErrorCode::InvalidFormat, Path,
         Walker.Error.empty() ? std::string("not valid JSON") : Walker.Error);
  }
}

int IndexOf(const std::string& Key, std::initializer_list<const char*> Names) {
  int I = 0;
  for (const char* Name : Names) {
    if (Key == Name) return I;
    ++I;
  }
  return -1;
}

}  // namespace

std::vector<TGermanNoun> ReadGermanNouns(const std::string& Path) {
  std::vector<TGermanNoun> Nouns;
  Walk(Path, [&](const TLeaf& Leaf) -> std::string {
    // Lemma, case, number: the form. The gender ("G") and unknown keys are skipped.
    if (Leaf.Text == nullptr || Leaf.Path.size() != 3) return {};
    const int Case = IndexOf(Leaf.Path[1], {"NOM", "GEN", "DAT", "AKK"});
    const int Number = IndexOf(Leaf.Path[2], {"SIN", "PLU"});
    if (Case < 0 || Number < 0) return {};
    if (Nouns.empty() || Nouns.back().Lemma != Leaf.Path[0]) Nouns.push_back({Leaf.Path[0], {}});
    Nouns.back().Forms[static_cast<std::size_t>(Case)][static_cast<std::size_t>(Number)] =
        *Leaf.Text;
    return {};
  });
  return Nouns;
}

std::vector<TGermanVerb> ReadGermanVerbs(const std::string& Path) {
  std::vector<TGermanVerb> Verbs;
  Walk(Path, [&](const TLeaf& Leaf) -> std::string {
    const auto& P = Leaf.Path;
    if (Verbs.empty() || Verbs.back().Lemma != P[0]) Verbs.push_back({P[0], {}, false});
    auto& Verb = Verbs.back();
    if (Leaf.Text == nullptr) {
      if (P.size() == 2 && P[1] == "hasPrefix") Verb.Separable = Leaf.Flag;
      return {};
    }
    const std::string& Text = *Leaf.Text;
    static const std::pair<const char*, const char*> Single[] = {
        {"INF", "Inf"}, {"PA1", "Part1"}, {"EIZ", "Zu"}, {"PA2", "Part2"}, {"IMP", "Imp"}};
    static const std::pair<const char*, const char*> Finite[] = {
        {"PRÄ", "Pres"}, {"PRT", "Past"}, {"KJ1", "Subj1"}, {"KJ2", "Subj2"}};
    for (const auto& [Key, Feature] : Single) {
      // "INF": form; "PA2": [forms]; "IMP": {"S": form, "P": form}.
      if (P[1] == Key && P.size() <= 3) {
        Verb.Forms.push_back({Text, {}, Feature});
        return {};
      }
    }
    for (const auto& [Key, Feature] : Finite) {
      if (P[1] != Key) continue;
      // Tense, number, person: a form, or [stem, particle] of a separable verb.
      if (P.size() == 4 || (P.size() == 5 && P[4] == "0")) {
        Verb.Forms.push_back({Text, {}, Feature});
      } else if (P.size() == 5 && P[4] == "1") {
        if (Verb.Forms.empty() || Verb.Forms.back().Feature != Feature ||
            !Verb.Forms.back().Particle.empty()) {
          return "a particle without its stem";
        }
        Verb.Forms.back().Particle = Text;
      } else {
        return "a form split in more than two";
      }
      return {};
    }
    return {};
  });
  return Verbs;
}

std::vector<TGermanAdjective> ReadGermanAdjectives(const std::string& Path) {
  std::vector<TGermanAdjective> Adjectives;
  Walk(Path, [&](const TLeaf& Leaf) -> std::string {
    // Lemma, case, article kind, gender: a declined form (null where there is none).
    if (Leaf.Text == nullptr || Leaf.Path.size() != 4) return {};
    if (Adjectives.empty() || Adjectives.back().Lemma != Leaf.Path[0]) {
      Adjectives.push_back({Leaf.Path[0], {}});
    }
    auto& Adjective = Adjectives.back();
    if (*Leaf.Text != Adjective.Lemma && std::find(Adjective.Forms.begin(), Adjective.Forms.end(),
                                                   *Leaf.Text) == Adjective.Forms.end()) {
      Adjective.Forms.push_back(*Leaf.Text);
    }
    return {};
  });
  return Adjectives;
}

}  // namespace quillon::lxc
