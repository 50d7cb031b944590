// The window process: draws the updater's windows with Qt, apart from the updater, so that
// what ends it (its display gone, a crash in the toolkit) never ends the update. The updater
// starts it with their socket as descriptor 3 and the name it goes by as its first argument
// (Qt names the windows' class after it); it ends when the socket closes.
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>

#include "frontends/qt/qt_front_end.h"
#include "frontends/qt/window_mirror.h"

namespace {

constexpr int kSocket = 3;

}  // namespace

int main(int argc, char** argv) {
  struct stat socketStatus {};
  if (fstat(kSocket, &socketStatus) != 0 || !S_ISSOCK(socketStatus.st_mode)) {
    std::fputs("UpdaterWindows draws the updater's windows; the updater starts it\n", stderr);
    return 2;
  }
  // The updater holds quitting and decides: the signals a terminal sends are its alone, and
  // an output whose reader has gone (SIGPIPE, or SIGTTOU for a background writer) must not
  // end or stop this process either. It ends with the updater, which it does not outlive.
  for (const int ignored : {SIGINT, SIGQUIT, SIGHUP, SIGPIPE, SIGTTOU}) std::signal(ignored, SIG_IGN);
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  fw::QtFrontEnd qt(argc, argv);
  fw::WindowMirror mirror(qt, kSocket);
  fw::UserActions* modelActions = fw::SetUserActions(&mirror);
  mirror.SendReady();
  while (mirror.Connected()) {
    pollfd socket{kSocket, POLLIN, 0};
    const double wait = qt.MaxWaitSeconds().value_or(fw::QtFrontEnd::kIdlePollSeconds);
    if (poll(&socket, 1, static_cast<int>(wait * 1000)) > 0) mirror.ReadSocket();
    qt.Update();
    mirror.Report();
  }
  fw::SetUserActions(modelActions);
  return 0;
}
