/*
 * Encodes and decodes the messages of window_protocol.h. Writer and Reader offer the same Field
 * overloads, and the one Fields template lists each structure's fields in order for both, so the
 * two directions cannot drift apart. EncodeFrame writes a placeholder length, the kind byte and
 * the fields, then fills in the length. DecodeBody default-makes the message of the kind it read
 * and lets the Reader fill it; the Reader keeps its first error and takes no bytes after it.
 * FrameReader collects arriving bytes, cuts them into frame bodies, and NextMessage decodes those
 * and passes over the ones that fail.
 */
#include "frontends/window_protocol.h"

#include <cstdio>
#include <type_traits>
#include <utility>

namespace fw::window_protocol {
namespace {

using Code = DecodeError::Code;

// Every field, in order, for both directions: the writer takes the fields of a const message,
// the reader fills those of a new one.
class Writer {
 public:
  // Fields checks this to count menu depth only while reading.
  static constexpr bool kReading = false;
  std::vector<uint8_t> bytes;

  void Field(uint8_t value) { bytes.push_back(value); }
  void Field(bool value) { bytes.push_back(value ? 1 : 0); }
  void Field(uint32_t value) {
    // Little-endian: 0x01020304 goes out as 04 03 02 01.
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<uint8_t>(value >> shift));
  }
  // A negative number travels as its two's-complement bits; the Reader casts them back.
  void Field(int32_t value) { Field(static_cast<uint32_t>(value)); }
  void Field(ControlKind kind) { Field(static_cast<uint8_t>(kind)); }
  void Field(const std::string& text) {
    // A length prefix and no terminator: "ok" becomes 02 00 00 00 'o' 'k'.
    Field(static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
  }
  void Field(const Color& color) {
    Field(color.red);
    Field(color.green);
    Field(color.blue);
  }
  void Field(const PictureData& picture) {
    Field(picture.width);
    Field(picture.height);
    // The pixels carry no count of their own: the Reader takes width * height * kBytesPerPixel
    // bytes, so the vector must hold exactly that many.
    bytes.insert(bytes.end(), picture.pixels.begin(), picture.pixels.end());
  }
  template <class T>
  void Field(const std::optional<T>& value) {
    // One flag byte, then the value only when the flag is 1.
    Field(value.has_value());
    if (value) Field(*value);
  }
  template <class T>
  void Field(const std::vector<T>& items) {
    Field(static_cast<uint32_t>(items.size()));
    for (const T& item : items) Field(item);
  }
  // Defined after Fields, so a structure nested in another, such as a ControlState inside a
  // window, goes back through Fields.
  template <class T>
    requires std::is_class_v<T>
  void Field(const T& value);
};

class Reader {
 public:
  static constexpr bool kReading = true;
  explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  std::optional<DecodeError> error;

  size_t Remaining() const { return bytes_.size() - offset_; }
  void Fail(Code code, std::string words) {
    // Only the first error is kept; later failures follow from it.
    if (!error) error = DecodeError{code, std::move(words)};
  }

  void Field(uint8_t& value) {
    // On failure value keeps what it held.
    if (const auto taken = Take(1)) value = (*taken)[0];
  }
  void Field(bool& value) {
    uint8_t byte = 0;
    Field(byte);
    if (byte > 1) Fail(Code::kBadValue, "a flag is neither 0 nor 1");
    value = byte == 1;
  }
  void Field(uint32_t& value) {
    const auto taken = Take(4);
    if (!taken) return;
    value = 0;
    for (size_t i = 0; i < 4; ++i) value |= uint32_t{(*taken)[i]} << (8 * i);
  }
  void Field(int32_t& value) {
    uint32_t raw = 0;
    Field(raw);
    value = static_cast<int32_t>(raw);
  }
  void Field(ControlKind& kind) {
    uint8_t raw = 0;
    Field(raw);
    // kEditField is taken as the highest kind, so a kind added after it is refused until this
    // check names it.
    if (raw > static_cast<uint8_t>(ControlKind::kEditField)) Fail(Code::kBadValue, "a control of no known kind");
    kind = static_cast<ControlKind>(raw);
  }
  void Field(std::string& text) {
    uint32_t size = 0;
    Field(size);
    // Take checks size against what is left, so an announced length too large fails without
    // allocating.
    if (const auto taken = Take(size)) text.assign(taken->begin(), taken->end());
  }
  void Field(Color& color) {
    Field(color.red);
    Field(color.green);
    Field(color.blue);
  }
  void Field(PictureData& picture) {
    Field(picture.width);
    Field(picture.height);
    // A failed width or height stops here, so no product is made from fields that were never read.
    if (error) return;
    // The 64-bit product cannot wrap: 65536 * 65536 would be 0 in 32 bits but is 2^32 here.
    const uint64_t pixels = uint64_t{picture.width} * picture.height;
    if (pixels == 0 || pixels > Picture::kMaxPixels) return Fail(Code::kBadValue, "a picture of no drawable size");
    const size_t size = static_cast<size_t>(pixels) * Picture::kBytesPerPixel;
    if (const auto taken = Take(size)) picture.pixels.assign(taken->begin(), taken->end());
  }
  template <class T>
  void Field(std::optional<T>& value) {
    bool present = false;
    Field(present);
    // Absent, or the flag was bad: value stays nullopt.
    if (!present || error) return;
    value.emplace();
    Field(*value);
  }
  template <class T>
  void Field(std::vector<T>& items) {
    uint32_t count = 0;
    Field(count);
    // Every item takes at least a byte: a count beyond what is left cannot be true.
    if (count > Remaining()) return Fail(Code::kTruncated, "more items announced than bytes left");
    // The loop stops at the first error; the message is then refused as a whole.
    for (uint32_t i = 0; i < count && !error; ++i) Field(items.emplace_back());
  }
  template <class T>
    requires std::is_class_v<T>
  void Field(T& value);

