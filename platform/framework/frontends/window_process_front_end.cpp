/*
 * Shows the windows through a separate process joined by a Unix socket: StartWindowProcess spawns
 * it with its socket end at descriptor 3, and WindowProcessFrontEnd mirrors windows, controls,
 * menus and message boxes to it as encoded messages and turns its replies into posted input.
 * Objects get numeric ids when first described, kept alive in objects_ until their window closes.
 * Control changes are gathered in changed_ and sent on Update through an outgoing queue that Flush
 * writes without blocking, replacing a control's frame that has not yet begun. Every failure,
 * silence or end goes through Lost, which closes the socket, reaps the process, dismisses the
 * boxes and then presses the cancel button for the absent user, or quits if nothing was ever
 * shown.
 */
#include "frontends/window_process_front_end.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <thread>
#include <utility>

#include "frontends/unattended.h"
#include "ui/application.h"
#include "ui/controls.h"
#include "ui/event_loop.h"
#include "ui/menu.h"
#include "ui/window.h"

// Handed to posix_spawn, so the window process gets this process's environment unchanged.
extern char** environ;

namespace fw {
namespace wp = window_protocol;
namespace {

// The descriptor the window process finds its socket at.
constexpr int kChildSocket = 3;

// The run loop's callback for the socket; info is the front end registered in the constructor.
void SocketReady(int /*descriptor*/, short revents, void* info) {
  static_cast<WindowProcessFrontEnd*>(info)->ReadSocket(revents);
}

wp::Rect RectOf(const Control& control) { return {control.Left, control.Top, control.Width, control.Height}; }
wp::Rect RectOf(const Window& window) { return {window.Left(), window.Top(), window.Width(), window.Height()}; }

// The status comes from waitpid without WUNTRACED, so a process that was not ended by a signal has
// exited.
std::string HowItEnded(int status) {
  if (WIFSIGNALED(status)) return "was ended by signal " + std::to_string(WTERMSIG(status));
  return "ended with exit code " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

std::variant<WindowProcess, std::string> StartWindowProcess(const std::string& program,
                                                            const std::vector<std::string>& arguments) {
  int ends[2];
  // SOCK_CLOEXEC keeps both ends out of any other program started; the dup2 in the spawn actions
  // gives the child a copy at descriptor 3 without that flag.
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return std::string("no socket for the window process: ") + std::strerror(errno);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], kChildSocket);
  // The window process never reads the terminal that the program itself may be reading.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Its own process group: a terminal's Ctrl+C, Ctrl+\ and hang-up go to the updater's group
  // only. No signal blocked, whatever the updater blocks.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  // Group 0 makes the child's group id its own pid.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> argv;
  // posix_spawn takes char* pointers; the strings outlive the call. The caller's first argument
  // becomes argv[0], program being only the path.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  // posix_spawn returns the error number rather than setting errno, hence strerror(error) below.
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // The child's end must be closed here: while this process holds it, recv on ends[0] would never
  // see end-of-file when the child dies.
  close(ends[1]);
  if (error != 0) {
    close(ends[0]);
    return "the window process " + program + " could not be started: " + std::strerror(error);
  }
  return WindowProcess{ends[0], pid};
}

// started_ begins the start deadline that WaitUntilReady and CheckStart both measure.
WindowProcessFrontEnd::WindowProcessFrontEnd(WindowProcess process)
    : socket_(process.socket), pid_(process.pid), previous_(SetFrontEnd(this)), started_(std::chrono::steady_clock::now()) {
  // Non-blocking, so neither send nor recv can stall the run loop.
  fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
  source_ = OSRunLoopSourceCreateForDescriptor(socket_, &SocketReady, this);
  CFRunLoopAddSource(CFRunLoopGetCurrent(), source_, kCFRunLoopDefaultMode);
}

WindowProcessFrontEnd::~WindowProcessFrontEnd() {
  // When Lost already ran, the source is removed, the socket closed and the process reaped; only
  // the release and the restore are left.
  if (!gone_) {
    // What is still queued (the last changes) is handed over as far as the socket takes it.
    Flush();
    CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source_, kCFRunLoopDefaultMode);
    close(socket_);
    Reap();
  }
  CFRelease(source_);
  SetFrontEnd(previous_);
}

