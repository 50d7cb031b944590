/*
 * Rebuilds the updater's windows in this process from its messages and sends the user's actions
 * back as ids. ReadSocket drains the socket into the frame reader and hands each whole message to
 * Take, which dispatches on its kind. Open builds a MirroredWindow and records it and its
 * controls, and Build records menu items, in two maps: objects_ by id and ids_ by object, which
 * Find and IdOf consult. Close removes a window's entries from both maps and from typing_ before
 * closing it. The UserActions overrides and Report go out through Send, which marks the mirror
 * disconnected on the first failed write.
 */
#include "frontends/qt/window_mirror.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <span>
#include <utility>

#include "ui/controls.h"

namespace fw {
namespace wp = window_protocol;
namespace {

// The picture the data shows: the one shown already when it holds the same pixels, so that
// the canvas is not drawn again for a change of something else.
Ref<Picture> PictureOf(const std::optional<wp::PictureData>& data, const Ref<Picture>& shown) {
  // No picture data gives null, which Fill hands to SetBackdrop.
  if (!data) return nullptr;
  // Same size and every byte equal: the shown picture is kept, so the canvas sees no new backdrop.
  if (shown && shown->Width() == data->width && shown->Height() == data->height &&
      std::ranges::equal(shown->Pixels(), data->pixels)) {
    return shown;
  }
  Ref<Picture> picture = Picture::Create(data->width, data->height);
  // Create can fail, and the backdrop then gets null.
  if (!picture) return nullptr;
  const std::span<const uint8_t> pixels(data->pixels);
  // The data is read as rows of Stride bytes, so it must hold Height × Stride bytes; with a stride
  // of 40, row 3 is copied from bytes 120 to 159.
  for (size_t y = 0; y < picture->Height(); ++y) {
    const std::span<uint8_t> row = picture->Row(y);
    const std::span<const uint8_t> source = pixels.subspan(y * picture->Stride(), picture->Stride());
    std::ranges::copy(source, row.begin());
  }
  return picture;
}

// Gives control the state the updater's control has.
void Fill(Control& control, const wp::ControlState& state) {
  // Position and size are plain fields with no setter, which is why Apply tells the front end with
  // ControlChanged afterwards.
  control.Left = state.rect.left, control.Top = state.rect.top;
  control.Width = state.rect.width, control.Height = state.rect.height;
  control.TabIndex = state.tabIndex;
  control.TabStop = state.tabStop;
  control.SetEnabled(state.enabled);
  control.SetVisible(state.visible);
  // A control of none of these kinds keeps only the common settings above.
  if (auto* text = dynamic_cast<StaticText*>(&control)) {
    text->Multiline = state.multiline;
    text->TextAlign = state.textAlign;
    text->TextColor = state.textColor;
    text->SetText(state.text);
  } else if (auto* button = dynamic_cast<PushButton*>(&control)) {
    button->Default = state.isDefault;
    button->Cancel = state.isCancel;
    button->SetCaption(state.text);
  } else if (auto* canvas = dynamic_cast<Canvas*>(&control)) {
    // The current backdrop is passed in so that an unchanged picture is reused.
    canvas->SetBackdrop(PictureOf(state.picture, canvas->Backdrop()));
  } else if (auto* bar = dynamic_cast<ProgressBar*>(&control)) {
    bar->Maximum = state.maximum;
    bar->SetValue(state.value);
  } else if (auto* field = dynamic_cast<EditField*>(&control)) {
    field->ReadOnly = state.readOnly;
    field->TextColor = state.textColor;
    field->BackColor = state.backColor;
    field->SetText(state.text);
  }
}

// A window of the updater, as it described it.
class MirroredWindow final : public Window {
 public:
  // The base is built before the member, so className is read before the description is moved into
  // description_.
  explicit MirroredWindow(wp::WindowDescription description)
      : Window(description.className), description_(std::move(description)) {}
  // The controls made, by the updater's ids, for the mirror to fill.
  std::vector<std::pair<uint32_t, Ref<Control>>> made;

