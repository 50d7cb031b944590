// The messages between the updater and its window process: each survives the trip whole, in
// whatever pieces the socket hands it over, and bytes that are not a message are refused
// without reading past them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontends/window_protocol.h"

namespace {

namespace wp = fw::window_protocol;

wp::ControlState Canvas() {
  wp::ControlState canvas;
  canvas.id = 7;
  canvas.kind = wp::ControlKind::kCanvas;
  canvas.name = "Logo";
  canvas.rect = {-3, 4, 150, 71};
  canvas.picture = wp::PictureData{2, 1, {1, 2, 3, 4, 250, 251, 252, 253}};
  return canvas;
}

wp::MenuItemDescription Menus(int depth) {
  wp::MenuItemDescription item{static_cast<uint32_t>(depth), "Item", "Größe", "Cmd+Q", false, false, {}};
  if (depth > 1) item.children = {Menus(depth - 1), {99, "Sep", "-", "", true, true, {}}};
  return item;
}

std::vector<wp::Message> EveryKind() {
  wp::ControlState field;
  field.id = 9;
  field.kind = wp::ControlKind::kEditField;
  field.name = "Field";
  field.text = std::string("a\r\nb\0c", 6);
  field.textColor = {1, 2, 3};
  wp::WindowDescription window;
  window.id = 1;
  window.className = "mainWindow";
  window.title = "Trovak";
  window.rect = {20, 60, 640, 200};
  window.resizeable = false;
  window.controls = {Canvas(), field};
  return {wp::WindowOpened{window}, wp::WindowModal{1}, wp::WindowClosed{1},
          wp::WindowChanged{1, "Neu", {0, 0, 700, 250}, {{7, {1, 2, 3, 4}}}}, wp::ControlChanged{field},
          wp::RedrawNow{Canvas()}, wp::ShowMessage{5, "Update installed.\r\rPlease"}, wp::HideMessage{5},
          wp::Beep{}, wp::MenuBarInstalled{Menus(wp::kMaxMenuDepth)}, wp::MenuItemChanged{3, false},
          wp::TypingDelivered{9}, wp::Ready{}, wp::Alive{}, wp::Pressed{8}, wp::Typed{9, "x"}, wp::Resized{1, -1, 1 << 30},
          wp::CloseBoxPressed{1}, wp::Chosen{3}, wp::Dismissed{5}};
}

std::vector<uint8_t> BodyOf(const wp::Message& message) {
  std::vector<uint8_t> frame = wp::EncodeFrame(message);
  return {frame.begin() + 4, frame.end()};
}

wp::DecodeError::Code Refusal(const std::vector<uint8_t>& body) {
  const auto decoded = wp::DecodeBody(body);
  EXPECT_TRUE(std::holds_alternative<wp::DecodeError>(decoded));
  return std::holds_alternative<wp::DecodeError>(decoded) ? std::get<wp::DecodeError>(decoded).code
                                                          : wp::DecodeError::Code{-1};
}

TEST(WindowProtocol, EveryMessageSurvivesTheTripInPiecesOfAnySize) {
  const std::vector<wp::Message> sent = EveryKind();
  std::vector<uint8_t> stream;
  for (const wp::Message& message : sent) {
    const std::vector<uint8_t> frame = wp::EncodeFrame(message);
    stream.insert(stream.end(), frame.begin(), frame.end());
  }
  for (const size_t piece : {size_t{1}, size_t{3}, size_t{64}, stream.size()}) {
    wp::FrameReader reader;
    std::vector<wp::Message> received;
    for (size_t at = 0; at < stream.size(); at += piece) {
      reader.Append(std::span<const uint8_t>(stream).subspan(at, std::min(piece, stream.size() - at)));
      while (std::optional<std::vector<uint8_t>> body = reader.Next()) {
        auto decoded = wp::DecodeBody(*body);
        ASSERT_TRUE(std::holds_alternative<wp::Message>(decoded)) << std::get<wp::DecodeError>(decoded).words;
        received.push_back(std::get<wp::Message>(decoded));
      }
    }
    EXPECT_EQ(received, sent) << "in pieces of " << piece;
    EXPECT_FALSE(reader.Broken());
  }
}

TEST(WindowProtocol, BytesThatAreNoMessageAreRefusedWithoutReadingPastThem) {
  using Code = wp::DecodeError::Code;
  // Cut anywhere, a message is incomplete, never misread.
  for (const wp::Message& message : EveryKind()) {
    const std::vector<uint8_t> body = BodyOf(message);
    for (size_t size = 0; size < body.size(); ++size) {
      EXPECT_EQ(Refusal({body.begin(), body.begin() + static_cast<ptrdiff_t>(size)}), Code::kTruncated)
          << "kind " << message.index() << " cut at " << size;
    }
    std::vector<uint8_t> longer = body;
    longer.push_back(0);
    EXPECT_EQ(Refusal(longer), Code::kTrailingBytes);
  }
  EXPECT_EQ(Refusal({200}), Code::kUnknownKind);
  EXPECT_EQ(Refusal({static_cast<uint8_t>(wp::Message(wp::MenuItemChanged{}).index()), 1, 0, 0, 0, 2}), Code::kBadValue)
      << "a flag of 2";
  std::vector<uint8_t> control = BodyOf(wp::ControlChanged{Canvas()});
  control[5] = 9;  // the kind, after the message's kind and the id
  EXPECT_EQ(Refusal(control), Code::kBadValue);
  // A picture's size is checked before its pixels are looked for: none of no size, none of
  // more than a picture may have, even when the bytes would seem to be there.
  wp::ControlState picture = Canvas();
  picture.picture = wp::PictureData{0, 1, {}};
  EXPECT_EQ(Refusal(BodyOf(wp::ControlChanged{picture})), Code::kBadValue);
  picture.picture = wp::PictureData{1u << 16, 1u << 16, {}};
  EXPECT_EQ(Refusal(BodyOf(wp::ControlChanged{picture})), Code::kBadValue);
  // A count of items beyond the bytes left is refused before anything is made for them.
  EXPECT_EQ(Refusal({static_cast<uint8_t>(wp::Message(wp::WindowChanged{}).index()), 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                     0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
            Code::kTruncated);
  EXPECT_EQ(Refusal(BodyOf(wp::MenuBarInstalled{Menus(wp::kMaxMenuDepth + 1)})), Code::kTooDeep);

  // A frame announcing more than any message can hold: the stream is beyond reading.
  wp::FrameReader reader;
  const uint32_t tooLong = wp::kMaxFrameBytes + 1;
  const std::vector<uint8_t> length{static_cast<uint8_t>(tooLong), static_cast<uint8_t>(tooLong >> 8),
                                    static_cast<uint8_t>(tooLong >> 16), static_cast<uint8_t>(tooLong >> 24)};
  reader.Append(length);
  EXPECT_FALSE(reader.Next());
  EXPECT_TRUE(reader.Broken());
}

}  // namespace
