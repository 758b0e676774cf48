// The command line that starts a child program: through the emulator that
// the build runs the target's programs with, when it has one (the build
// defines SUM_MAX_EMULATOR as its words, each a string literal).
#pragma once

#include <string>
#include <vector>

namespace test_support {

// Whether the children start through an emulator.
inline bool children_emulated() { return !std::vector<std::string>{SUM_MAX_EMULATOR}.empty(); }

class child_command {
 public:
  child_command(const std::string& program, const std::vector<std::string>& arguments)
      : words_{SUM_MAX_EMULATOR} {
    words_.push_back(program);
    words_.insert(words_.end(), arguments.begin(), arguments.end());
    for (std::string& word : words_) pointers_.push_back(word.data());
    pointers_.push_back(nullptr);
  }
  child_command(const child_command&) = delete;
  child_command& operator=(const child_command&) = delete;

  // For execvp: the emulator is named as the build names it, found on PATH.
  const char* file() const noexcept { return words_.front().c_str(); }
  char* const* argv() const noexcept { return pointers_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> pointers_;
};

}  // namespace test_support