 protected:
  // Window settings from the description; the title and rectangle go through setters, the rest are
  // plain fields.
  void Layout() override {
    const wp::WindowDescription& d = description_;
    MinWidth = d.minWidth, MinHeight = d.minHeight, MaxWidth = d.maxWidth, MaxHeight = d.maxHeight;
    CloseButton = d.closeButton, Resizeable = d.resizeable;
    MinimizeButton = d.minimizeButton, MaximizeButton = d.maximizeButton;
    MenuBarVisible = d.menuBarVisible, HasBackColor = d.hasBackColor, BackColor = d.backColor;
    SetTitle(d.title);
    SetLeft(d.rect.left);
    SetTop(d.rect.top);
    SetSize(d.rect.width, d.rect.height);
  }
  // The pairs wait in made because ids are recorded by Open, after Build returns.
  void CreateControls() override {
    // Filled in before the front end sees them: some settings count only when a control's
    // widget is made (a static text's lines, a default button).
    for (const wp::ControlState& state : description_.controls) {
      Ref<Control> control = Make(state);
      Fill(*control, state);
      made.emplace_back(state.id, std::move(control));
    }
  }

 private:
  Ref<Control> Make(const wp::ControlState& state) {
    switch (state.kind) {
      case wp::ControlKind::kStaticText: return AddControl<StaticText>(state.name);
      case wp::ControlKind::kPushButton: return AddControl<PushButton>(state.name);
      case wp::ControlKind::kCanvas: return AddControl<Canvas>(state.name);
      case wp::ControlKind::kProgressBar: return AddControl<ProgressBar>(state.name);
      case wp::ControlKind::kEditField: return AddControl<EditField>(state.name);
    }
    // A kind outside the switch still gets a static text, so its id has a control to fill.
    return AddControl<StaticText>(state.name);
  }

