#include "driver/driver.hpp"

#include <array>
#include <cstdint>

#include "runtime/decimal_image.hpp"
#include "runtime/text_output.hpp"

namespace driver {
namespace {

constexpr std::string_view sum_label = "Sum is";
constexpr std::string_view max_label = "Max is";
constexpr std::size_t label_length = 6;
static_assert(sum_label.size() == label_length && max_label.size() == label_length);

constexpr std::array<std::int32_t, 1> t1_elements{3};
constexpr std::array<std::int32_t, 2> t2a_elements{4, 9};
constexpr std::array<std::int32_t, 2> t2b_elements{99, 32};
constexpr std::array<std::int32_t, 10> t3_elements{9, 5, 0, 2, 7, 3, 2, 1, 10, 6};

constexpr sm::vector t1{1, 1, t1_elements.data()};
constexpr sm::vector t2a{1, 2, t2a_elements.data()};
constexpr sm::vector t2b{1, 2, t2b_elements.data()};
constexpr sm::vector t3{1, 10, t3_elements.data()};

// The label followed at once by the image: its leading blank or minus sign
// separates the two. The line lives on this frame only until it is written,
// in storage with room after it for the LF, so that it goes out as it is.
void put_result_line(std::string_view label, std::int32_t value) {
  std::array<char, runtime::image_capacity> image;
  const std::size_t image_length = runtime::image_integer(value, image);
  std::array<char, label_length + runtime::image_capacity + 1> storage;
  const std::span line = std::span(storage).first(label_length + image_length);
  // Both labels have label_length characters: a copy of known length.
  runtime::join(line, {label.data(), label_length}, {image.data(), image_length});
  runtime::put_line_in_place(std::span(storage).first(line.size() + 1));
}

}  // namespace

void report(std::span<const test_case> tests) {
  for (std::size_t i = 0; i < tests.size(); ++i) {
    if (i > 0) {
      runtime::new_line(1);
    }
    runtime::put_line(tests[i].heading);
    const sm::sum_max_result result = sm::sum_max(tests[i].vector);
    put_result_line(sum_label, result.sum);
    put_result_line(max_label, result.max);
  }
}

void main() {
  std::array<std::int32_t, 100> t4_elements;
  for (std::int32_t& element : t4_elements) {
    element = 1000;
  }
  const sm::vector t4{1, 100, t4_elements.data()};

  const std::array<test_case, 5> tests{{
      {"Test T1", t1},
      {"Test T2a", t2a},
      {"Test T2b", t2b},
      {"Test T3", t3},
      {"Test T4", t4},
  }};
  report(tests);
}

}  // namespace driver
