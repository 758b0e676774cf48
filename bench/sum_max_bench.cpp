// Time of sm::sum_max against an unchecked scalar loop over the same data:
// the cost of the two checks. After the usual table it prints, for each data
// set, the time per element of both and their ratio (checked / unchecked),
// from the fastest repetition of each.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "sm/sm.hpp"

namespace {

struct data_set {
  std::string name;
  std::vector<std::int32_t> elements;
};

// The five vectors of the report, and three other vectors of 100 elements
// whose running sums stay within the sum range.
std::vector<data_set> data_sets() {
  std::vector<data_set> sets{
      {"T1", {3}},
      {"T2a", {4, 9}},
      {"T2b", {99, 32}},
      {"T3", {9, 5, 0, 2, 7, 3, 2, 1, 10, 6}},
      {"T4", std::vector<std::int32_t>(100, 1000)},
  };
  data_set ascending{"100_ascending", {}};
  for (std::int32_t i = 1; i <= 100; ++i) ascending.elements.push_back(i);
  sets.push_back(ascending);
  // A fixed pseudo-random sequence in 0 .. 1000, so the maximum moves at
  // unpredictable places.
  data_set scattered{"100_scattered", {}};
  std::uint32_t state = 12345;
  for (int i = 0; i < 100; ++i) {
    state = state * 1664525u + 1013904223u;
    scattered.elements.push_back(static_cast<std::int32_t>((state >> 8) % 1001));
  }
  sets.push_back(scattered);
  data_set alternating{"100_alternating", {}};
  for (int i = 0; i < 100; ++i) alternating.elements.push_back(i % 2 == 0 ? 900 : 100);
  sets.push_back(alternating);
  return sets;
}

// The same result without any check, one element at a time: the baseline.
// Kept out of line like sum_max, which lives in its own translation unit, and
// kept scalar like it.
#if defined(__clang__)
[[gnu::noinline]] sm::sum_max_result unchecked_sum_max(const std::int32_t* data,
                                                       std::size_t count) {
  std::int32_t sum = 0;
  std::int32_t max = 0;
#pragma clang loop vectorize(disable) interleave(disable)
  for (std::size_t i = 0; i < count; ++i) {
    if (data[i] > max) max = data[i];
    sum += data[i];
  }
  return {sum, max};
}
#else
[[gnu::noinline, gnu::optimize("no-tree-vectorize")]] sm::sum_max_result unchecked_sum_max(
    const std::int32_t* data, std::size_t count) {
  std::int32_t sum = 0;
  std::int32_t max = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (data[i] > max) max = data[i];
    sum += data[i];
  }
  return {sum, max};
}
#endif

sm::vector as_vector(const data_set& set) {
  return {1, static_cast<std::int32_t>(set.elements.size()), set.elements.data()};
}

void checked(benchmark::State& state, const data_set* set) {
  sm::vector v = as_vector(*set);
  for (auto _ : state) {
    benchmark::DoNotOptimize(v);
    sm::sum_max_result result = sm::sum_max(v);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(set->elements.size()));
}

void unchecked(benchmark::State& state, const data_set* set) {
  const std::int32_t* data = set->elements.data();
  std::size_t count = set->elements.size();
  for (auto _ : state) {
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(count);
    sm::sum_max_result result = unchecked_sum_max(data, count);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(set->elements.size()));
}

// The console table, then the side-by-side summary.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  ratio_reporter(const std::vector<data_set>& sets, bool colour)
      : ConsoleReporter(colour ? OO_ColorTabular : OO_Tabular), sets_(sets) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      double& best = fastest_[name];
      const double ns = run.GetAdjustedRealTime() * unit_in_ns(run.time_unit);
      if (best == 0 || ns < best) best = ns;
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::FILE* out = stdout;
    std::fprintf(out, "\n%-16s %8s %14s %16s %6s\n", "data", "elements", "checked ns/el",
                 "unchecked ns/el", "ratio");
    // The five report vectors together, as one run of the report meets them.
    double report_checked = 0;
    double report_unchecked = 0;
    std::size_t report_elements = 0;
    for (const data_set& set : sets_) {
      const double c = fastest_["checked/" + set.name];
      const double u = fastest_["unchecked/" + set.name];
      if (c == 0 || u == 0) continue;
      const double n = static_cast<double>(set.elements.size());
      print_row(out, set.name, set.elements.size(), c / n, u / n, c / u);
      if (set.name.starts_with('T')) {
        report_checked += c;
        report_unchecked += u;
        report_elements += set.elements.size();
      }
    }
    if (report_elements > 0) {
      const double n = static_cast<double>(report_elements);
      print_row(out, "T1..T4 together", report_elements, report_checked / n, report_unchecked / n,
                report_checked / report_unchecked);
    }
    std::fflush(out);
  }

 private:
  static void print_row(std::FILE* out, const std::string& name, std::size_t elements,
                        double checked_ns, double unchecked_ns, double ratio) {
    std::fprintf(out, "%-16s %8zu %14.3f %16.3f %6.2f\n", name.c_str(), elements, checked_ns,
                 unchecked_ns, ratio);
  }

  static double unit_in_ns(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kNanosecond:
        return 1;
      case benchmark::kMicrosecond:
        return 1e3;
      case benchmark::kMillisecond:
        return 1e6;
      case benchmark::kSecond:
        return 1e9;
    }
    return 1;
  }

  const std::vector<data_set>& sets_;
  std::map<std::string, double> fastest_;
};

// The library applies --benchmark_color only to a console reporter of its
// own making, so this one reads the option (before Initialize takes it out
// of argv) as the library would: colour on a terminal unless told
// otherwise, never into a file or pipe by default.
bool colour_wanted(int argc, char** argv) {
  std::string_view value = "auto";
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument.starts_with("--benchmark_color=")) value = argument.substr(18);
    if (argument == "--benchmark_color") value = "true";
  }
  if (value == "auto") {
    const char* term = std::getenv("TERM");
    return isatty(STDOUT_FILENO) == 1 && term != nullptr && std::string_view(term) != "dumb";
  }
  for (const std::string_view no : {"false", "no", "0", "never", "off"}) {
    if (value == no) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<data_set> sets = data_sets();
  // The baseline must compute what sum_max does, or the ratio means nothing.
  for (const data_set& set : sets) {
    const sm::sum_max_result c = sm::sum_max(as_vector(set));
    const sm::sum_max_result u = unchecked_sum_max(set.elements.data(), set.elements.size());
    if (c.sum != u.sum || c.max != u.max) {
      std::fprintf(stderr, "results differ on %s\n", set.name.c_str());
      return EXIT_FAILURE;
    }
  }
  for (const data_set& set : sets) {
    benchmark::RegisterBenchmark(("checked/" + set.name).c_str(), checked, &set);
    benchmark::RegisterBenchmark(("unchecked/" + set.name).c_str(), unchecked, &set);
  }
  const bool colour = colour_wanted(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return EXIT_FAILURE;
  ratio_reporter reporter(sets, colour);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return EXIT_SUCCESS;
}
