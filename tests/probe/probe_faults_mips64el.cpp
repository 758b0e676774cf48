// The faults of mips64el instructions that the probe raises: those of every MIPS
// processor.
#include <string_view>

#include "tests/probe/probe_faults_mips_family.hpp"

namespace probe::processor {

void raise_processor_fault(std::string_view name) { mips_family::raise_fault(name); }

}  // namespace probe::processor
