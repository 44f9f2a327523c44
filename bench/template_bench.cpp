// Rendering an article through a template, per article and form: the dictd templates
// (resources/templates/dictd) over articles of the installed dictd databases (Debian
// packages dict-gcide, dict-wn) as the importer formats them, and a rule-heavy template
// of the kind publications carry (plain, wildcard, expression and regular-expression
// rules and the ENDTRANS entity pass) on both text paths. Each iteration renders the
// next of 2,000 articles spread over the database; the goal is well under 200 µs per
// article and form.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "articles/TemplateManager.h"
#include "platform/FileStream.h"
#include "publishing/DictdArticleFormatter.h"
#include "publishing/DictdDatabase.h"

namespace {

using namespace quillon;

constexpr std::size_t SampleSize = 2000;

std::string ReadFile(const std::string& Path) {
  std::string Text;
  if (std::FILE* File = std::fopen(Path.c_str(), "rb")) {
    char Buffer[4096];
    std::size_t Got = 0;
    while ((Got = std::fread(Buffer, 1, sizeof Buffer, File)) > 0) Text.append(Buffer, Got);
    std::fclose(File);
  }
  return Text;
}

// Articles of Name, formatted as the importer stores them; empty when not installed.
std::vector<WideString> Sample(const std::string& Name, TDictdStyle Style) {
  const std::string Index = "/usr/share/dictd/" + Name + ".index";
  std::vector<WideString> Articles;
  if (!std::filesystem::exists(Index)) return Articles;
  TDictdDatabase Database(Index, [](const TDictdWarning&) {});
  const auto& Entries = Database.Entries();
  const TDictdArticleFormatter Formatter(Style);
  const std::size_t Step = std::max<std::size_t>(1, Entries.size() / SampleSize);
  for (std::size_t I = 0; I < Entries.size() && Articles.size() < SampleSize; I += Step)
    Articles.push_back(Utf8ToWide(Formatter.Format(Database.ReadArticle(Entries[I]))));
  return Articles;
}

const std::string L = "\xA3";
const std::string W = "\xA4";

// What publications' templates do to their mark-up: elements to HTML, wildcard
// captures with functions, a regular expression, and entities resolved at the end.
std::string RuleHeavyTemplate() {
  return "//VORA-TEMPLATE\r\n[TEMPLATESTART]\r\n"
         "<HTML><HEAD><STYLE>.hw{font-weight:bold}</STYLE></HEAD><BODY bgcolor=\"#FFFFFF\">\r\n"
         "<#*>\r\n</BODY></HTML>\r\n"
         "[TRANSLATION]\r\n*=DEFTRANS\r\n@TEMPLATESTART=ENDTRANS\r\n"
         "[DEFTRANS]\r\n"
         "<div class#061\"hw\">=<p><font size#061\"3\"><b>\r\n"
         "<div class#061\"sense\">=<p>\r\n"
         "</div>=</p>\r\n"
         "<span class#061\"pron\">" +
         W + "</span>=<i>[" + L + "TRIM(" + W +
         ")]</i>\r\n"
         "<span class#061\"pos\">" +
         W + "</span>=<i>" + L + "CASE(" + W + ", 'n.:noun;v.:verb;*:" + W +
         "')</i>\r\n"
         "<b class#061\"num\">" +
         W + "</b>=<b>" + L + "LEFTPART(" + W + ", '.')</b>. \r\n" + L +
         "RX:<a href#061\"([^\"]*)\">=<a href#061\"$1\" class#061\"x\">\r\n"
         "[DEFTRANS-QL201]\r\n<i>=<em>\r\n</i>=</em>\r\n";
}

void Render(benchmark::State& State, const std::string& Name, TDictdStyle Style,
            const std::string& Template, std::int32_t Version) {
  const std::vector<WideString> Articles = Sample(Name, Style);
  if (Articles.empty()) {
    State.SkipWithError(("not installed: " + Name).c_str());
    return;
  }
  TTemplateManager Manager(Version);
  Manager.SetSuffixes("QL200,QL201,QL202,QL207");
  if (!Manager.Load({}, AnsiString(Template))) {
    State.SkipWithError("template does not load");
    return;
  }
  std::size_t Next = 0;
  std::size_t Bytes = 0;
  for (auto _ : State) {
    Manager.SetData(std::vector<WideString>{Articles[Next], u"", u""});
    WideString Html;
    Manager.Render(Html);
    Bytes += Html.size() * 2;
    benchmark::DoNotOptimize(Html);
    Next = (Next + 1) % Articles.size();
  }
  State.SetBytesProcessed(static_cast<std::int64_t>(Bytes));
}

const std::string Dictd = std::string(QUILLON_SOURCE_DIR) + "/resources/templates/dictd/";

BENCHMARK_CAPTURE(Render, gcide_long, std::string("gcide"), TDictdStyle::Gcide,
                  ReadFile(Dictd + "LongArt.tpl"), 0x20002)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Render, gcide_short, std::string("gcide"), TDictdStyle::Gcide,
                  ReadFile(Dictd + "ShortArt.tpl"), 0x20002)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Render, wn_long, std::string("wn"), TDictdStyle::WordNet,
                  ReadFile(Dictd + "LongArt.tpl"), 0x20002)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Render, wn_short, std::string("wn"), TDictdStyle::WordNet,
                  ReadFile(Dictd + "ShortArt.tpl"), 0x20002)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Render, gcide_rules_unicode, std::string("gcide"), TDictdStyle::Gcide,
                  RuleHeavyTemplate(), 0x20002)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(Render, gcide_rules_8bit, std::string("gcide"), TDictdStyle::Gcide,
                  RuleHeavyTemplate(), 0x10002)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
