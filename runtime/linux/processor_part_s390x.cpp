// The s390x processor's part of the fault conversion on Linux.
#include <sys/syscall.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "runtime/linux/processor_part.hpp"
#include "runtime/linux/s390x_instructions.hpp"

namespace runtime::linux_fault {
namespace {

// The instruction at `address`, as far as it can be read.
std::span<const unsigned char> instruction_at(
    std::uintptr_t address, std::array<unsigned char, s390x::max_instruction_length>& code,
    checked_read read) noexcept {
  return std::span<const unsigned char>(code).first(read(address, code.data(), code.size()));
}

std::uint64_t register_value(const ucontext_t& context, unsigned number) noexcept {
  return number == 0 ? 0 : static_cast<std::uint64_t>(context.uc_mcontext.gregs[number & 15]);
}

constexpr std::uintptr_t page_mask = ~std::uintptr_t{4095};

// The kernel reports only the page of a faulting address. An access
// exception nullifies the instruction, so the saved instruction address is
// its own, and its storage operand gives the address within the page;
// where it cannot be decoded, or lies on another page, the page it is.
std::uintptr_t exact_fault_address(const siginfo_t& info, const ucontext_t& context,
                                   checked_read read) noexcept {
  const auto page = reinterpret_cast<std::uintptr_t>(info.si_addr);
  const auto instruction = static_cast<std::uintptr_t>(context.uc_mcontext.psw.addr);
  std::array<unsigned char, s390x::max_instruction_length> code;
  const std::optional<s390x::storage_operand> operand =
      s390x::decode_storage_operand(instruction_at(instruction, code, read));
  if (!operand) {
    return page;
  }
  std::uint64_t address = static_cast<std::uint64_t>(operand->displacement);
  if (operand->relative) {
    address += instruction;
  } else {
    address += register_value(context, operand->base) + register_value(context, operand->index);
  }
  const auto exact = static_cast<std::uintptr_t>(address);
  return (exact & page_mask) == (page & page_mask) ? exact : page;
}

// The saved instruction address points past the instruction (2, 4 or 6
// bytes long); the signal's address is the instruction's own. The kernel
// reports a privileged operation as ILL_PRVOPC, and the emulator as an
// illegal one, which the instruction tells apart.
bool is_privileged_instruction(const siginfo_t& info, const ucontext_t& /*context*/,
                               checked_read read) noexcept {
  std::array<unsigned char, s390x::max_instruction_length> code;
  return s390x::is_privileged_instruction(
      instruction_at(reinterpret_cast<std::uintptr_t>(info.si_addr), code, read));
}

}  // namespace

long kernel_call(long number, long first, long second, long third, long fourth, long fifth,
                 long sixth) noexcept {
  register long r1 asm("r1") = number;
  register long r2 asm("r2") = first;
  register long r3 asm("r3") = second;
  register long r4 asm("r4") = third;
  register long r5 asm("r5") = fourth;
  register long r6 asm("r6") = fifth;
  register long r7 asm("r7") = sixth;
  asm volatile("svc 0"
               : "+r"(r2)
               : "r"(r1), "r"(r3), "r"(r4), "r"(r5), "r"(r6), "r"(r7)
               : "memory");
  return r2;
}

// The kernel's struct sigaction has the restorer field, left null: the
// kernel returns from a handler through its own code. The compiler divides
// 32-bit integers in 64 bits, where INT_MIN / -1 fits: the divide exception
// that reaches the handler is a zero divisor's.
constexpr processor_part this_part{
    .signal_action = {.restorer_field = true, .restorer = nullptr},
    .fault_address = exact_fault_address,
    .privileged_instruction = is_privileged_instruction,
};
static_assert(signal_action_mask_offset(this_part.signal_action) == 24);
static_assert(signal_action_size(this_part.signal_action) == 32);

// s390x's mmap takes its six arguments in memory.
long map_memory(std::uintptr_t address, std::size_t size, int protection, int flags) noexcept {
  const long arguments[6] = {
      static_cast<long>(address), static_cast<long>(size), protection, flags, -1, 0};
  return kernel_call(SYS_mmap, address_argument(arguments));
}

// Nothing lingers here: no processor flag makes ordinary code fault.
void clear_fault_flags() noexcept {}

std::uintptr_t stack_pointer(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.gregs[15]);
}

// The saved instruction address points past the interrupted instruction,
// as on the other processors after a system call.
std::uintptr_t instruction_pointer(const ucontext_t& context) noexcept {
  return static_cast<std::uintptr_t>(context.uc_mcontext.psw.addr);
}

long system_call_result(const ucontext_t& context) noexcept {
  return static_cast<long>(context.uc_mcontext.gregs[2]);
}

// write(2, byte, 1) as svc 4, with the count's address and its next value
// in r5 and r0, which the system call keeps.
RUNTIME_LINUX_REPORT_BYTE("",
                          "lgr %r0, %r4\n\t"
                          "lgr %r5, %r3\n\t"
                          "lgr %r3, %r2\n\t"
                          "lghi %r2, 2\n\t"
                          "lghi %r4, 1\n\t"
                          "svc 4",
                          "cghi %r2, 1\n\t"
                          "jne 1f\n\t"
                          "stg %r0, 0(%r5)",
                          "br %r14");

}  // namespace runtime::linux_fault
