// A library that, preloaded, replaces the environment before the program
// starts, as a shim may: with one whose end is followed by words that read
// as an aux vector entry {AT_EXECFN, 0x10}, so that a program that looked
// for the kernel's aux vector past the end of the environment main is
// given would take address 0x10 for its executable's name.
#include <elf.h>
#include <unistd.h>

#include <cstdint>

namespace {

char variable[] = "REPLACED_ENVIRONMENT=1";

char* entries[] = {
    variable,
    nullptr,
    reinterpret_cast<char*>(std::uintptr_t{AT_EXECFN}),
    reinterpret_cast<char*>(std::uintptr_t{0x10}),
    reinterpret_cast<char*>(std::uintptr_t{AT_NULL}),
    nullptr,
};

__attribute__((constructor)) void replace_environment() { environ = entries; }

}  // namespace
