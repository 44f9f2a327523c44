#pragma once
// The real linguistic kit over the data files that tools/quillon-lxc writes. Objects are
// kept in a table of handles behind one lock, so one kit serves every analysis of the
// process. A data file is mapped once and shared while it is unchanged on disk (same
// device, inode, size and modification time), so an analysis that "reads its automata"
// costs a stat per file, not a parse.

#include <map>
#include <memory>
#include <mutex>
#include <variant>

#include "linguistics/kit/LinguisticKit.h"
#include "linguistics/kit/LxAnalyzer.h"
#include "linguistics/kit/LxDataFile.h"
#include "linguistics/kit/LxGrouper.h"
#include "linguistics/kit/LxTagger.h"
#include "linguistics/kit/LxTokenizer.h"

namespace quillon {

// Error codes of the kit.
namespace LxError {
inline constexpr int NotInitialized = -1;
inline constexpr int FileUnreadable = -2;
inline constexpr int BadData = -3;
inline constexpr int BadHandle = -4;
inline constexpr int WrongObject = -5;
inline constexpr int Internal = -6;
}  // namespace LxError

class TLxKit final : public TLinguisticKit {
 public:
  TLxKit() = default;

  int Initialize() override;
  void Finalize() override;
  std::string ErrorText(int Code) const override;
  int ObjectError(TLxHandle Handle) const override;
  TLxHandle ReadAutomaton(const std::string& Path) override;
  TLxHandle MakeDictionary() override;
  int LoadDictionary(TLxHandle Dictionary, const std::string& Path) override;
  TLxHandle MakeTokenizer(TLxHandle Automaton) override;
  TLxHandle MakeTagger(TLxHandle Lexicon, const std::string& ModelPath,
                       TLxHandle Dictionary) override;
  TLxHandle MakeGrouper(TLxHandle Automaton) override;
  void Free(TLxHandle Handle) override;
  int Tokenize(TLxHandle Tokenizer, std::string_view Text, std::span<TLxToken> Tokens,
               std::size_t& Consumed) override;
  int Tag(TLxHandle Tagger, std::string_view Text, std::span<const TLxToken> Tokens, bool JoinTerms,
          std::vector<std::string>& Tags) override;
  int Group(TLxHandle Grouper, std::string_view Text, std::span<const TLxToken> Tokens,
            const std::vector<std::string>& Tags, bool SubGroups,
            std::vector<TLxGroup>& Groups) override;
  int Lookup(TLxHandle Analyzer, std::string_view Word, std::span<char> Buffer) override;

  // The bytes of the data files mapped now (for the memory report of the benchmarks).
  std::uint64_t MappedBytes() const;

 private:
  struct TDictionary {
    std::shared_ptr<const TLxDataFile> Data;
  };
  using TObject = std::variant<std::shared_ptr<const TLxDataFile>, TDictionary,
                               std::shared_ptr<TLxTokenizer>, std::shared_ptr<TLxTagger>,
                               std::shared_ptr<TLxGrouper>, std::shared_ptr<TLxAnalyzer>>;
  struct TEntry {
    TObject Object;
    int LastError = 0;
  };
  struct TCached {
    std::shared_ptr<const TLxDataFile> Data;
    std::uint64_t Device = 0, Inode = 0, Size = 0;
    std::int64_t Modified = 0;
  };

  std::shared_ptr<const TLxDataFile> Load(const std::string& Path, std::uint32_t Kind);
  TLxHandle Add(TObject Object);
  TEntry* Find(TLxHandle Handle);
  int Fail(int Code, const std::string& Message);

  mutable std::mutex FLock;
  int FInitialized = 0;
  TLxHandle FNext = 1;
  std::map<TLxHandle, TEntry> FObjects;
  std::map<std::string, TCached> FFiles;
  std::map<int, std::string> FMessages;
};

// The process's kit.
TLxKit& DefaultLinguisticKit();

}  // namespace quillon