// Polls the socket itself, outside the run loop, until Ready arrives, the process is lost or
// kStartSeconds pass; failure then gets the reason. A poll cut short by a signal just loops and
// recomputes what is left.
bool WindowProcessFrontEnd::WaitUntilReady(std::string& failure) {
  const auto deadline = std::chrono::steady_clock::now() + kStartSeconds;
  while (!ready_ && !gone_) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      Lost("did not reach the display within " + std::to_string(kStartSeconds.count()) + " s");
      break;
    }
    pollfd watched{socket_, POLLIN, 0};
    if (poll(&watched, 1, static_cast<int>(left.count())) > 0) ReadSocket(watched.revents);
  }
  if (ready_ && !gone_) return true;
  failure = goneBecause_;
  return false;
}

uint32_t WindowProcessFrontEnd::IdOf(Object& object) {
  // Only an object not seen before takes nextId_; the counter only grows, and boxes draw on it
  // too, so an id is never given twice.
  const auto [entry, added] = ids_.try_emplace(&object, nextId_);
  if (added) {
    // The Ref keeps the object alive until Forget, so an id the process sends back never names a
    // freed object.
    objects_.emplace(nextId_, Ref<Object>(&object));
    ++nextId_;
  }
  return entry->second;
}

template <class T>
T* WindowProcessFrontEnd::Find(uint32_t id) const {
  const auto found = objects_.find(id);
  // nullptr for an unknown id or one of another kind, so a stale or mismatched id from the process
  // is ignored.
  return found == objects_.end() ? nullptr : dynamic_cast<T*>(found->second.get());
}

void WindowProcessFrontEnd::Forget(const Object& object) {
  const auto found = ids_.find(&object);
  if (found == ids_.end()) return;
  // Only the coalescing entry goes: a frame already queued for the id is still sent.
  queuedControls_.erase(found->second);
  objects_.erase(found->second);
  ids_.erase(found);
}

// The first kind that matches fills its own fields; anything else yields nullopt before IdOf runs,
// so timers never get an id and ControlChanged ignores them.
std::optional<wp::ControlState> WindowProcessFrontEnd::StateOf(Control& control) {
  wp::ControlState state;
  if (auto* text = dynamic_cast<StaticText*>(&control)) {
    state.kind = wp::ControlKind::kStaticText;
    state.text = text->Text();
    state.multiline = text->Multiline;
    state.textAlign = text->TextAlign;
    state.textColor = text->TextColor;
  } else if (auto* button = dynamic_cast<PushButton*>(&control)) {
    state.kind = wp::ControlKind::kPushButton;
    state.text = button->Caption();
    state.isDefault = button->Default;
    state.isCancel = button->Cancel;
  } else if (auto* canvas = dynamic_cast<Canvas*>(&control)) {
    state.kind = wp::ControlKind::kCanvas;
    if (const Picture* picture = canvas->Backdrop().get()) {
      const std::span<const uint8_t> pixels = picture->Pixels();
      // The pixels are copied into the message, so it does not depend on the picture after this.
      state.picture = wp::PictureData{static_cast<uint32_t>(picture->Width()), static_cast<uint32_t>(picture->Height()),
                                      std::vector<uint8_t>(pixels.begin(), pixels.end())};
    }
  } else if (auto* bar = dynamic_cast<ProgressBar*>(&control)) {
    state.kind = wp::ControlKind::kProgressBar;
    state.maximum = bar->Maximum;
    state.value = bar->Value();
  } else if (auto* field = dynamic_cast<EditField*>(&control)) {
    state.kind = wp::ControlKind::kEditField;
    state.text = field->Text();
    state.readOnly = field->ReadOnly;
    state.textColor = field->TextColor;
    state.backColor = field->BackColor;
  } else {
    return std::nullopt;  // timers show nothing
  }
  state.id = IdOf(control);
  state.name = control.Name();
  state.rect = RectOf(control);
  state.tabIndex = control.TabIndex;
  state.tabStop = control.TabStop;
  state.enabled = control.Enabled();
  state.visible = control.Visible();
  return state;
}

