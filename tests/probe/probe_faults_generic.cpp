// The faults of a processor's own instructions that the probe raises where
// the build takes the generic part: none, since that part decodes no
// instruction and so gives none of their rows. Each name raises the
// probe's program_error instead.
#include <string_view>

#include "tests/probe/probe_faults.hpp"

namespace probe::processor {

void raise_processor_fault(std::string_view name) {
  raise_instruction_fault(instruction_faults{}, name);
}

}  // namespace probe::processor
