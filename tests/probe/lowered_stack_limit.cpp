// A library that, preloaded, lowers the stack's soft limit before the
// program starts, to the bytes that LOWERED_STACK_LIMIT gives, as a shim
// may: the stack the kernel mapped at exec is then already larger than
// the limit the run reads.
#include <sys/resource.h>

#include <cstdlib>

namespace {

__attribute__((constructor)) void lower_stack_limit() {
  const char* const bytes = std::getenv("LOWERED_STACK_LIMIT");
  rlimit limit{};
  if (bytes == nullptr || getrlimit(RLIMIT_STACK, &limit) != 0) return;
  limit.rlim_cur = std::strtoul(bytes, nullptr, 10);
  if (setrlimit(RLIMIT_STACK, &limit) != 0) std::_Exit(126);
}

}  // namespace
