// The user's input, read without ever waiting for it: a read that finds nothing returns at
// once, so the program goes on with its work (an update, say) whoever else reads the same
// terminal or pipe. The shell of a job sent to the background (Ctrl+Z, `bg`) reads the
// terminal too, and may take the input between the program's poll and its read: a read
// that waited then would hold the whole program.
#pragma once

#include <sys/types.h>

#include <span>

namespace fw {

class NonBlockingInput {
 public:
  // descriptor stays the caller's; it must outlive this object.
  explicit NonBlockingInput(int descriptor);
  ~NonBlockingInput();
  NonBlockingInput(const NonBlockingInput&) = delete;
  NonBlockingInput& operator=(const NonBlockingInput&) = delete;

  // The descriptor to watch for input.
  int Descriptor() const;
  // As read(2), but where it would wait it fails with EAGAIN.
  ssize_t Read(std::span<char> buffer);

 private:
  enum class Way {
    kPlain,           // reads never wait: a file, a disk, or a descriptor set non-blocking already
    kReceive,         // a socket: each receive is told not to wait
    kReopened,        // a terminal or a pipe, opened anew with a description of the program's own
    kFlagAroundRead,  // no way above: the shared description is non-blocking only for a read
  };

  int descriptor_;
  int reopened_ = -1;
  Way way_ = Way::kPlain;
};

}  // namespace fw
