// The window process's side: a mirror of the updater's windows, controls, menu bar and boxes,
// built from the updater's messages (window_protocol.h) as the framework's own model and drawn
// by the Qt front end as the updater's would be. What the user does goes back to the updater
// by ids (the mirror is the Qt views' UserActions) and changes the mirror only when the updater
// says what changed; the updater's model decides, as it did with the windows in its process.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>

#include "frontends/qt/qt_front_end.h"
#include "frontends/qt/user_actions.h"
#include "frontends/window_protocol.h"
#include "ui/menu.h"
#include "ui/window.h"

namespace fw {

class WindowMirror final : public UserActions {
 public:
  // socket: connected to the updater, blocking; the mirror writes to it and ReadSocket reads.
  WindowMirror(QtFrontEnd& qt, int socket);
  ~WindowMirror() override;
  WindowMirror(const WindowMirror&) = delete;
  WindowMirror& operator=(const WindowMirror&) = delete;

  // False once the updater is gone: its socket ended or failed, or it sent what cannot be read.
  bool Connected() const { return connected_; }
  // Tells the updater that the toolkit is up and the windows can be shown.
  void SendReady();
  // Takes what has arrived on the socket (it is readable).
  void ReadSocket();
  // Applies one message of the updater.
  void Take(const window_protocol::Message& message);
  // Tells the updater which boxes the user has closed since last asked, and that the window
  // process is alive when it has said nothing for kAliveInterval.
  void Report();

  void Press(Window& window, PushButton& button) override;
  void Type(Window& window, EditField& field, std::string text, std::function<void()> delivered) override;
  void Resize(Window& window, int width, int height) override;
  void PressCloseBox(Window& window) override;
  void Choose(MenuItem& item) override;

 private:
  void Send(const window_protocol::Message& message);
  uint32_t IdOf(const Object& object) const;
  template <class T>
  T* Find(uint32_t id) const;
  void Open(const window_protocol::WindowDescription& description);
  void Close(uint32_t window);
  void Place(const window_protocol::WindowChanged& changed);
  Control* Apply(const window_protocol::ControlState& state);
  Ref<MenuItem> Build(const window_protocol::MenuItemDescription& description);

  QtFrontEnd& qt_;
  int socket_;
  bool connected_ = true;
  std::chrono::steady_clock::time_point lastSent_;
  window_protocol::FrameReader reader_;
  std::map<uint32_t, Ref<Object>> objects_;
  std::map<const Object*, uint32_t> ids_;
  std::map<uint32_t, std::unique_ptr<MessageBox>> boxes_;
  // Per field, what to run as the updater takes each text the user typed, oldest first.
  std::map<uint32_t, std::deque<std::function<void()>>> typing_;
  Ref<MenuBar> menuBar_;
};

}  // namespace fw