  // Nesting of menu items while reading, checked against kMaxMenuDepth.
  int depth = 0;

 private:
  // The next size bytes, or nullopt (and the error) when fewer are left.
  std::optional<std::span<const uint8_t>> Take(size_t size) {
    // After an error every Take fails, so the fields that remain keep their defaults and nothing
    // more is read.
    if (error) return std::nullopt;
    if (size > Remaining()) {
      Fail(Code::kTruncated, "the message ends inside a field");
      return std::nullopt;
    }
    // A view into the caller's body; each Field copies out of it.
    const std::span<const uint8_t> taken = bytes_.subspan(offset_, size);
    offset_ += size;
    return taken;
  }

  std::span<const uint8_t> bytes_;
  size_t offset_ = 0;
};

// The fields of each structure, once for both directions (M is const when writing).
template <class IO, class M>
void Fields(IO& io, M& m) {
  using T = std::remove_const_t<M>;
  if constexpr (std::is_same_v<T, Rect>) {
    // Comma expressions run left to right, so the order written here is the order on the wire.
    io.Field(m.left), io.Field(m.top), io.Field(m.width), io.Field(m.height);
  } else if constexpr (std::is_same_v<T, ControlState>) {
    io.Field(m.id), io.Field(m.kind), io.Field(m.name), io.Field(m.rect), io.Field(m.tabIndex);
    io.Field(m.tabStop), io.Field(m.enabled), io.Field(m.visible), io.Field(m.text), io.Field(m.multiline);
    io.Field(m.textAlign), io.Field(m.textColor), io.Field(m.backColor), io.Field(m.isDefault);
    io.Field(m.isCancel), io.Field(m.readOnly), io.Field(m.maximum), io.Field(m.value), io.Field(m.picture);
  } else if constexpr (std::is_same_v<T, WindowDescription>) {
    io.Field(m.id), io.Field(m.className), io.Field(m.title), io.Field(m.rect), io.Field(m.minWidth);
    io.Field(m.minHeight), io.Field(m.maxWidth), io.Field(m.maxHeight), io.Field(m.closeButton);
    io.Field(m.resizeable), io.Field(m.minimizeButton), io.Field(m.maximizeButton), io.Field(m.menuBarVisible);
    io.Field(m.hasBackColor), io.Field(m.backColor), io.Field(m.controls);
  } else if constexpr (std::is_same_v<T, ControlPlace>) {
    io.Field(m.id), io.Field(m.rect);
  } else if constexpr (std::is_same_v<T, MenuItemDescription>) {
    // Only reading counts depth; the writer follows the structure as it is given.
    if constexpr (IO::kReading) {
      // The bar itself counts as depth 1, so an item eight levels below the bar is refused.
      if (++io.depth > kMaxMenuDepth) return io.Fail(Code::kTooDeep, "menus nested too deep");
    }
    io.Field(m.id), io.Field(m.name), io.Field(m.text), io.Field(m.keyboardShortcut), io.Field(m.autoEnable);
    io.Field(m.enabled), io.Field(m.children);
    if constexpr (IO::kReading) --io.depth;
  } else if constexpr (std::is_same_v<T, WindowOpened>) {
    io.Field(m.window);
  } else if constexpr (std::is_same_v<T, WindowModal> || std::is_same_v<T, WindowClosed>) {
    io.Field(m.window);
  } else if constexpr (std::is_same_v<T, WindowChanged>) {
    io.Field(m.window), io.Field(m.title), io.Field(m.rect), io.Field(m.controls);
  } else if constexpr (std::is_same_v<T, ControlChanged> || std::is_same_v<T, RedrawNow>) {
    io.Field(m.control);
  } else if constexpr (std::is_same_v<T, ShowMessage>) {
    io.Field(m.box), io.Field(m.text);
  } else if constexpr (std::is_same_v<T, HideMessage> || std::is_same_v<T, Dismissed>) {
    io.Field(m.box);
  } else if constexpr (std::is_same_v<T, Beep> || std::is_same_v<T, Ready> || std::is_same_v<T, Alive>) {
  } else if constexpr (std::is_same_v<T, MenuBarInstalled>) {
    io.Field(m.bar);
  } else if constexpr (std::is_same_v<T, MenuItemChanged>) {
    io.Field(m.item), io.Field(m.enabled);
  } else if constexpr (std::is_same_v<T, TypingDelivered> || std::is_same_v<T, Pressed>) {
    io.Field(m.control);
  } else if constexpr (std::is_same_v<T, Typed>) {
    io.Field(m.control), io.Field(m.text);
  } else if constexpr (std::is_same_v<T, Resized>) {
    io.Field(m.window), io.Field(m.width), io.Field(m.height);
  } else if constexpr (std::is_same_v<T, CloseBoxPressed>) {
    io.Field(m.window);
  } else if constexpr (std::is_same_v<T, Chosen>) {
    io.Field(m.item);
  } else {
    // Depends on T, so it fires only for a structure that no branch names: a new message kind
    // without its fields fails to compile.
    static_assert(!std::is_same_v<T, T>, "a structure without its fields");
  }
}

template <class T>
  requires std::is_class_v<T>
void Writer::Field(const T& value) {
  Fields(*this, value);
}

template <class T>
  requires std::is_class_v<T>
void Reader::Field(T& value) {
  Fields(*this, value);
}

// The message of kind index, default-made, for the reader to fill.
template <size_t... I>
std::optional<Message> EmptyMessage(size_t index, std::index_sequence<I...>) {
  std::optional<Message> message;
  ((index == I ? (void)message.emplace(std::in_place_index<I>) : (void)0), ...);
  return message;
}

}  // namespace

std::vector<uint8_t> EncodeFrame(const Message& message) {
  Writer writer;
  writer.Field(uint32_t{0});  // the length, set below
  // The kind byte is the variant's index, so reordering Message's alternatives changes what each
  // byte means on both sides.
  writer.Field(static_cast<uint8_t>(message.index()));
  std::visit([&writer](const auto& m) { Fields(writer, m); }, message);
  // The length leaves out its own 4 bytes.
  const auto length = static_cast<uint32_t>(writer.bytes.size() - 4);
  for (size_t i = 0; i < 4; ++i) writer.bytes[i] = static_cast<uint8_t>(length >> (8 * i));
  return std::move(writer.bytes);
}

std::variant<Message, DecodeError> DecodeBody(std::span<const uint8_t> body) {
  Reader reader(body);
  uint8_t kind = 0;
  reader.Field(kind);
  // An empty body fails here.
  if (reader.error) return *reader.error;
  std::optional<Message> message = EmptyMessage(kind, std::make_index_sequence<std::variant_size_v<Message>>());
  // With 20 alternatives, kind 20 and above land here.
  if (!message) return DecodeError{Code::kUnknownKind, "a message of kind " + std::to_string(kind) + ", which no one sends"};
  std::visit([&reader](auto& m) { Fields(reader, m); }, *message);
  if (reader.error) return *reader.error;
  // Refusing leftover bytes makes each body decode to exactly one message.
  if (reader.Remaining() != 0) return DecodeError{Code::kTrailingBytes, "bytes after the message's last field"};
  return std::move(*message);
}

void FrameReader::Append(std::span<const uint8_t> bytes) {
  // What was handed out is dropped before the buffer grows.
  if (start_ > 0) {
    // Moving the bytes that remain happens once per Append, not once per frame.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
}

std::optional<std::vector<uint8_t>> FrameReader::Next() {
  // Once broken, Next yields nothing again.
  if (broken_ || buffer_.size() - start_ < 4) return std::nullopt;
  uint32_t length = 0;
  for (size_t i = 0; i < 4; ++i) length |= uint32_t{buffer_[start_ + i]} << (8 * i);
  // The length is checked before its body is waited for, so a bogus length breaks the stream at
  // once.
  if (length > kMaxFrameBytes) {
    broken_ = true;
    return std::nullopt;
  }
  // An incomplete frame leaves start_ where it was, and the same header is read again after the
  // next Append.
  if (buffer_.size() - start_ - 4 < length) return std::nullopt;
  const auto begin = buffer_.begin() + static_cast<ptrdiff_t>(start_ + 4);
  std::vector<uint8_t> body(begin, begin + length);
  // Bytes already handed out stay in the buffer until the next Append drops them.
  start_ += 4 + length;
  return body;
}

std::optional<Message> FrameReader::NextMessage() {
  while (std::optional<std::vector<uint8_t>> body = Next()) {
    // A refused frame is told on stderr and the loop goes on to the next one.
    std::variant<Message, DecodeError> decoded = DecodeBody(*body);
    if (auto* message = std::get_if<Message>(&decoded)) return std::move(*message);
    const auto& error = std::get<DecodeError>(decoded);
    std::fprintf(stderr, "window process: a message refused (%d): %s\n", static_cast<int>(error.code),
                 error.words.c_str());
  }
  // Both when no whole frame has arrived and when the stream is broken; callers tell the two apart
  // with Broken().
  return std::nullopt;
}

}  // namespace fw::window_protocol
