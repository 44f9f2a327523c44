// quillon-lxc: compiles the linguistic kit's data of each language from the installed
// Debian dictionaries into the program's linguistic folder.
//
//   quillon-lxc --share /usr/share --out bin/lx [--de-nouns FILE --de-verbs FILE
//               --de-adjectives FILE] LANGUAGE...
//
// For each LANGUAGE (english, german, french, …) it writes LANGUAGE/LANGUAGE.{ia,tok,
// clg,hmm,dct,npr} below --out. German also needs its full-form lexicons (the JSON files
// that scripts/setup unpacks) and writes their licence as german/LICENSE.txt. The ini
// files come from resources/lx (the build copies them).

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
  std::fprintf(stderr,
               "usage: quillon-lxc --share DIR --out DIR [--de-nouns FILE --de-verbs FILE "
               "--de-adjectives FILE] LANGUAGE...\n");
  return 2;
}

}  // namespace

int main(int Argc, char** Argv) {
  std::string Share = "/usr/share";
  std::string Out;
  std::vector<std::string> Languages;
  TGermanFullFormFiles GermanForms;
  const std::map<std::string, std::string*> Options = {
      {"--share", &Share},
      {"--out", &Out},
      {"--de-nouns", &GermanForms.Nouns},
      {"--de-verbs", &GermanForms.Verbs},
      {"--de-adjectives", &GermanForms.Adjectives}};
  for (int I = 1; I < Argc; ++I) {
    const std::string Arg = Argv[I];
    if (const auto It = Options.find(Arg); It != Options.end() && I + 1 < Argc) {
      *It->second = Argv[++I];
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
        if (GermanForms.Nouns.empty() || GermanForms.Verbs.empty() ||
            GermanForms.Adjectives.empty()) {
          std::fprintf(stderr,
                       "quillon-lxc: german needs --de-nouns, --de-verbs and --de-adjectives\n");
          return 2;
        }
        BuildGerman(Share, GermanForms, Data);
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