void WindowProcessFrontEnd::CheckStart() {
  // The start deadline for a caller that did not use WaitUntilReady.
  if (!ready_ && !gone_ && std::chrono::steady_clock::now() - started_ > kStartSeconds) {
    Lost("did not reach the display within " + std::to_string(kStartSeconds.count()) + " s");
  }
}

void WindowProcessFrontEnd::WindowOpened(Window& window) {
  // A window already described is not sent twice.
  if (gone_ || ids_.contains(&window)) return;
  wp::WindowDescription description;
  description.id = IdOf(window);
  description.className = window.ClassName();
  description.title = window.Title();
  description.rect = RectOf(window);
  description.minWidth = window.MinWidth;
  description.minHeight = window.MinHeight;
  description.maxWidth = window.MaxWidth;
  description.maxHeight = window.MaxHeight;
  description.closeButton = window.CloseButton;
  description.resizeable = window.Resizeable;
  description.minimizeButton = window.MinimizeButton;
  description.maximizeButton = window.MaximizeButton;
  description.menuBarVisible = window.MenuBarVisible;
  description.hasBackColor = window.HasBackColor;
  description.backColor = window.BackColor;
  for (const Ref<Control>& control : window.Controls()) {
    // The description carries each control's state as it is now, so a change still pending would
    // only repeat it.
    changed_.erase(control.get());
    if (std::optional<wp::ControlState> state = StateOf(*control)) description.controls.push_back(std::move(*state));
  }
  Send(wp::WindowOpened{std::move(description)});
}

void WindowProcessFrontEnd::WindowModal(Window& window) {
  if (const auto found = ids_.find(&window); found != ids_.end()) Send(wp::WindowModal{found->second});
}

void WindowProcessFrontEnd::WindowClosed(Window& window) {
  const auto found = ids_.find(&window);
  if (found == ids_.end()) return;
  // Sent before the ids are forgotten; afterwards a message from the process about these objects
  // finds nothing.
  Send(wp::WindowClosed{found->second});
  for (const Ref<Control>& control : window.Controls()) {
    changed_.erase(control.get());
    Forget(*control);
  }
  Forget(window);
}

void WindowProcessFrontEnd::WindowChanged(Window& window) {
  const auto found = ids_.find(&window);
  if (found == ids_.end()) return;
  // Only the title and the rects: other control state goes through ControlChanged.
  wp::WindowChanged changed{found->second, window.Title(), RectOf(window), {}};
  for (const Ref<Control>& control : window.Controls()) {
    if (const auto id = ids_.find(control.get()); id != ids_.end()) changed.controls.push_back({id->second, RectOf(*control)});
  }
  Send(changed);
}

void WindowProcessFrontEnd::ControlChanged(Control& control) {
  // Only marked: the state is read when Update sends it, so many changes in one pass make one
  // message.
  if (ids_.contains(&control)) changed_.try_emplace(&control, &control);
}

void WindowProcessFrontEnd::RedrawNow(Control& control) {
  if (!ids_.contains(&control)) return;
  changed_.erase(&control);
  // Sent without a control id, so it is never coalesced, and flushed at once.
  if (std::optional<wp::ControlState> state = StateOf(control)) Send(wp::RedrawNow{std::move(*state)});
  Flush();
}

