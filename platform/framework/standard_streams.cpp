#include "standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace fw {

bool OpenClosedStandardStreams() {
  for (const int stream : std::array{STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(stream, F_GETFD) != -1 || errno != EBADF) continue;
    // The lower ones are open by now, so the lowest free number is this one.
    const int opened = open("/dev/null", O_RDWR);
    if (opened < 0) return false;
    if (opened != stream) {
      dup2(opened, stream);
      close(opened);
    }
  }
  return true;
}

}  // namespace fw
