// The updater's executable: the runtime's start-up, a front end, then the application.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "frontends/terminal_front_end.h"
#include "frontends/window_process_front_end.h"
#include "plugin_host.h"
#include "runtime_startup.h"
#include "standard_streams.h"
#include "updater.h"

namespace {

enum class FrontEndKind { kWindows, kTerminal };

bool Set(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

// Real windows where there is a display, the terminal otherwise; UPDATER_FRONTEND=qt or
// =terminal chooses either whatever there is. nullopt for any other value.
std::optional<FrontEndKind> ChosenFrontEnd() {
  const char* forced = std::getenv("UPDATER_FRONTEND");
  if (forced == nullptr || *forced == '\0') {
    return Set("DISPLAY") || Set("WAYLAND_DISPLAY") ? FrontEndKind::kWindows : FrontEndKind::kTerminal;
  }
  if (std::string_view(forced) == "qt") return FrontEndKind::kWindows;
  if (std::string_view(forced) == "terminal") return FrontEndKind::kTerminal;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (!fw::OpenClosedStandardStreams()) {
    std::fputs("Cannot start: a standard stream is closed, and /dev/null cannot be opened in its place\n", stderr);
    return 2;
  }
  // The outputs go where the user sends them: a pipe whose reader has ended (`| head`), a
  // closed terminal or a file at the size limit (`ulimit -f`) must not end the program, least
  // of all halfway through an update. A write to them fails and is dropped.
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  const std::optional<FrontEndKind> kind = ChosenFrontEnd();
  if (!kind) {
    std::fputs("UPDATER_FRONTEND must be qt or terminal\n", stderr);
    return 2;
  }
  // The windows' process starts first: the toolkit reaches the display while the plug-ins load
  // and the update is read.
  std::optional<fw::WindowProcessFrontEnd> windows;
  if (*kind == FrontEndKind::kWindows) {
    std::variant<fw::WindowProcess, std::string> started =
        fw::StartWindowProcess(fw::ExecutableFolder() / "UpdaterWindows", std::vector<std::string>(argv, argv + argc));
    if (const auto* failure = std::get_if<std::string>(&started)) {
      std::fprintf(stderr, "%s\n", failure->c_str());
      return 2;
    }
    windows.emplace(std::get<fw::WindowProcess>(started));
  }
  const fw::StartupResult startup = fw::StartPluginRuntime(fw::ExecutableFolder());
  if (!startup.ok) {
    std::fputs(startup.message.c_str(), stderr);
    return 2;
  }
  if (windows) return RunUpdater();
  fw::TerminalFrontEnd frontEnd(STDIN_FILENO, stdout);
  return RunUpdater();
}
