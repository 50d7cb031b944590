// The front end with real windows, drawn by a process of its own. The window toolkit ends
// the process it runs in when its display goes away (an X server that ends, a compositor
// that crashes, an ssh -X link that drops), and a crash inside it ends that process too; an
// update must not be cut short by either. So the updater keeps the framework's model, the
// program and the device link, and has no toolkit in it: this front end tells the window
// process over a socket what to show (window_protocol.h) and turns what the user did there
// into the model's queued input (PostInput), by ids.
//
// The updater never waits for the window process: the socket does not block, and what it has
// not yet taken waits in a bounded queue, where a control's newer state replaces the one still
// waiting. A window process that has gone away (its socket closed or failed, it died), that
// sent what cannot be read as messages, that left the queue unread or said nothing (it says
// that it is alive every second) for kStallSeconds, or whose queue passed kMaxQueuedBytes
// counts as gone, and the updater goes on as after a closed
// terminal: the message boxes are taken as read, a window that waits for the user is
// cancelled as its cancel button cancels it (before an update has started, the program ends
// as Cancel ends it), and work in progress goes on to its end.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "frontends/window_protocol.h"
#include "object.h"
#include "os/run_loop.h"
#include "ui/front_end.h"

namespace fw {

// The window process as started: its end of the socket and its process id.
struct WindowProcess {
  int socket = -1;
  pid_t pid = -1;
};
// Starts program with arguments (the first is the name it goes by: Qt names the windows'
// class after it) in a process group of its own, so that the signals a terminal sends (Ctrl+C,
// Ctrl+\, a hang-up) reach only the updater, which decides; the socket is its descriptor 3.
// The words of the failure otherwise.
std::variant<WindowProcess, std::string> StartWindowProcess(const std::string& program,
                                                            const std::vector<std::string>& arguments);

class WindowProcessFrontEnd final : public FrontEnd {
 public:
  static constexpr std::chrono::seconds kStallSeconds{10};
  static constexpr size_t kMaxQueuedBytes = 2 * window_protocol::kMaxFrameBytes;
  // How long start-up waits for the toolkit to reach the display.
  static constexpr std::chrono::seconds kStartSeconds{30};
  // How long the window process has to end once its socket is closed.
  static constexpr std::chrono::milliseconds kEndMilliseconds{1000};

  // Takes process's socket (and reaps it, when its pid is given). Installs itself as the front
  // end while it lives.
  explicit WindowProcessFrontEnd(WindowProcess process);
  ~WindowProcessFrontEnd() override;
  WindowProcessFrontEnd(const WindowProcessFrontEnd&) = delete;
  WindowProcessFrontEnd& operator=(const WindowProcessFrontEnd&) = delete;

  // The program goes on while the toolkit starts: what it shows waits in the socket. A window
  // process that goes away before it could show anything, or that has not reached the display
  // within kStartSeconds, ends the program with 2 and a line on stderr; nothing was shown, so
  // the user could not have started anything that sends to a device.
  // Waits until the window process can show windows; false, with the words why, when it went
  // away first or did not get there within kStartSeconds.
  bool WaitUntilReady(std::string& failure);
  bool Gone() const { return gone_; }

  void WindowOpened(Window& window) override;
  void WindowModal(Window& window) override;
  void WindowClosed(Window& window) override;
  void WindowChanged(Window& window) override;
  void ControlChanged(Control& control) override;
  void RedrawNow(Control& control) override;
  void ShowMessage(MessageBox& box) override;
  void HideMessage(MessageBox& box) override;
  void Beep() override;
  void MenuBarInstalled(MenuBar& menuBar) override;
  void MenuItemChanged(MenuItem& item) override;
  void Update() override;
  void Yield() override { Update(); }
  std::optional<double> MaxWaitSeconds() override;

  // Takes what the window process sent; called when its socket is readable (revents: what poll
  // saw on it).
  void ReadSocket(short revents);

 private:
  struct Outgoing {
    std::vector<uint8_t> frame;
    uint32_t control = 0;  // a control's state, replaced by a newer one while it waits
  };

  uint32_t IdOf(Object& object);
  template <class T>
  T* Find(uint32_t id) const;
  void Forget(const Object& object);
  std::optional<window_protocol::ControlState> StateOf(Control& control);
  void Send(const window_protocol::Message& message, uint32_t coalescedControl = 0);
  void SendChangedControls();
  void Flush();
  void Take(const window_protocol::Message& message);
  void Lost(const std::string& why);
  void Reap();
  void CancelForTheAbsentUser();
  void CheckStart();

  int socket_;
  pid_t pid_;
  FrontEnd* previous_;
  std::chrono::steady_clock::time_point started_;
  CFRunLoopSourceRef source_ = nullptr;
  window_protocol::FrameReader reader_;
  bool ready_ = false;
  bool gone_ = false;
  bool cancelled_ = false;
  std::string goneBecause_;
  std::list<Outgoing> queue_;
  size_t queuedBytes_ = 0;
  size_t sentOfFirst_ = 0;
  std::map<uint32_t, std::list<Outgoing>::iterator> queuedControls_;
  std::chrono::steady_clock::time_point lastProgress_;
  std::chrono::steady_clock::time_point lastHeard_;
  uint32_t nextId_ = 1;
  std::map<const Object*, uint32_t> ids_;
  std::map<uint32_t, Ref<Object>> objects_;
  std::map<uint32_t, MessageBox*> boxes_;
  std::map<Control*, Ref<Control>> changed_;
};

}  // namespace fw
