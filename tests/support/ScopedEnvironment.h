#pragma once
// Environment variables changed for one scope: every variable set or removed through
// it gets back the value it had before (or is removed again when it had none) when the
// scope ends, also when a failed assertion leaves the test early.

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillon::test {

class TScopedEnvironment {
 public:
  TScopedEnvironment() = default;
  // Sets each Name to its Value for the scope.
  TScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> Values) {
    for (const auto& [Name, Value] : Values) Set(Name, Value);
  }
  ~TScopedEnvironment() {
    for (auto It = FSaved.rbegin(); It != FSaved.rend(); ++It) {
      if (It->second) {
        ::setenv(It->first.c_str(), It->second->c_str(), 1);
      } else {
        ::unsetenv(It->first.c_str());
      }
    }
  }
  TScopedEnvironment(const TScopedEnvironment&) = delete;
  TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

  void Set(const std::string& Name, const std::string& Value) {
    Save(Name);
    ::setenv(Name.c_str(), Value.c_str(), 1);
  }

  void Unset(const std::string& Name) {
    Save(Name);
    ::unsetenv(Name.c_str());
  }

 private:
  // Keeps the value a variable had when the scope first changed it.
  void Save(const std::string& Name) {
    for (const auto& Saved : FSaved) {
      if (Saved.first == Name) return;
    }
    const char* Value = std::getenv(Name.c_str());
    FSaved.emplace_back(Name, Value != nullptr ? std::optional<std::string>(Value) : std::nullopt);
  }

  std::vector<std::pair<std::string, std::optional<std::string>>> FSaved;
};

}  // namespace quillon::test
