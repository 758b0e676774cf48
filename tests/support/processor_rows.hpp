// The rows of the fault table that the processor's own instructions give
// on Linux, and the probe verbs that raise them: each processor's are in a
// file of its own (tests/fault_rows_<processor>.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/child_command.hpp"

namespace test_support {

// The probe's fault `fault` ends the run with the report of `kind` and
// `message`, unless `not_raised_here` says why it cannot be raised here.
struct fault_row {
  std::string fault;
  std::string kind;
  std::string message;
  std::string not_raised_here{};
};

// A case of the inherited-state tests that only this processor has.
enum class inherited_state {
  as_is,                  // the state the test runner leaves
  fault_signals_blocked,  // every fault signal blocked and then the fault
  huge_finite_stack,      // a stack limit one short of unlimited, 1 GiB of address space
};

struct state_row {
  const char* name;
  inherited_state state;
  fault_row row;
};

struct processor_rows {
  // Why integer division by zero does not trap; empty where it does.
  std::string no_division_trap;
  // The row of INT_MIN / -1 (the probe's divide-overflow).
  fault_row divide_overflow;
  // The rows of the processor's own probe verbs, and its rows of the
  // common faults that it raises otherwise than most.
  std::vector<fault_row> faults;
  std::vector<state_row> states;
  // The probe's faults, and the inherited-state cases by their names, that
  // this processor's emulator cannot run, with why.
  std::vector<std::pair<std::string, std::string>> not_under_emulator{};
};

const processor_rows& this_processor();

// The rows of the instruction faults that most processors' probes raise
// (probe::processor::instruction_faults), then `own`, the processor's
// others.
inline std::vector<fault_row> instruction_fault_rows(const std::vector<fault_row>& own = {}) {
  std::vector<fault_row> rows{
      {"misaligned-read", "CONSTRAINT_ERROR", "EXCEPTION_DATATYPE_MISALIGNMENT"},
      {"privileged-instruction", "PROGRAM_ERROR", "EXCEPTION_PRIV_INSTRUCTION"},
      {"illegal-instruction", "PROGRAM_ERROR", "unhandled signal"},
      {"breakpoint", "PROGRAM_ERROR", "unhandled signal"},
  };
  rows.insert(rows.end(), own.begin(), own.end());
  return rows;
}

// Why the emulator of this processor cannot run the probe's fault `fault`;
// empty where it can, and where the children are not emulated.
inline std::string emulator_limit(const std::string& fault) {
  if (!children_emulated()) return "";
  for (const auto& [name, why] : this_processor().not_under_emulator) {
    if (name == fault) return why;
  }
  return "";
}

// The rows of a processor whose integer division never traps, for the
// reason `why`: neither a zero divisor nor INT_MIN / -1 is raised, and the
// instruction faults are those that most processors raise.
inline processor_rows rows_without_division_trap(const std::string& why) {
  return {
      .no_division_trap = why,
      .divide_overflow = {"divide-overflow", "CONSTRAINT_ERROR", "EXCEPTION_INT_DIVIDE_BY_ZERO",
                          why},
      .faults = instruction_fault_rows(),
      .states = {},
  };
}

// The processor's AUDIT_ARCH_ value, which a seccomp filter checks.
std::uint32_t audit_architecture();

}  // namespace test_support
