/*
 * Carries the signals that ask the process to end into the main run loop through a pipe. The
 * constructor makes a non-blocking, close-on-exec pipe, publishes its write end to Handler,
 * installs Handler for the four signals while saving the actions they replace, then adds a run
 * loop source on the read end. Handler writes each signal's number as one byte, and Readable
 * drains the pipe and calls arrived once per byte. writeEnd and previous live at file scope, so
 * they hold a single installation's state.
 */
#include "ui/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace fw {
namespace {

constexpr std::array<int, 4> kQuitSignals{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// The write end for the handler; -1 while no QuitSignals lives.
volatile sig_atomic_t writeEnd = -1;

// The actions that were replaced, by the same index as kQuitSignals, restored on a failed install
// and in the destructor.
struct sigaction previous[kQuitSignals.size()];

void Handler(int number) {
  // write may set errno, which the interrupted code could be about to read.
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(number);
  // A full pipe drops the signal: many of the same kind are already waiting.
  if (writeEnd >= 0) {
    const ssize_t written = write(writeEnd, &byte, 1);
    static_cast<void>(written);
  }
  errno = savedErrno;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int number)> arrived) : arrived_(std::move(arrived)) {
  // O_NONBLOCK makes a full pipe fail the handler's write instead of blocking it, and makes
  // Readable's read fail once the pipe is empty.
  if (pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0) {
    failure_ = std::string("no pipe for the signals: ") + std::strerror(errno);
    return;
  }
  // Set before any handler is installed, so a signal that comes right after sigaction finds the
  // pipe.
  writeEnd = pipe_[1];
  struct sigaction action {};
  action.sa_handler = &Handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kQuitSignals.size(); ++i) {
    if (sigaction(kQuitSignals[i], &action, &previous[i]) == 0) continue;
    failure_ = "no handler for " + SignalName(kQuitSignals[i]) + ": " + std::strerror(errno);
    while (i-- > 0) sigaction(kQuitSignals[i], &previous[i], nullptr);
    // The handlers that were installed are already undone in reverse order, so no handler can
    // write to the closed descriptors.
    writeEnd = -1;
    close(pipe_[0]);
    close(pipe_[1]);
    return;
  }
  source_ = OSRunLoopSourceCreateForDescriptor(pipe_[0], &Readable, this);
  CFRunLoopAddSource(CFRunLoopGetCurrent(), source_, kCFRunLoopDefaultMode);
}

QuitSignals::~QuitSignals() {
  // A null source means the constructor failed and has already cleaned up.
  if (source_ == nullptr) return;
  for (size_t i = 0; i < kQuitSignals.size(); ++i) sigaction(kQuitSignals[i], &previous[i], nullptr);
  // This comes after the old actions return and before close, so the handler never writes to a
  // descriptor number that close frees for reuse.
  writeEnd = -1;
  CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source_, kCFRunLoopDefaultMode);
  CFRelease(source_);
  close(pipe_[0]);
  close(pipe_[1]);
}

// Loops until read stops returning one byte, so a single pass delivers every signal queued so far.
void QuitSignals::Readable(int descriptor, short /*revents*/, void* info) {
  auto* self = static_cast<QuitSignals*>(info);
  unsigned char byte = 0;
  while (read(descriptor, &byte, 1) == 1) self->arrived_(byte);
}

std::string SignalName(int number) {
  switch (number) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGQUIT: return "SIGQUIT";
    default: return "signal " + std::to_string(number);
  }
}

}  // namespace fw
