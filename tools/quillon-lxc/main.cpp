// quillon-lxc: compiles the linguistic kit's data of each language from the installed
// Debian dictionaries into the program's linguistic folder.
//
//   quillon-lxc --share /usr/share --out bin/lx LANGUAGE...
//
// For each LANGUAGE (english, german, french, …) it writes LANGUAGE/LANGUAGE.{ia,tok,
// clg,hmm,dct,npr} below --out. The ini files come from resources/lx (the build copies
// them).

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "LanguageData.h"
#include "Languages.h"
#include "platform/Exceptions.h"

namespace {

using namespace quillon;
using namespace quillon::lxc;

// Hunspell dictionaries of the languages built from base forms alone; "" for the
// literal-only set.
const std::map<std::string, std::string> GenericLanguages = {
    {"french", "fr"},     {"spanish", "es_ES"}, {"italian", "it_IT"},   {"dutch", "nl"},
    {"swedish", "sv_SE"}, {"danish", "da_DK"},  {"norwegian", "nb_NO"}, {"finnish", ""}};

int Usage() {
  std::fprintf(stderr, "usage: quillon-lxc --share DIR --out DIR LANGUAGE...\n");
  return 2;
}

}  // namespace

int main(int Argc, char** Argv) {
  std::string Share = "/usr/share";
  std::string Out;
  std::vector<std::string> Languages;
  for (int I = 1; I < Argc; ++I) {
    const std::string Arg = Argv[I];
    if ((Arg == "--share" || Arg == "--out") && I + 1 < Argc) {
      (Arg == "--share" ? Share : Out) = Argv[++I];
    } else if (!Arg.empty() && Arg[0] != '-') {
      Languages.push_back(Arg);
    } else {
      return Usage();
    }
  }
  if (Out.empty() || Languages.empty()) return Usage();
  try {
    std::filesystem::create_directories(Out);
    for (const auto& Language : Languages) {
      const auto Start = std::chrono::steady_clock::now();
      TLanguageData Data;
      if (Language == "english") {
        BuildEnglish(Share, Data);
      } else if (Language == "german") {
        BuildGerman(Share, Data);
      } else if (const auto It = GenericLanguages.find(Language); It != GenericLanguages.end()) {
        BuildGeneric(Share, It->second, Data);
      } else {
        std::fprintf(stderr, "quillon-lxc: unknown language '%s'\n", Language.c_str());
        return 2;
      }
      const auto Folder = std::filesystem::path(Out) / Language;
      std::filesystem::create_directories(Folder);
      Data.Write(Folder.string(), Language);
      const auto Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start);
      std::printf("quillon-lxc: %s: %zu forms in %.1f s\n", Language.c_str(), Data.FormCount(),
                  Seconds.count());
    }
  } catch (const EQuillonException& E) {
    std::fprintf(stderr, "quillon-lxc: %s\n", E.what());
    return 1;
  } catch (const std::exception& E) {
    std::fprintf(stderr, "quillon-lxc: %s\n", E.what());
    return 1;
  }
  return 0;
}
