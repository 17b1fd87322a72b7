#pragma once
// Runs a program directly, without a shell: each argument reaches it as exactly one argument,
// byte for byte. Standard input is empty; standard output and standard error are captured
// whole. The call waits for the exit, with no time-out.
#include <string>
#include <vector>

namespace vorn::shell {

struct process_outcome {
  bool started = false;
  std::string start_error;  // the system's description when it could not be started
  bool exited_normally = false;
  int exit_status = -1;  // when it exited normally
  std::string out;
  std::string err;
  bool succeeded() const { return started && exited_normally && exit_status == 0; }
};

process_outcome run_program(const std::string& program, const std::vector<std::string>& args);

}  // namespace vorn::shell
