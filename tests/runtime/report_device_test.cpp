#include "runtime/report_device.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A device that answers each write as its script says: a positive count
// takes at most that many of the bytes offered, 0 takes none, a negative
// one fails with that error number. Past the script it takes everything.
struct scripted_device {
  std::vector<long> answers;
  std::size_t next = 0;
  std::string taken;

  long write(const char* data, std::size_t size) {
    const long answer = next < answers.size() ? answers[next++] : static_cast<long>(size);
    if (answer <= 0) return answer;
    const std::size_t count = std::min(size, static_cast<std::size_t>(answer));
    taken.append(data, count);
    return static_cast<long>(count);
  }
};

bool transient(int error) { return error == EAGAIN || error == EINTR; }

struct write_case {
  const char* name;
  std::vector<long> answers;
  std::size_t expected;  // how much of the text goes out, in order
};

void PrintTo(const write_case& c, std::ostream* out) { *out << c.name; }

class WriteAll : public testing::TestWithParam<write_case> {};

// Every byte once, in order, from where the last write stopped: a short
// write neither skips a byte nor starts the text again.
TEST_P(WriteAll, SendsEachByteOnceInOrder) {
  const std::string_view text = "\nraised PROGRAM_ERROR : reported\n";
  scripted_device device{.answers = GetParam().answers};
  const std::size_t done = runtime::report_device::write_all(
      text, [&](const char* data, std::size_t size) { return device.write(data, size); },
      transient);
  EXPECT_EQ(done, GetParam().expected);
  EXPECT_EQ(device.taken, text.substr(0, GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Devices, WriteAll,
    testing::Values(write_case{"whole", {}, 33}, write_case{"short_writes", {3, 1, 7, 2}, 33},
                    write_case{"transient_errors_between", {5, -EAGAIN, -EINTR, 4, -EAGAIN}, 33},
                    write_case{"lasting_error", {5, 6, -EIO}, 11},
                    write_case{"nothing_taken", {9, 0}, 9},
                    write_case{"lasting_error_first", {-EPIPE}, 0}),
    [](const testing::TestParamInfo<write_case>& info) { return std::string(info.param.name); });

}  // namespace
