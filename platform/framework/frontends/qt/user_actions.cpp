/*
 * Turns the user's acts in the windows into input posted to the model's event loop, each as a
 * closure holding Refs to its window and control so both live until it runs. CurrentUserActions
 * hands out the set in use, the model's own unless SetUserActions put another in.
 */
#include "frontends/qt/user_actions.h"

#include <utility>

#include "ui/controls.h"
#include "ui/event_loop.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace fw {
namespace {

UserActions modelActions;
UserActions* current = &modelActions;

}  // namespace

void UserActions::Press(Window& window, PushButton& button) {
  PostInput(Ref<Window>(&window), [pressed = Ref<PushButton>(&button)] { pressed->Press(); });
}

void UserActions::Type(Window& window, EditField& field, std::string text, std::function<void()> delivered) {
  PostInput(Ref<Window>(&window),
            [edited = Ref<EditField>(&field), typed = std::move(text), delivered = std::move(delivered)] {
              // Counted as delivered before the typing, so a sync that the typing causes already
              // sees this edit as arrived.
              delivered();
              edited->Type(typed);
            });
}

void UserActions::Resize(Window& window, int width, int height) {
  PostInput(Ref<Window>(&window), [resized = Ref<Window>(&window), width, height] { resized->SetSize(width, height); });
}

void UserActions::PressCloseBox(Window& window) {
  PostInput(Ref<Window>(&window), [closed = Ref<Window>(&window)] { closed->PressCloseBox(); });
}

void UserActions::Choose(MenuItem& item) {
  // A menu item belongs to no window, so its input is posted with none.
  PostInput(nullptr, [chosen = Ref<MenuItem>(&item)] { chosen->Choose(); });
}

UserActions& CurrentUserActions() { return *current; }

UserActions* SetUserActions(UserActions* actions) {
  // Null puts the model's own set back; the previous set is returned so the caller can restore it.
  return std::exchange(current, actions == nullptr ? &modelActions : actions);
}

}  // namespace fw
