// The second step of the update: the firmware text (Intel HEX) into the region images.
#include <cstdint>
#include <optional>
#include <string>

#include "alerts.h"
#include "background_task.h"
#include "device_geometry.h"
#include "firmware_text.h"
#include "hid.h"
#include "main_window.h"
#include "text_functions.h"

namespace {

// The loader's sink: each data byte goes into the regions whose range holds it, and the
// framework gets its turns while the text is read.
class RegionImages : public FirmwareText::RecordSink {
 public:
  void Data(const FirmwareText::Record& record, int32_t fullAddress) override;
  void Yield() override { fw::RuntimeBackgroundTask(); }
  // Byte p of the region's image, where the image has one.
  void Write(const MemoryRegion& region, int64_t p, int32_t value);

  // How many bytes landed where programming writes: inside a region that is not of type 3.
  int64_t programmable = 0;
};

// Writes a data record's bytes into the regions. A region whose range holds the record's first
// byte takes the record as it runs, up to one address unit past the region's end (the image's
// spare bytes), and warns where it stops. Any other region takes the bytes whose own address
// lies in its range, so that a record starting in front of a region or in the region before
// it loses none of them. Addresses of the text are device addresses times the bytes per
// address, signed as the device's are; they are compared as 64-bit values, so a region near
// either end of the 32-bit range needs no care.
void RegionImages::Data(const FirmwareText::Record& record, int32_t fullAddress) {
  const int64_t bytesPerAddress = HID::ImageBytesPerAddress();
  const size_t regions = HID::DetectedRegionCount();
  for (size_t i = 0; i < regions; ++i) {
    const MemoryRegion& region = *HID::MemoryRegions[i];
    const int64_t first = int64_t{region.Address} * bytesPerAddress;
    const int64_t end = (int64_t{region.Address} + region.Size) * bytesPerAddress;
    const bool holdsFirstByte = first <= fullAddress && fullAddress < end;
    const int64_t limit = (int64_t{region.Size} + 1) * bytesPerAddress;
    for (int32_t j = 0; j < record.byteCount; ++j) {
      int64_t p = 0;
      if (holdsFirstByte) {
        p = fullAddress - first + j;
        if (p >= limit) {
          fw::MsgBox("Warning: p=" + fw::Str(p) + " over limit=" + fw::Str(limit));
          break;
        }
      } else {
        const std::optional<uint32_t> address = FirmwareText::ByteAddress(fullAddress, j);
        if (!address) break;
        p = int64_t{static_cast<int32_t>(*address)} - first;
        if (p < 0 || p >= end - first) continue;
      }
      Write(region, p, record.DataByte(j));
      fw::RuntimeBackgroundTask();
    }
    fw::RuntimeBackgroundTask();
  }
}

void RegionImages::Write(const MemoryRegion& region, int64_t p, int32_t value) {
  if (region.data && static_cast<uint64_t>(p) < region.data->Size()) {
    region.data->SetUInt8Value(static_cast<size_t>(p), static_cast<uint8_t>(value));
  }
  if (region.Type != 3 && p < int64_t{region.Size} * HID::ImageBytesPerAddress()) ++programmable;
}

}  // namespace

bool mainWindow::ReadFile() {
  // The text is taken as ASCII bytes as it stands; nothing in it changes.
  RegionImages images;
  const FirmwareText::Outcome outcome = FirmwareText::Read(HID::datafile, images);
  const std::string message = FirmwareText::RefusalMessage(outcome);
  if (!message.empty()) fw::MsgBox(message);
  firmwareBytesForDevice = images.programmable;
  readFileRefusedSilently = outcome.verdict != FirmwareText::Verdict::Loaded && message.empty();
  return outcome.verdict == FirmwareText::Verdict::Loaded;
}
