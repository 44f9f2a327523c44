#include "references/Separators.h"

#include <algorithm>
#include <mutex>
#include <string>

namespace quillon {
namespace {

constexpr char WordBytes[] = " ,?=:;!-\x85\xB7()[]{}<>*/\\^\"\t\n\r\xFF";
constexpr char TrimExtraBytes[] = ".@'`\xB4%\xA4#\xA7|\xBF\xA1\xAB\xBB";

struct TSets {
  std::string CodePage;
  WideString Word;
  WideString Trim;
};

// The sets in UTF-16 for the code page in force; rebuilt when it changes (it is set
// once at start-up, so this is a comparison of a short name per call).
const TSets& Sets() {
  static std::mutex Lock;
  static TSets Cache;
  const std::lock_guard Guard(Lock);
  if (Cache.Word.empty() || Cache.CodePage != AnsiCodePage()) {
    Cache.CodePage = AnsiCodePage();
    Cache.Word = AnsiToWide(AnsiString(std::string_view(WordBytes, sizeof(WordBytes) - 1)));
    Cache.Trim =
        Cache.Word +
        AnsiToWide(AnsiString(std::string_view(TrimExtraBytes, sizeof(TrimExtraBytes) - 1)));
  }
  return Cache;
}

}  // namespace

bool IsWordSeparator(char16_t Ch) { return Sets().Word.find(Ch) != WideString::npos; }

bool IsTrimSeparator(char16_t Ch) { return Sets().Trim.find(Ch) != WideString::npos; }

WideString TrimSeparators(std::u16string_view Text) {
  const WideString& Trim = Sets().Trim;
  const std::size_t First = Text.find_first_not_of(Trim);
  if (First == std::u16string_view::npos) return {};
  const std::size_t Last = Text.find_last_not_of(Trim);
  return WideString(Text.substr(First, Last - First + 1));
}

WideString TrimTrailingSeparators(std::u16string_view Text) {
  const std::size_t Last = Text.find_last_not_of(Sets().Trim);
  if (Last == std::u16string_view::npos) return {};
  return WideString(Text.substr(0, Last + 1));
}

WideString WordAtCursor(std::u16string_view Context, std::int32_t CursorPos) {
  WideString Word(Context);
  const std::int64_t Cursor =
      std::clamp<std::int64_t>(CursorPos, 0, static_cast<std::int64_t>(Word.size()));
  const auto From = static_cast<std::size_t>(Cursor);
  const WideString& Separators = Sets().Word;
  const bool OnWord = From < Word.size() && Separators.find(Word[From]) == WideString::npos;
  if (From < Word.size()) {
    const std::size_t Cut = Word.find_first_of(Separators, From);
    if (Cut != WideString::npos) Word.resize(Cut);
  }
  // A cursor on a word's character (its first one included) looks back from the
  // character before it; a cursor on a separator or at the end takes the word that ends
  // just before it, so the character before the cursor is passed over.
  for (std::int64_t I = OnWord ? Cursor - 1 : Cursor - 2; I >= 0; --I) {
    if (static_cast<std::size_t>(I) < Word.size() &&
        Separators.find(Word[static_cast<std::size_t>(I)]) != WideString::npos) {
      Word.erase(0, static_cast<std::size_t>(I) + 1);
      break;
    }
  }
  return TrimSeparators(Word);
}

}  // namespace quillon
