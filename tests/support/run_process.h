// Runs a program to its end for tests, with its output captured.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ProcessResult {
  int exitCode = -1;  // -1 when it did not exit normally
  std::string out;
  std::string err;    // why it did not start, when it did not
  long peakMemoryKb = 0;  // the most resident memory it (or a child it waited for) held; 0: not known
  long cpuMs = 0;         // the processor time it and the children it waited for used; 0: not known
};

// argv[0] is the program's path. extraEnvironment entries are "NAME=value"; each replaces the
// variable of that name in this process's environment, or is added.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& extraEnvironment = {});

}  // namespace testsupport
