#pragma once
// Reads a Hunspell dictionary (.aff affix rules and .dic stems) and expands every stem
// into the word forms its prefix and suffix rules make, one level of continuation
// suffixes included. Compounding and morphology fields are not read.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace quillon::lxc {

class THunspellDictionary {
 public:
  // Reads both files (UTF-8 or ISO 8859-1, as the .aff's SET says). Raises
  // EqlFileException when a file cannot be read.
  THunspellDictionary(const std::string& AffPath, const std::string& DicPath);

  // One form: the form, the stem it came from, the text the last suffix added ("" for
  // the stem itself or a prefix only) and whether a prefix was applied. UTF-8.
  struct TForm {
    const std::string& Form;
    const std::string& Stem;
    const std::string& SuffixAdd;
    bool Prefixed;
  };
  struct TLimits {
    // > 0: a stem stops after that many forms.
    std::size_t MaxPerStem = 0;
    // Whether a suffix's continuation suffixes, and prefixes, are applied.
    bool Continuations = true;
    bool Prefixes = true;
  };
  // Dictionaries whose affixes stack (Italian clitics and elisions on every form) make
  // millions of forms without limits.
  void Expand(const std::function<void(const TForm&)>& Emit, const TLimits& Limits) const;
  void Expand(const std::function<void(const TForm&)>& Emit) const { Expand(Emit, TLimits{}); }
  std::size_t StemCount() const { return FStems.size(); }

 private:
  struct TCondition {
    std::vector<std::pair<bool, std::u32string>> Sets;  // (negated, characters); empty: any
  };
  struct TRule {
    std::u32string Strip;
    std::u32string Add;
    std::vector<std::uint32_t> Continuation;
    TCondition Condition;
  };
  struct TAffix {
    bool Cross = false;
    bool Suffix = true;
    std::vector<TRule> Rules;
  };
  struct TStem {
    std::u32string Word;
    std::vector<std::uint32_t> Flags;
  };

  std::vector<std::uint32_t> ParseFlags(std::string_view Text) const;
  static TCondition ParseCondition(const std::u32string& Text);
  static bool Matches(const TCondition& Condition, const std::u32string& Word, bool AtEnd);
  bool Has(const std::vector<std::uint32_t>& Flags, std::uint32_t Flag) const;

  enum class TFlagKind { Char, Long, Number };
  TFlagKind FFlagKind = TFlagKind::Char;
  std::map<std::uint32_t, TAffix> FAffixes;
  std::vector<TStem> FStems;
  std::uint32_t FNeedAffix = 0, FForbidden = 0, FOnlyInCompound = 0;
};

}  // namespace quillon::lxc
