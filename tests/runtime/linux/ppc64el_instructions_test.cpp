// The decoder of ppc64el declares nothing to test: the kernel's codes tell
// every fault apart (tests/process/fault_rows_ppc64el.cpp checks them).
#include "runtime/linux/ppc64el_instructions.hpp"
