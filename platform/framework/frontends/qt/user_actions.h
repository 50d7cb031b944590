// Where the windows hand what the user does. By default to the program's model in this
// process, as queued input (PostInput), so that the program's handlers run one at a time from
// its event loop; the window process, which draws the updater's windows apart from it, hands
// them to the updater instead.
#pragma once

#include <functional>
#include <string>

namespace fw {

class EditField;
class MenuItem;
class PushButton;
class Window;

class UserActions {
 public:
  virtual ~UserActions() = default;
  // A click on button, or Enter or Escape for it.
  virtual void Press(Window& window, PushButton& button);
  // The field's text as the user left it; delivered runs once the model has taken it.
  virtual void Type(Window& window, EditField& field, std::string text, std::function<void()> delivered);
  // The user resized the window's content.
  virtual void Resize(Window& window, int width, int height);
  virtual void PressCloseBox(Window& window);
  virtual void Choose(MenuItem& item);
};

// The model's own, unless replaced.
UserActions& CurrentUserActions();
// Returns the one installed before; nullptr restores the model's own.
UserActions* SetUserActions(UserActions* actions);

}  // namespace fw
