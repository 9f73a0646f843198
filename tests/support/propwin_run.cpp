/*
 * Runs the propwin program as a child process and hands back its exit code and its output with
 * carriage returns removed. It also makes temporary file names that carry the process id.
 */
#include "tests/support/propwin_run.h"

#include <gtest/gtest.h>

#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include "tests/support/host.h"
#include "tools/propwin/validate/validate.h"

namespace testhost {

std::string PropwinProgram() {
#if defined(_WIN32)
  return Host::Get().folder + "propwin.exe";
#else
  return Host::Get().folder + "propwin";
#endif
}

Outcome Propwin(const std::vector<std::string>& arguments, const std::vector<std::string>& launcher) {
  std::string program = PropwinProgram();
  std::vector<std::string> words = arguments;
  if (!launcher.empty()) {
    // The launcher's first word becomes the program; its other words, propwin's path and propwin's
    // own arguments follow in that order.
    words = std::vector<std::string>(launcher.begin() + 1, launcher.end());
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    program = launcher[0];
  }
  propwin::validate::ChildOutcome outcome = propwin::validate::RunChild(program, words, 60);
  // A run that did not end is recorded as a failure, yet an Outcome is still returned, so the
  // caller's own checks run too.
  EXPECT_TRUE(outcome.exited) << propwin::validate::DescribeEnd(outcome, 60) << "\n" << outcome.output;
  std::string text;  // as the lines read, whatever the platform's line ends
  for (char c : outcome.output)
    if (c != '\r') text += c;
  return {outcome.exitCode, text};
}

std::string TempFile(const std::string& name) {
#if defined(_WIN32)
  int process = _getpid();
#else
  int process = int(getpid());
#endif
  return testing::TempDir() + "propwin-" + std::to_string(process) + "-" + name;
}

}  // namespace testhost