  // Kept for Layout and CreateControls, which run after the constructor.
  wp::WindowDescription description_;
};

}  // namespace

WindowMirror::WindowMirror(QtFrontEnd& qt, int socket) : qt_(qt), socket_(socket) {}

// Windows are first copied into references of their own, so each stays alive while it closes;
// controls and menu items fail the cast and are skipped.
WindowMirror::~WindowMirror() {
  for (const auto& [id, box] : boxes_) qt_.HideMessage(*box);
  std::vector<Ref<Window>> windows;
  for (const auto& [id, object] : objects_) {
    if (auto* window = dynamic_cast<Window*>(object.get())) windows.emplace_back(window);
  }
  for (const Ref<Window>& window : windows) window->Close();
}

void WindowMirror::SendReady() { Send(wp::Ready{}); }

// A frame is sent whole: partial sends continue from where they stopped, EINTR retries, and an
// error or a zero-byte send marks the mirror disconnected and drops the rest. MSG_NOSIGNAL turns a
// closed peer into an error rather than SIGPIPE.
void WindowMirror::Send(const wp::Message& message) {
  if (!connected_) return;
  const std::vector<uint8_t> frame = wp::EncodeFrame(message);
  // Stamped before the write, so Report counts a failed send as sent too.
  lastSent_ = std::chrono::steady_clock::now();
  std::span<const uint8_t> rest(frame);
  while (!rest.empty()) {
    const ssize_t sent = send(socket_, rest.data(), rest.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) {
      connected_ = false;
      return;
    }
    rest = rest.subspan(static_cast<size_t>(sent));
  }
}

// recv does not block: the loop ends at EAGAIN, or at 0 (the updater closed) or an error, which
// disconnect. Whatever arrived before that is still taken by the loop below.
void WindowMirror::ReadSocket() {
  // All that has arrived, so that a large message (a picture) is taken in one go.
  std::array<uint8_t, 65536> buffer{};
  for (;;) {
    const ssize_t count = recv(socket_, buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (count <= 0) {
      connected_ = false;
      break;
    }
    reader_.Append(std::span<const uint8_t>(buffer).first(static_cast<size_t>(count)));
  }
  while (std::optional<wp::Message> message = reader_.NextMessage()) Take(*message);
  // A reader that cannot make sense of its bytes ends the connection, as a closed socket does.
  if (reader_.Broken()) connected_ = false;
}

// 0 for an object that was never recorded or was already forgotten.
uint32_t WindowMirror::IdOf(const Object& object) const {
  const auto found = ids_.find(&object);
  return found == ids_.end() ? 0 : found->second;
}

// Null both for an unknown id and for an id whose object is of another type, such as Find<Window>
// on a button's id.
template <class T>
T* WindowMirror::Find(uint32_t id) const {
  const auto found = objects_.find(id);
  return found == objects_.end() ? nullptr : dynamic_cast<T*>(found->second.get());
}

void WindowMirror::Take(const wp::Message& message) {
  if (const auto* opened = std::get_if<wp::WindowOpened>(&message)) {
    Open(opened->window);
  } else if (const auto* modal = std::get_if<wp::WindowModal>(&message)) {
    // A modal request for an unknown window is ignored.
    if (auto* window = Find<Window>(modal->window)) qt_.WindowModal(*window);
  } else if (const auto* closed = std::get_if<wp::WindowClosed>(&message)) {
    Close(closed->window);
  } else if (const auto* changed = std::get_if<wp::WindowChanged>(&message)) {
    Place(*changed);
  } else if (const auto* control = std::get_if<wp::ControlChanged>(&message)) {
    Apply(control->control);
  } else if (const auto* redraw = std::get_if<wp::RedrawNow>(&message)) {
    // The state is applied first, so the redraw shows it; an unknown control is neither changed
    // nor redrawn.
    if (Control* shown = Apply(redraw->control)) qt_.RedrawNow(*shown);
  } else if (const auto* show = std::get_if<wp::ShowMessage>(&message)) {
    // A second ShowMessage with the same box id is ignored, and the first box stays up.
    if (boxes_.contains(show->box)) return;
    auto box = std::make_unique<MessageBox>(show->text);
    qt_.ShowMessage(*box);
    // The mirror owns the box until HideMessage or Report, after the user dismisses it, removes
    // it.
    boxes_[show->box] = std::move(box);
  } else if (const auto* hide = std::get_if<wp::HideMessage>(&message)) {
    if (const auto found = boxes_.find(hide->box); found != boxes_.end()) {
      qt_.HideMessage(*found->second);
      boxes_.erase(found);
    }
  } else if (std::holds_alternative<wp::Beep>(message)) {
    qt_.Beep();
  } else if (const auto* installed = std::get_if<wp::MenuBarInstalled>(&message)) {
    // Each install builds a new bar, and its items are recorded by id as Build goes.
    menuBar_ = MakeRef<MenuBar>();
    for (const wp::MenuItemDescription& menu : installed->bar.children) menuBar_->Append(Build(menu));
    qt_.MenuBarInstalled(*menuBar_);
  } else if (const auto* item = std::get_if<wp::MenuItemChanged>(&message)) {
    // The item tells the front end itself.
    if (auto* mirrored = Find<MenuItem>(item->item)) mirrored->SetEnabled(item->enabled);
  } else if (const auto* delivered = std::get_if<wp::TypingDelivered>(&message)) {
    // A delivery with nothing queued for that field is ignored.
    const auto found = typing_.find(delivered->control);
    if (found == typing_.end() || found->second.empty()) return;
    // Taken off the queue before it runs, so a callback that types again appends behind the ones
    // still waiting.
    const std::function<void()> done = std::move(found->second.front());
    found->second.pop_front();
    done();
  } else {
    std::fprintf(stderr, "window process: a message refused: of a kind only the window process sends\n");
  }
}

// Children are built and recorded before their parent is, depth first.
Ref<MenuItem> WindowMirror::Build(const wp::MenuItemDescription& description) {
  Ref<MenuItem> item = MakeRef<MenuItem>();
  item->Name = description.name;
  item->Text = description.text;
  item->KeyboardShortcut = description.keyboardShortcut;
  item->AutoEnable = description.autoEnable;
  item->SetEnabled(description.enabled);
  for (const wp::MenuItemDescription& child : description.children) item->Append(Build(child));
  objects_[description.id] = item;
  ids_[item.get()] = description.id;
  return item;
}

// An id already known is ignored, so a repeated WindowOpened makes no second window.
void WindowMirror::Open(const wp::WindowDescription& description) {
  if (objects_.contains(description.id)) return;
  Ref<MirroredWindow> window = MakeRef<MirroredWindow>(description);
  objects_[description.id] = window;
  ids_[window.get()] = description.id;
  // The window is recorded before Build, and its controls after it, from made, which
  // CreateControls fills.
  window->Build();
  for (const auto& [id, control] : window->made) {
    objects_[id] = control;
    ids_[control.get()] = id;
  }
  // Emptied so that the window no longer holds a second reference to each control.
  window->made.clear();
}

void WindowMirror::Close(uint32_t id) {
  auto* window = Find<Window>(id);
  if (window == nullptr) return;
  // Erasing the map entry may drop the last reference, so this one keeps the window alive until
  // Close returns.
  const Ref<Window> keep(window);
  for (const Ref<Control>& control : window->Controls()) {
    const uint32_t controlId = IdOf(*control);
    // Pending typing callbacks of a closed field are dropped and never run.
    typing_.erase(controlId);
    objects_.erase(controlId);
    ids_.erase(control.get());
  }
  objects_.erase(id);
  ids_.erase(window);
  window->Close();
}

void WindowMirror::Place(const wp::WindowChanged& changed) {
  auto* window = Find<Window>(changed.window);
  if (window == nullptr) return;
  for (const wp::ControlPlace& place : changed.controls) {
    // A control is moved only if it belongs to this window, so a stray id cannot move another
    // window's control.
    if (auto* control = Find<Control>(place.id); control != nullptr && control->Owner() == window) {
      control->Left = place.rect.left, control->Top = place.rect.top;
      control->Width = place.rect.width, control->Height = place.rect.height;
    }
  }
  window->SetTitle(changed.title);
  window->SetLeft(changed.rect.left);
  window->SetTop(changed.rect.top);
  // The mirror's controls keep no edge locks: the updater has moved them already.
  window->SetSize(changed.rect.width, changed.rect.height);
  qt_.WindowChanged(*window);
}

// Null for an unknown id, which Take's RedrawNow branch uses to skip the redraw.
Control* WindowMirror::Apply(const wp::ControlState& state) {
  auto* control = Find<Control>(state.id);
  if (control == nullptr) return nullptr;
  Fill(*control, state);
  // The settings without a setter changed too.
  qt_.ControlChanged(*control);
  return control;
}

// Dismissed goes once for each box the user closed, and the box is forgotten, so a later
// HideMessage for it finds nothing. Alive goes only after a silence: with an interval of 1 s and a
// last send 1.2 s ago, one is sent now.
void WindowMirror::Report() {
  for (auto box = boxes_.begin(); box != boxes_.end();) {
    if (!box->second->Dismissed()) {
      ++box;
      continue;
    }
    Send(wp::Dismissed{box->first});
    box = boxes_.erase(box);
  }
  if (std::chrono::steady_clock::now() - lastSent_ >= wp::kAliveInterval) Send(wp::Alive{});
}

// A button the mirror never recorded goes out as id 0.
void WindowMirror::Press(Window&, PushButton& button) { Send(wp::Pressed{IdOf(button)}); }

void WindowMirror::Type(Window&, EditField& field, std::string text, std::function<void()> delivered) {
  const uint32_t id = IdOf(field);
  // Queued per field id; with "a" then "ab" typed, the first TypingDelivered runs the callback of
  // "a".
  typing_[id].push_back(std::move(delivered));
  // Until the updater says what the field holds, the mirror holds what the user typed.
  field.SetText(text);
  Send(wp::Typed{id, std::move(text)});
}

void WindowMirror::Resize(Window& window, int width, int height) { Send(wp::Resized{IdOf(window), width, height}); }

void WindowMirror::PressCloseBox(Window& window) { Send(wp::CloseBoxPressed{IdOf(window)}); }

void WindowMirror::Choose(MenuItem& item) { Send(wp::Chosen{IdOf(item)}); }

}  // namespace fw
