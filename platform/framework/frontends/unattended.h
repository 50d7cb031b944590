// What a front end needs to tell once no one is left to answer the windows (a script has
// ended, the terminal was closed, the display went away): whether the program waits for the
// user, and the button that ends that wait as the user's Cancel would.
#pragma once

namespace fw {

class PushButton;
class Window;

// The modal window opened last, or nullptr.
Window* TopModalWindow();
// Whether the program rests, waiting for the user: a window is up, none is modal (a modal
// window may go on by itself, as a search does when its device comes), no input is being
// handled or waits, and no one-shot timer is armed or running (the program does its work in
// pieces, each arming the next). At rest the windows change only on the user's input.
bool AtRest();
// The window's cancel button when it is enabled and shown, else nullptr.
PushButton* EnabledCancelButton(const Window& window);
// The button that ends the program's wait for a user who is not there: the enabled cancel
// button of the modal window, which holds the program until it closes, or, while the program
// is at rest, of the window opened last that has one. nullptr when nothing waits for the user
// or the waiting window's cancel button is disabled (the program's work ends it then).
PushButton* CancelForAbsentUser();

}  // namespace fw
