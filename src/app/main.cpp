#include <string>
#include <vector>

#include "app/Program.h"
#include "platform/DescriptorTable.h"

int main(int argc, char** argv) {
  // Before Qt starts its threads: the data folder may hold hundreds of publications.
  quillon::ReserveDescriptorTable();
  return quillon::RunQuillon(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
}
