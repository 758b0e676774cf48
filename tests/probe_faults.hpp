// The processor faults that the probe can raise on this platform.
#pragma once

#include <string_view>

namespace probe {

// Raises the fault called `name`; a name without a fault raises a
// std::runtime_error instead.
void raise_fault(std::string_view name);

}  // namespace probe
