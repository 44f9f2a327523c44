#pragma once
// A linguistic kit that answers from a script, for the tests of the analysis wrapper:
// analyses per word, a tag per word, joined terms, groups, and failures on demand. Every
// call is counted. Tokens are the blank-separated words of the text, with ".", "!" and
// "?" as sentence ends of their own.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "linguistics/kit/LinguisticKit.h"

namespace quillon::test {

class TScriptedKit final : public TLinguisticKit {
 public:
  // Script.
  std::map<std::string, std::vector<std::string>> Analyses;  // word (UTF-8) to analyses
  std::map<std::string, std::string> WordTags;               // word to tag ("NN")
  std::vector<std::pair<std::string, std::string>> Terms;    // (first word, last word) joined
  // Groups as (first token, count) in sentence tokens; type "NP".
  std::vector<std::pair<int, int>> ScriptedGroups;
  int InitializeResult = 0;
  std::set<std::string> UnreadableFiles;  // paths whose ReadAutomaton fails
  int LookupError = 0;                    // a lookup answers this when not 0
  int TokenizeError = 0;                  // Tokenize, Tag, Group answer these when not 0
  int TagError = 0;
  int GroupError = 0;
  bool AlwaysTooSmall = false;

  // Record.
  int LookupCalls = 0;
  std::vector<std::size_t> LookupBufferSizes;
  std::vector<std::string> LookedUp;
  int Live = 0;  // objects made and not freed
  bool LastSubGroups = false;
  bool LastJoinTerms = false;

  int Initialize() override { return InitializeResult; }
  void Finalize() override {}
  std::string ErrorText(int Code) const override {
    return "scripted error " + std::to_string(Code);
  }
  int ObjectError(TLxHandle) const override { return 0; }
  TLxHandle ReadAutomaton(const std::string& Path) override {
    if (UnreadableFiles.count(Path) != 0) return -2;
    return Make();
  }
  TLxHandle MakeDictionary() override { return Make(); }
  int LoadDictionary(TLxHandle, const std::string&) override { return 0; }
  TLxHandle MakeTokenizer(TLxHandle) override { return Make(); }
  TLxHandle MakeTagger(TLxHandle, const std::string&, TLxHandle) override { return Make(); }
  TLxHandle MakeGrouper(TLxHandle) override { return Make(); }
  void Free(TLxHandle) override { --Live; }

  int Tokenize(TLxHandle, std::string_view Text, std::span<TLxToken> Tokens,
               std::size_t& Consumed) override {
    if (TokenizeError != 0) return TokenizeError;
    std::size_t Count = 0;
    std::size_t At = 0;
    Consumed = 0;
    while (At < Text.size()) {
      if (Text[At] == ' ') {
        ++At;
        continue;
      }
      if (Count == Tokens.size()) return static_cast<int>(Count);
      std::size_t End = At;
      const bool Stop = Text[At] == '.' || Text[At] == '!' || Text[At] == '?';
      if (Stop) {
        ++End;
      } else {
        while (End < Text.size() && Text[End] != ' ' && Text[End] != '.' && Text[End] != '!' &&
               Text[End] != '?') {
          ++End;
        }
      }
      TLxToken T;
      T.Offset = static_cast<std::uint32_t>(At);
      T.Length = static_cast<std::uint32_t>(End - At);
      if (Stop)
        T.Kind =
            LxTokenKind::SentenceEnd | (At > 0 && Text[At - 1] != ' ' ? LxTokenKind::Attached : 0);
      Tokens[Count++] = T;
      At = End;
      Consumed = At;
    }
    Consumed = Text.size();
    return static_cast<int>(Count);
  }

  int Tag(TLxHandle, std::string_view Text, std::span<const TLxToken> Tokens, bool JoinTerms,
          std::vector<std::string>& Tags) override {
    LastJoinTerms = JoinTerms;
    if (TagError != 0) return TagError;
    Tags.clear();
    std::vector<std::string> Words;
    for (const auto& T : Tokens) {
      Words.emplace_back(Text.substr(T.Offset, T.Length));
      const auto It = WordTags.find(Words.back());
      Tags.push_back(It == WordTags.end() ? "X" : It->second);
    }
    if (!JoinTerms) return 0;
    for (const auto& [First, Last] : Terms) {
      for (std::size_t I = 0; I < Words.size(); ++I) {
        if (Words[I] != First) continue;
        for (std::size_t J = I + 1; J < Words.size(); ++J) {
          if (Words[J] != Last) continue;
          for (std::size_t K = I; K < J; ++K) Tags[K] = std::string(LxTermTag);
          break;
        }
      }
    }
    return 0;
  }

  int Group(TLxHandle, std::string_view, std::span<const TLxToken>, const std::vector<std::string>&,
            bool SubGroups, std::vector<TLxGroup>& Groups) override {
    LastSubGroups = SubGroups;
    if (GroupError != 0) return GroupError;
    Groups.clear();
    for (const auto& [First, Count] : ScriptedGroups) Groups.push_back({First, Count, "NP"});
    return 0;
  }

  int Lookup(TLxHandle, std::string_view Word, std::span<char> Buffer) override {
    ++LookupCalls;
    LookupBufferSizes.push_back(Buffer.size());
    LookedUp.emplace_back(Word);
    if (LookupError != 0) return LookupError;
    if (AlwaysTooSmall) return LxBufferTooSmall;
    const auto It = Analyses.find(std::string(Word));
    if (It == Analyses.end()) return 0;
    std::size_t Needed = 0;
    for (const auto& A : It->second) Needed += A.size() + 1;
    if (Needed > Buffer.size()) return LxBufferTooSmall;
    std::size_t At = 0;
    for (const auto& A : It->second) {
      std::copy(A.begin(), A.end(), Buffer.begin() + static_cast<std::ptrdiff_t>(At));
      At += A.size();
      Buffer[At++] = '\0';
    }
    return static_cast<int>(It->second.size());
  }

 private:
  TLxHandle Make() {
    ++Live;
    return ++FNext;
  }
  TLxHandle FNext = 0;
};

}  // namespace quillon::test
