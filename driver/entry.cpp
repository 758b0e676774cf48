// The program entry: the test driver on the run-time support.
#include "driver/driver.hpp"
#include "runtime/program.hpp"

int main(int argc, char** argv, char** envp) {
  return runtime::run_program(argc, argv, envp, driver::main);
}