void WindowProcessFrontEnd::ShowMessage(MessageBox& box) {
  if (gone_) {
    // No one is left to read it.
    box.Dismiss();
    return;
  }
  // Boxes share the object counter but live in boxes_ only, so Find never returns one.
  const uint32_t id = nextId_++;
  boxes_[id] = &box;
  Send(wp::ShowMessage{id, box.Text()});
  // Flushed so the box shows without waiting for Update.
  Flush();
}

void WindowProcessFrontEnd::HideMessage(MessageBox& box) {
  for (auto entry = boxes_.begin(); entry != boxes_.end(); ++entry) {
    if (entry->second != &box) continue;
    Send(wp::HideMessage{entry->first});
    boxes_.erase(entry);
    return;
  }
}

void WindowProcessFrontEnd::Beep() { Send(wp::Beep{}); }

namespace {

// Recursive; idOf gives every item an id, so Chosen and MenuItemChanged can find them later.
wp::MenuItemDescription Describe(MenuItem& item, const std::function<uint32_t(MenuItem&)>& idOf) {
  wp::MenuItemDescription description{idOf(item), item.Name, item.Text, item.KeyboardShortcut, item.AutoEnable,
                                      item.Enabled(), {}};
  for (const Ref<MenuItem>& child : item.Children()) description.children.push_back(Describe(*child, idOf));
  return description;
}

}  // namespace

void WindowProcessFrontEnd::MenuBarInstalled(MenuBar& menuBar) {
  // The bar itself is the root of the description.
  Send(wp::MenuBarInstalled{Describe(menuBar, [this](MenuItem& item) { return IdOf(item); })});
}

void WindowProcessFrontEnd::MenuItemChanged(MenuItem& item) {
  if (const auto found = ids_.find(&item); found != ids_.end()) Send(wp::MenuItemChanged{found->second, item.Enabled()});
}

void WindowProcessFrontEnd::Update() {
  // CheckStart may mark the process lost; once it is gone, each Update tries again to cancel for
  // the absent user.
  CheckStart();
  if (gone_) return CancelForTheAbsentUser();
  SendChangedControls();
  Flush();
  // ready_ means a message was read, so lastHeard_ has been set; the process must say something
  // within kStallSeconds.
  if (!gone_ && ready_ && std::chrono::steady_clock::now() - lastHeard_ > kStallSeconds) {
    Lost("said nothing for " + std::to_string(kStallSeconds.count()) + " s");
  }
}

std::optional<double> WindowProcessFrontEnd::MaxWaitSeconds() {
  // Once the windows are gone, the program is watched until it no longer waits for the user.
  // The run loop watches the socket for reading only: what waits to be written is offered
  // again within a millisecond, so that a picture larger than the socket's buffer goes over in
  // a few of them.
  if (!gone_ && !queue_.empty()) return 0.001;
  if (gone_ && !cancelled_) return 0.01;
  // A window process that stops saying it is alive is noticed while the program waits.
  if (!gone_) return std::chrono::duration<double>(wp::kAliveInterval).count();
  return std::nullopt;
}

void WindowProcessFrontEnd::SendChangedControls() {
  // changed_ is emptied first, so a change made while sending lands in a fresh set.
  for (const auto& [control, keep] : std::exchange(changed_, {})) {
    if (std::optional<wp::ControlState> state = StateOf(*control)) {
      const uint32_t id = state->id;
      Send(wp::ControlChanged{std::move(*state)}, id);
    }
  }
}

void WindowProcessFrontEnd::Send(const wp::Message& message, uint32_t coalescedControl) {
  if (gone_) return;
  std::vector<uint8_t> frame = wp::EncodeFrame(message);
  // The stall clock starts when something begins to wait, not at the last send long ago.
  if (queue_.empty()) lastProgress_ = std::chrono::steady_clock::now();
  if (coalescedControl != 0) {
    // The control's state still waiting (not begun on the socket) is replaced where it stands.
    if (const auto waiting = queuedControls_.find(coalescedControl); waiting != queuedControls_.end()) {
      queuedBytes_ = queuedBytes_ - waiting->second->frame.size() + frame.size();
      waiting->second->frame = std::move(frame);
      return;
    }
  }
  queuedBytes_ += frame.size();
  queue_.push_back({std::move(frame), coalescedControl});
  if (coalescedControl != 0) queuedControls_[coalescedControl] = std::prev(queue_.end());
  // A process that reads nothing while the queue grows past kMaxQueuedBytes is given up.
  if (queuedBytes_ > kMaxQueuedBytes) return Lost("left more than " + std::to_string(kMaxQueuedBytes) + " bytes unread");
  Flush();
}

