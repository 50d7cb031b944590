/*
 * Tells, from the open windows and the event loop's input state, whether the program waits for a
 * user and which cancel button ends that wait. TopModalWindow and AtRest feed CancelForAbsentUser,
 * which asks only the last modal window when one is up and otherwise, at rest, searches the
 * windows from the newest back.
 */
#include "frontends/unattended.h"

#include <algorithm>
#include <vector>

#include "ui/controls.h"
#include "ui/event_loop.h"
#include "ui/window.h"

namespace fw {

Window* TopModalWindow() {
  const std::vector<Ref<Window>>& windows = OpenWindows();
  // Searched from the back, so the modal window opened last wins when several are up.
  const auto modal = std::find_if(windows.rbegin(), windows.rend(), [](const Ref<Window>& w) { return w->IsModal(); });
  return modal == windows.rend() ? nullptr : modal->get();
}

bool AtRest() {
  const std::vector<Ref<Window>>& windows = OpenWindows();
  if (windows.empty() || TopModalWindow() != nullptr || InputPending() || HandlingInput()) return false;
  for (const Ref<Window>& window : windows) {
    for (const Ref<Control>& control : window->Controls()) {
      const auto* timer = dynamic_cast<const Timer*>(control.get());
      // A single-shot timer counts even when it is not running; a repeating one counts only while
      // it runs.
      if (timer != nullptr && (timer->Mode() == Timer::kSingle || timer->Running())) return false;
    }
  }
  return true;
}

PushButton* EnabledCancelButton(const Window& window) {
  for (const Ref<Control>& control : window.Controls()) {
    auto* button = dynamic_cast<PushButton*>(control.get());
    if (button != nullptr && button->Cancel && button->Enabled() && button->Visible()) return button;
  }
  return nullptr;
}

PushButton* CancelForAbsentUser() {
  if (Window* modal = TopModalWindow()) return EnabledCancelButton(*modal);
  if (!AtRest()) return nullptr;
  const std::vector<Ref<Window>>& windows = OpenWindows();
  for (auto window = windows.rbegin(); window != windows.rend(); ++window) {
    if (PushButton* cancel = EnabledCancelButton(**window)) return cancel;
  }
  return nullptr;
}

}  // namespace fw
