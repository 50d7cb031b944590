#include "frontends/non_blocking_input.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace fw {

// O_NONBLOCK belongs to the open file description, which a terminal's descriptor shares with
// the shell and every other job on it: set on it, the shell's own reads would fail while the
// program runs, and after it, if the program ends without clearing it (or is stopped in
// between). So the descriptor is opened anew, through /proc: the new description reads the same
// terminal or pipe and is the program's alone, non-blocking from the start. A file is not
// opened anew: its reads never wait, and a new description would start at its beginning
// instead of where the shell left it (`{ read x; Updater; } < script`). A socket cannot be
// opened anew, but each receive can be told not to wait.
NonBlockingInput::NonBlockingInput(int descriptor) : descriptor_(descriptor) {
  struct stat status {};
  const int flags = fcntl(descriptor, F_GETFL);
  if (fstat(descriptor, &status) != 0 || flags < 0 || (flags & O_NONBLOCK) != 0 || S_ISREG(status.st_mode) ||
      S_ISBLK(status.st_mode) || S_ISDIR(status.st_mode)) {
    way_ = Way::kPlain;
    return;
  }
  if (S_ISSOCK(status.st_mode)) {
    way_ = Way::kReceive;
    return;
  }
  const std::string path = "/proc/self/fd/" + std::to_string(descriptor);
  reopened_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  way_ = reopened_ >= 0 ? Way::kReopened : Way::kFlagAroundRead;
}

NonBlockingInput::~NonBlockingInput() {
  if (reopened_ >= 0) close(reopened_);
}

int NonBlockingInput::Descriptor() const { return reopened_ >= 0 ? reopened_ : descriptor_; }

ssize_t NonBlockingInput::Read(std::span<char> buffer) {
  switch (way_) {
    case Way::kPlain: return read(descriptor_, buffer.data(), buffer.size());
    case Way::kReceive: return recv(descriptor_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    case Way::kReopened: return read(reopened_, buffer.data(), buffer.size());
    case Way::kFlagAroundRead: break;
  }
  // Where /proc is missing: the shared flag is set only for the read, so that the shell
  // meets it, if ever, for the moment of one read.
  const int flags = fcntl(descriptor_, F_GETFL);
  fcntl(descriptor_, F_SETFL, flags | O_NONBLOCK);
  const ssize_t count = read(descriptor_, buffer.data(), buffer.size());
  const int savedErrno = errno;
  fcntl(descriptor_, F_SETFL, flags);
  errno = savedErrno;
  return count;
}

}  // namespace fw
