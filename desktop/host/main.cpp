// Zorva Code desktop. The shipped program reads no option or environment
// setting of its own; test builds read theirs in test_hooks.cpp.
#include "run.hpp"
#include "test_hooks.hpp"

int main(int argc, char** argv) {
  zorva::run(zorva::read_test_hooks(argc, argv));
}
