#pragma once
// What a caller from outside the engine asks to be looked up: one value that every
// caller fills (the viewer's search field, a later start of the program, the command
// line, the history, and later the tray, plug-ins, D-Bus automation and a network
// server), in place of the collection's positional arguments. TLookupService answers
// it (LookupService.h).

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/Text.h"

namespace quillon {

// Who asks. It decides whether the viewer hears of the lookup: the answers of a network
// server and of a tool go to their own callers only (TLookupService::Shows).
enum class TLookupCaller : std::uint8_t {
  Typed,         // the viewer's search field, a dropped text, a suggestion, an article menu
  CommandLine,   // the program's own "/search:" switch
  AnotherStart,  // a later start of the program handing its word over
  History,       // the history repeating one of its entries
  PlugIn,
  Automation,
  Network,
  Tool,
};

// How much of an answer is wanted.
enum class TLookupScope : std::uint8_t {
  // The dictionaries with hits, their hits and articles; the lookup is numbered and,
  // when the request says so, recorded in the history.
  Articles,
  // Only how many dictionaries know the word (a plug-in's QuickSearch): no history
  // entry, the hits of the last lookup untouched.
  CountDictionaries,
  // As CountDictionaries, stopping at the first dictionary that knows it (0 or 1).
  AnyDictionary,
};

// Where the looked-up text came from: a screen point and the window that had the
// focus (a plug-in that captured the word under the mouse); -1, -1 and 0 for text
// typed into the viewer.
struct TLookupOrigin {
  std::int32_t X = -1;
  std::int32_t Y = -1;
  std::uintptr_t FocusWindow = 0;
};

struct TLookupRequest {
  // The word; may be empty when the context and the cursor say which word is meant.
  WideString Word;
  // The sentence the word stands in, and the word's position in it (0-based, UTF-16
  // code units).
  WideString Context;
  std::int32_t CursorPos = 0;
  // Language identifiers to look in; nullopt: every language. An empty list still
  // admits the dictionaries that are not bound to a language.
  std::optional<std::vector<std::uint8_t>> Languages;
  // The comparison mode of the literal search (TSearchItem modes; 0: the usual one).
  std::uint8_t Comparison = 0;
  TLookupOrigin Origin;
  TLookupCaller Caller = TLookupCaller::Typed;
  // Whether the lookup becomes an entry of the history.
  bool AddToHistory = true;
  TLookupScope Scope = TLookupScope::Articles;
  // The most hits shown per dictionary; the rest are counted as left out. nullopt:
  // the MaxHits setting; 0 (or a setting below 1): all of them.
  std::optional<std::int32_t> MaxHits;

  // A word typed into the viewer.
  static TLookupRequest Typed(WideString Word) {
    TLookupRequest Request;
    Request.Word = std::move(Word);
    return Request;
  }
};

}  // namespace quillon
