// Time of sm::sum_max against the same two checks in plain C
// (checked_c_loop.c) and against an unchecked scalar loop over the same
// data: the cost of the checks. After the usual table it prints, for each
// data set, the time per element of the three and the ratios of sm::sum_max
// to the unchecked loop and to the C loop, from the fastest repetition of
// each.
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

#include "bench/checked_c_loop.h"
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

// sm::sum_max as one call, like the two loops, whatever link-time
// optimisation would inline into the benchmark's loop; when sm::sum_max
// itself is not inlined here, one jump more.
[[gnu::noinline]] sm::sum_max_result checked_sum_max(const sm::vector& v) { return sm::sum_max(v); }

sm::vector as_vector(const data_set& set) {
  return {1, static_cast<std::int32_t>(set.elements.size()), set.elements.data()};
}

void checked(benchmark::State& state, const data_set* set) {
  sm::vector v = as_vector(*set);
  for (auto _ : state) {
    benchmark::DoNotOptimize(v);
    sm::sum_max_result result = checked_sum_max(v);
    benchmark::DoNotOptimize(result);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(set->elements.size()));
}

void checked_c(benchmark::State& state, const data_set* set) {
  c_vector v{1, static_cast<std::int32_t>(set->elements.size()), set->elements.data()};
  for (auto _ : state) {
    benchmark::DoNotOptimize(v);
    c_sum_max_result result = checked_c_sum_max(&v);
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
    std::fprintf(out, "\n%-16s %8s %14s %10s %16s %11s %10s\n", "data", "elements", "checked ns/el",
                 "C ns/el", "unchecked ns/el", "/unchecked", "/C");
    // The five report vectors together, as one run of the report meets them.
    times report{};
    std::size_t report_elements = 0;
    for (const data_set& set : sets_) {
      const times t{fastest_["checked/" + set.name], fastest_["checked_c/" + set.name],
                    fastest_["unchecked/" + set.name]};
      if (t.checked == 0 || t.c == 0 || t.unchecked == 0) continue;
      print_row(out, set.name, set.elements.size(), t);
      if (set.name.starts_with('T')) {
        report.checked += t.checked;
        report.c += t.c;
        report.unchecked += t.unchecked;
        report_elements += set.elements.size();
      }
    }
    if (report_elements > 0) {
      print_row(out, "T1..T4 together", report_elements, report);
    }
    std::fflush(out);
  }

 private:
  // The fastest time of a call of each: sm::sum_max, the C loop, the
  // unchecked loop.
  struct times {
    double checked;
    double c;
    double unchecked;
  };

  static void print_row(std::FILE* out, const std::string& name, std::size_t elements,
                        const times& t) {
    const double n = static_cast<double>(elements);
    std::fprintf(out, "%-16s %8zu %14.3f %10.3f %16.3f %11.2f %10.2f\n", name.c_str(), elements,
                 t.checked / n, t.c / n, t.unchecked / n, t.checked / t.unchecked, t.checked / t.c);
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
  // The baselines must compute what sum_max does, or the ratios mean
  // nothing.
  for (const data_set& set : sets) {
    const sm::sum_max_result s = sm::sum_max(as_vector(set));
    const c_vector v{1, static_cast<std::int32_t>(set.elements.size()), set.elements.data()};
    const c_sum_max_result c = checked_c_sum_max(&v);
    const sm::sum_max_result u = unchecked_sum_max(set.elements.data(), set.elements.size());
    if (s.sum != c.sum || s.max != c.max || s.sum != u.sum || s.max != u.max) {
      std::fprintf(stderr, "results differ on %s\n", set.name.c_str());
      return EXIT_FAILURE;
    }
  }
  for (const data_set& set : sets) {
    benchmark::RegisterBenchmark(("checked/" + set.name).c_str(), checked, &set);
    benchmark::RegisterBenchmark(("checked_c/" + set.name).c_str(), checked_c, &set);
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