void WindowProcessFrontEnd::Flush() {
  while (!gone_ && !queue_.empty()) {
    Outgoing& first = queue_.front();
    // From the first attempt on a frame, a later change of its control is queued anew rather than
    // replacing it.
    if (sentOfFirst_ == 0 && first.control != 0) queuedControls_.erase(first.control);
    const std::span<const uint8_t> rest = std::span<const uint8_t>(first.frame).subspan(sentOfFirst_);
    // MSG_NOSIGNAL turns a closed peer into EPIPE, which Lost reports, instead of SIGPIPE.
    const ssize_t sent = send(socket_, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      return Lost(std::string("failed on its socket: ") + std::strerror(errno));
    }
    lastProgress_ = std::chrono::steady_clock::now();
    sentOfFirst_ += static_cast<size_t>(sent);
    // A partial send keeps the frame at the front with sentOfFirst_ marking where to go on.
    if (sentOfFirst_ < first.frame.size()) continue;
    queuedBytes_ -= first.frame.size();
    sentOfFirst_ = 0;
    queue_.pop_front();
  }
  // Something waited and nothing was written for kStallSeconds.
  if (!gone_ && !queue_.empty() && std::chrono::steady_clock::now() - lastProgress_ > kStallSeconds) {
    Lost("read nothing for " + std::to_string(kStallSeconds.count()) + " s");
  }
}

// Reads in 64 KiB pieces until the socket is empty; on a hang-up or error the loop does not stop
// at EAGAIN, so the loss is reported.
void WindowProcessFrontEnd::ReadSocket(short revents) {
  std::array<uint8_t, 65536> buffer{};
  while (!gone_) {
    const ssize_t count = recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && (revents & (POLLHUP | POLLERR)) == 0) break;
    // A process that ends with messages of ours unread resets the connection.
    const bool ended = count == 0 || errno == ECONNRESET;
    if (count <= 0) return Lost(ended ? "has ended" : std::string("failed on its socket: ") + std::strerror(errno));
    lastHeard_ = std::chrono::steady_clock::now();
    reader_.Append(std::span<const uint8_t>(buffer).first(static_cast<size_t>(count)));
    while (std::optional<wp::Message> message = reader_.NextMessage()) {
      Take(*message);
      // A message may end in Lost, after which the socket is closed.
      if (gone_) return;
    }
    // The reader gives up on a frame longer than any message, and so does the connection.
    if (reader_.Broken()) return Lost("sent a message longer than any message");
  }
}

