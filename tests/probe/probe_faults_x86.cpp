// The faults of 32-bit x86 instructions that the probe raises.
#include "tests/probe/probe_faults_x86.hpp"

#include <string_view>

#include "tests/probe/probe_faults.hpp"

namespace probe::processor {

void raise_processor_fault(std::string_view name) { x86::raise_x86_fault(name); }

}  // namespace probe::processor
