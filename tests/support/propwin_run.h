// propwin run as a user runs it, for the tests of its commands: the program beside the tests, its
// exit code and what it printed (standard output and error together, with the lines' ends read
// the same on every platform).
#pragma once

#include <string>
#include <vector>

namespace testhost {

struct Outcome {
  int exitCode = -1;
  std::string output;
};

// The propwin program of this build (propwin.exe on Windows).
std::string PropwinProgram();
// propwin with `arguments`, run through `launcher` (as another user) when one is given; a run that
// does not end within a minute is a failure of the test.
Outcome Propwin(const std::vector<std::string>& arguments, const std::vector<std::string>& launcher = {});

// A file name in the temporary folder that no other test process uses, also one of another build
// tree running the same test at the same time.
std::string TempFile(const std::string& name);

}  // namespace testhost
