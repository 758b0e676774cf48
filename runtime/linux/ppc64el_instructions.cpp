// The decoder of ppc64el, which decodes nothing
// (runtime/linux/ppc64el_instructions.hpp).
#include "runtime/linux/ppc64el_instructions.hpp"
