// What the updater and its window process say to each other over their socket. The updater
// keeps the framework's model and tells the window process what to show (windows with their
// controls, changes, message boxes, the menu bar); the window process draws it and tells the
// updater what the user did, naming windows, controls, items and boxes by the updater's ids.
//
// On the wire each message is a frame: its length (4 bytes, little-endian) and then its body,
// a kind byte followed by the fields. Either side treats the other's bytes as untrusted: a
// frame longer than kMaxFrameBytes cannot be told from a broken stream, and a body that does
// not decode to exactly one message is refused; neither reads past what arrived.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "picture.h"
#include "ui/controls.h"

namespace fw::window_protocol {

// The largest picture with room for everything a control carries besides it.
inline constexpr size_t kMaxFrameBytes = Picture::kMaxPixels * Picture::kBytesPerPixel + (size_t{1} << 20);
// Menus within menus: deeper than any menu bar, shallow enough that decoding cannot recurse
// without end.
inline constexpr int kMaxMenuDepth = 8;

enum class ControlKind : uint8_t { kStaticText, kPushButton, kCanvas, kProgressBar, kEditField };

struct Rect {
  int32_t left = 0, top = 0, width = 0, height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct PictureData {
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4, as Picture holds them
  friend bool operator==(const PictureData&, const PictureData&) = default;
};

// Everything a control shows; the fields that its kind does not have stay as they are.
struct ControlState {
  uint32_t id = 0;
  ControlKind kind = ControlKind::kStaticText;
  std::string name;
  Rect rect;
  int32_t tabIndex = 0;
  bool tabStop = true, enabled = true, visible = true;
  std::string text;  // a static text's or field's text, a button's caption
  bool multiline = false;
  int32_t textAlign = 0;
  Color textColor = kBlack, backColor = kWhite;
  bool isDefault = false, isCancel = false, readOnly = false;
  int32_t maximum = 100, value = 0;
  std::optional<PictureData> picture;
  friend bool operator==(const ControlState&, const ControlState&) = default;
};

struct WindowDescription {
  uint32_t id = 0;
  std::string className, title;
  Rect rect;
  int32_t minWidth = 64, minHeight = 64, maxWidth = 32000, maxHeight = 32000;
  bool closeButton = true, resizeable = true, minimizeButton = true, maximizeButton = false;
  bool menuBarVisible = true, hasBackColor = false;
  Color backColor = kWhite;
  std::vector<ControlState> controls;
  friend bool operator==(const WindowDescription&, const WindowDescription&) = default;
};

struct ControlPlace {
  uint32_t id = 0;
  Rect rect;
  friend bool operator==(const ControlPlace&, const ControlPlace&) = default;
};

struct MenuItemDescription {
  uint32_t id = 0;
  std::string name, text, keyboardShortcut;
  bool autoEnable = true, enabled = true;
  std::vector<MenuItemDescription> children;
  friend bool operator==(const MenuItemDescription&, const MenuItemDescription&) = default;
};

// To the window process.
struct WindowOpened { WindowDescription window; friend bool operator==(const WindowOpened&, const WindowOpened&) = default; };
struct WindowModal { uint32_t window = 0; friend bool operator==(const WindowModal&, const WindowModal&) = default; };
struct WindowClosed { uint32_t window = 0; friend bool operator==(const WindowClosed&, const WindowClosed&) = default; };
// Title, place and size, and where the controls now stand (a resize moves them).
struct WindowChanged {
  uint32_t window = 0;
  std::string title;
  Rect rect;
  std::vector<ControlPlace> controls;
  friend bool operator==(const WindowChanged&, const WindowChanged&) = default;
};
struct ControlChanged { ControlState control; friend bool operator==(const ControlChanged&, const ControlChanged&) = default; };
struct RedrawNow { ControlState control; friend bool operator==(const RedrawNow&, const RedrawNow&) = default; };
struct ShowMessage {
  uint32_t box = 0;
  std::string text;
  friend bool operator==(const ShowMessage&, const ShowMessage&) = default;
};
struct HideMessage { uint32_t box = 0; friend bool operator==(const HideMessage&, const HideMessage&) = default; };
struct Beep { friend bool operator==(const Beep&, const Beep&) = default; };
struct MenuBarInstalled { MenuItemDescription bar; friend bool operator==(const MenuBarInstalled&, const MenuBarInstalled&) = default; };
struct MenuItemChanged {
  uint32_t item = 0;
  bool enabled = true;
  friend bool operator==(const MenuItemChanged&, const MenuItemChanged&) = default;
};
// The model has taken one text the user typed into the field (see Typed).
struct TypingDelivered { uint32_t control = 0; friend bool operator==(const TypingDelivered&, const TypingDelivered&) = default; };

// To the updater.
// Qt has started and reached the display: the windows can be shown.
struct Ready { friend bool operator==(const Ready&, const Ready&) = default; };
// Sent every kAliveInterval while nothing else is: the window process still runs its loop.
struct Alive { friend bool operator==(const Alive&, const Alive&) = default; };
inline constexpr std::chrono::seconds kAliveInterval{1};
struct Pressed { uint32_t control = 0; friend bool operator==(const Pressed&, const Pressed&) = default; };
struct Typed {
  uint32_t control = 0;
  std::string text;
  friend bool operator==(const Typed&, const Typed&) = default;
};
struct Resized {
  uint32_t window = 0;
  int32_t width = 0, height = 0;
  friend bool operator==(const Resized&, const Resized&) = default;
};
struct CloseBoxPressed { uint32_t window = 0; friend bool operator==(const CloseBoxPressed&, const CloseBoxPressed&) = default; };
struct Chosen { uint32_t item = 0; friend bool operator==(const Chosen&, const Chosen&) = default; };
struct Dismissed { uint32_t box = 0; friend bool operator==(const Dismissed&, const Dismissed&) = default; };

using Message = std::variant<WindowOpened, WindowModal, WindowClosed, WindowChanged, ControlChanged, RedrawNow,
                             ShowMessage, HideMessage, Beep, MenuBarInstalled, MenuItemChanged, TypingDelivered, Ready, Alive,
                             Pressed, Typed, Resized, CloseBoxPressed, Chosen, Dismissed>;

// The frame of message: its length, then its body.
std::vector<uint8_t> EncodeFrame(const Message& message);

struct DecodeError {
  enum class Code { kTruncated, kUnknownKind, kBadValue, kTrailingBytes, kTooDeep } code;
  std::string words;
};
// The message of one frame's body (without the length).
std::variant<Message, DecodeError> DecodeBody(std::span<const uint8_t> body);

// Gathers the bytes that arrive and hands out the bodies of whole frames.
class FrameReader {
 public:
  void Append(std::span<const uint8_t> bytes);
  // The next whole frame's body, or nullopt until it has arrived. Broken() once a frame
  // announces more than kMaxFrameBytes: the stream cannot be read on from there.
  std::optional<std::vector<uint8_t>> Next();
  // The next whole frame's message. A frame that holds no message is told on stderr and
  // passed over: the frames after it still stand.
  std::optional<Message> NextMessage();
  bool Broken() const { return broken_; }

 private:
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  bool broken_ = false;
};

}  // namespace fw::window_protocol
