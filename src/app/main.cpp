#include <string>
#include <vector>

#include "app/Program.h"

int main(int argc, char** argv) {
  return quillon::RunQuillon(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