// Requests from the process are posted as input holding Refs, so each object stays alive until the
// input runs, in order with other input.
void WindowProcessFrontEnd::Take(const wp::Message& message) {
  if (std::holds_alternative<wp::Ready>(message)) {
    ready_ = true;
  } else if (std::holds_alternative<wp::Alive>(message)) {
    // Heard: that is all it says.
  } else if (const auto* pressed = std::get_if<wp::Pressed>(&message)) {
    if (auto* button = Find<PushButton>(pressed->control); button && button->Owner()) {
      PostInput(Ref<Window>(button->Owner()), [button = Ref<PushButton>(button)] { button->Press(); });
    }
  } else if (const auto* typed = std::get_if<wp::Typed>(&message)) {
    if (auto* field = Find<EditField>(typed->control); field && field->Owner()) {
      PostInput(Ref<Window>(field->Owner()), [this, field = Ref<EditField>(field), typed = *typed] {
        field->Type(typed.text);
        // Acknowledged only once the text has been typed into the field.
        Send(wp::TypingDelivered{typed.control});
      });
    }
  } else if (const auto* resized = std::get_if<wp::Resized>(&message)) {
    if (auto* window = Find<Window>(resized->window)) {
      PostInput(Ref<Window>(window), [window = Ref<Window>(window), size = *resized] {
        window->SetSize(size.width, size.height);
      });
    }
  } else if (const auto* closeBox = std::get_if<wp::CloseBoxPressed>(&message)) {
    if (auto* window = Find<Window>(closeBox->window)) {
      PostInput(Ref<Window>(window), [window = Ref<Window>(window)] { window->PressCloseBox(); });
    }
  } else if (const auto* chosen = std::get_if<wp::Chosen>(&message)) {
    if (auto* item = Find<MenuItem>(chosen->item)) PostInput(nullptr, [item = Ref<MenuItem>(item)] { item->Choose(); });
  } else if (const auto* dismissed = std::get_if<wp::Dismissed>(&message)) {
    if (const auto found = boxes_.find(dismissed->box); found != boxes_.end()) {
      MessageBox* box = found->second;
      // Erased first: if Dismiss leads to HideMessage, no hide is sent back for a box the process
      // already closed.
      boxes_.erase(found);
      box->Dismiss();
    }
  } else {
    std::fprintf(stderr, "window process: a message refused: of a kind only the updater sends\n");
  }
}

void WindowProcessFrontEnd::Lost(const std::string& why) {
  // Runs once: the first reason is the one kept.
  if (gone_) return;
  gone_ = true;
  goneBecause_ = "the window process " + why;
  CFRunLoopRemoveSource(CFRunLoopGetCurrent(), source_, kCFRunLoopDefaultMode);
  close(socket_);
  queue_.clear();
  queuedControls_.clear();
  queuedBytes_ = 0;
  changed_.clear();
  Reap();
  if (ready_) {
    std::fprintf(stderr, "The windows are gone (%s): work in progress goes on to its end.\n", goneBecause_.c_str());
  } else {
    // Nothing was shown, so the user could not have started anything: the program ends.
    std::fprintf(stderr, "The windows could not be shown: %s. Without a display, UPDATER_FRONTEND=terminal updates in the terminal.\n",
                 goneBecause_.c_str());
    // Exit code 2 tells a caller that the windows never came up.
    Quit(2);
  }
  // No one is left to read a box: the ones up are taken as read.
  for (const auto& [id, box] : std::exchange(boxes_, {})) box->Dismiss();
  CancelForTheAbsentUser();
}

void WindowProcessFrontEnd::Reap() {
  if (pid_ <= 0) return;
  // pid_ is cleared first, so the process is waited for once only.
  const pid_t pid = std::exchange(pid_, -1);
  int status = 0;
  // Its socket is closed: a window process that is well ends at once.
  const auto deadline = std::chrono::steady_clock::now() + kEndMilliseconds;
  // Checked every 5 ms; a process still there after kEndMilliseconds is killed and waited for.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Before Ready the way it ended explains the failure, e.g. "was ended by signal 9".
  if (!ready_) goneBecause_ += " (it " + HowItEnded(status) + ")";
}

void WindowProcessFrontEnd::CancelForTheAbsentUser() {
  // Only once, only after the windows were shown (before that Lost quits), and not while input
  // waits, so presses already posted run before the program's wait is judged. MaxWaitSeconds keeps
  // Update coming every 10 ms until a button is found.
  if (cancelled_ || !ready_ || InputPending()) return;
  PushButton* cancel = CancelForAbsentUser();
  if (cancel == nullptr) return;
  cancelled_ = true;
  PostInput(Ref<Window>(cancel->Owner()), [cancel = Ref<PushButton>(cancel)] { cancel->Press(); });
}

}  // namespace fw
