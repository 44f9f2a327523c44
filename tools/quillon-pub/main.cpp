// quillon-pub: inspects a publication (streams, header, article text). See --help.
#include <iostream>
#include <string>
#include <vector>

#include "PubCommands.h"

int main(int argc, char** argv) {
  std::ios::sync_with_stdio(false);
  const std::vector<std::string> Args(argv + 1, argv + argc);
  return quillon::pub::Run(Args, std::cout, std::cerr);
}
