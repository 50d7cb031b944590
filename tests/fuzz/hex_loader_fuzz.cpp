// The Intel HEX loader (mainWindow::ReadFile) over the firmware texts an update may carry
// and the region lists a device of family 1, 2 or 3 may report. Half of the inputs are the
// text as it stands; the other half are built record by record, mostly well-formed and
// aimed at the regions, so that the fuzzer reaches the writing of region images quickly.
// Of a built text the loader's rules tell whether it loads, and where it does, which byte
// each region's range holds.
#include <cstdint>
#include <iterator>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "fuzz_support.h"
#include "hid.h"
#include "main_window.h"
#include "region_lists.h"

namespace {

using fuzz::FuzzInput;

constexpr char kDigits[] = "0123456789ABCDEF";

std::string HexByte(uint8_t byte, bool lowerCase) {
  std::string text{kDigits[byte >> 4], kDigits[byte & 0x0F]};
  if (lowerCase) {
    for (char& c : text) c = static_cast<char>(c >= 'A' ? c - 'A' + 'a' : c);
  }
  return text;
}

// One record line without its line end; checksumSkew 0 gives the right checksum.
std::string Record(uint8_t count, uint16_t address, uint8_t type, const std::string& data, uint8_t checksumSkew,
                   bool lowerCase) {
  std::vector<uint8_t> bytes{count, static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), type};
  bytes.insert(bytes.end(), data.begin(), data.end());
  uint8_t sum = 0;
  std::string line = ":";
  for (uint8_t byte : bytes) {
    sum = static_cast<uint8_t>(sum + byte);
    line += HexByte(byte, lowerCase);
  }
  return line + HexByte(static_cast<uint8_t>(-sum + checksumSkew), lowerCase);
}

// A text address for a data record: mostly in or near one of the regions, where the loader
// writes, else anywhere.
uint32_t TargetAddress(FuzzInput& in) {
  const int32_t bytesPerAddress = HID::ImageBytesPerAddress();
  if (HID::MemoryRegions.empty() || in.Index(8) == 0) return in.Integral<uint32_t>();
  const MemoryRegion& region = *HID::MemoryRegions[in.Index(HID::MemoryRegions.size())];
  const int64_t first = int64_t{region.Address} * bytesPerAddress;
  const int64_t span = int64_t{region.Size} * bytesPerAddress;
  const int64_t offset = in.Bool() ? span - in.InRange<int64_t>(-8, 24) : in.InRange<int64_t>(-8, span + 8);
  return static_cast<uint32_t>(first + offset);
}

// A text built record by record, and what the loader's rules say of it where they can: a
// text of records that are all well formed (some with white space after their checksum,
// some in lower case) loads when its end-of-file record comes before anything refused.
struct BuiltText {
  std::string text;
  bool predictable = true;  // false once a record of no known outcome has gone in
  bool decided = false;     // an end-of-file record or a refused record has gone in
  bool loads = false;       // what the first of them says
  std::map<uint32_t, uint8_t> given;  // data bytes by text address, the later record's value

  void Decide(bool loading) {
    if (decided) return;
    decided = true;
    loads = loading;
  }
};

// The line end after a record of type `type`. Only white space may follow a data or extended
// linear address record before its CR LF; after the end-of-file record nothing counts.
void AddLineEnd(FuzzInput& in, BuiltText& built, uint8_t type) {
  static constexpr const char* kEnds[] = {"\r\n", "\r\n", "\r\n", "\r\n ", " \t\r\n", "\r\r\n", "\n:", "\r:", ":"};
  constexpr size_t kFirstSharedLine = 6;
  const size_t end = in.Index(std::size(kEnds));
  built.text += kEnds[end];
  // Whatever comes next shares the record's line, behind a line feed, a carriage return or
  // nothing: the start code of a record.
  if (end >= kFirstSharedLine && type != 1) built.Decide(false);
}

// A record spoiled as the loader must refuse: cut short, or with a character that is no
// hexadecimal digit between its start code and the end of its checksum.
std::string Spoiled(FuzzInput& in, std::string record) {
  if (in.Bool()) return record.substr(0, in.InRange<size_t>(2, record.size() - 1));
  static constexpr char kNotDigits[] = "Gg:x- \n\x1A\xFF";
  record[in.InRange<size_t>(1, record.size() - 1)] = kNotDigits[in.Index(sizeof kNotDigits - 1)];
  return record;
}

BuiltText Build(FuzzInput& in) {
  BuiltText built;
  uint32_t upper = 0;
  const bool lowerCase = in.Index(8) == 0;
  const size_t records = in.InRange<size_t>(0, 48);
  for (size_t i = 0; i < records && !in.Empty(); ++i) {
    // A wrong checksum, where a record is built with one.
    const uint8_t skew = in.Index(32) == 0 ? in.Byte() : 0;
    uint8_t type = 0;
    switch (in.Index(9)) {
      case 0:  // extended linear address
        type = 4;
        upper = in.Integral<uint16_t>();
        built.text += Record(2, 0, 4, std::string{static_cast<char>(upper >> 8), static_cast<char>(upper)}, skew, lowerCase);
        if (skew != 0) built.Decide(false);
        break;
      case 1: {  // another record type, or bytes as they come
        const std::string data = in.String(8);
        if (!built.decided) built.predictable = false;
        type = 0xFF;
        built.text += in.Bool() ? Record(static_cast<uint8_t>(data.size()), in.Integral<uint16_t>(), in.Byte(), data, skew,
                                         lowerCase)
                                : in.String(80);
        break;
      }
      case 2:
        type = 1;
        built.text += Record(0, 0, 1, "", skew, lowerCase);
        built.Decide(skew == 0);
        break;
      case 3: {  // a data record cut short or holding a non-digit
        const std::string data = in.Bytes(in.InRange<size_t>(1, 16));
        built.text += Spoiled(in, Record(static_cast<uint8_t>(data.size()), in.Integral<uint16_t>(), 0, data, 0, lowerCase));
        built.Decide(false);
        break;
      }
      default: {  // data, in a region or near one; a new upper address first where needed
        const uint32_t address = TargetAddress(in);
        if (address >> 16 != upper) {
          upper = address >> 16;
          built.text += Record(2, 0, 4, std::string{static_cast<char>(upper >> 8), static_cast<char>(upper)}, 0, lowerCase) +
                        "\r\n";
        }
        const std::string data = in.String(in.Index(16) == 0 ? 255 : 32);
        built.text += Record(static_cast<uint8_t>(data.size()), static_cast<uint16_t>(address), 0, data, skew, lowerCase);
        if (skew != 0) built.Decide(false);
        for (size_t j = 0; j < data.size() && !built.decided; ++j) {
          // Past 0xFFFFFFFF there is no address: nothing wraps to 0.
          if (uint64_t{address} + j > UINT32_MAX) break;
          built.given[static_cast<uint32_t>(address + j)] = static_cast<uint8_t>(data[j]);
        }
        break;
      }
    }
    AddLineEnd(in, built, type);
  }
  if (in.Bool()) {
    built.text += ":00000001FF\r\n";
    built.Decide(true);
  }
  return built;
}

// What the loader must leave alone: every image keeps its length, and the bytes from one
// address unit past the region's end on, which no record may reach, stay 0.
void CheckImages(const std::vector<size_t>& lengths) {
  const int64_t bytesPerAddress = HID::ImageBytesPerAddress();
  fuzz::Check(lengths.size() == HID::MemoryRegions.size(), "the loader changed the region list");
  for (size_t i = 0; i < lengths.size(); ++i) {
    const MemoryRegion& region = *HID::MemoryRegions[i];
    fuzz::Check(region.data->Size() == lengths[i], "the loader changed an image's length");
    const std::span<const uint8_t> bytes = std::as_const(*region.data).Bytes();
    const size_t untouched = static_cast<size_t>((int64_t{region.Size} + 1) * bytesPerAddress);
    for (uint8_t byte : bytes.subspan(std::min(untouched, bytes.size()))) {
      fuzz::Check(byte == 0, "the loader wrote past the limit of a region");
    }
  }
}

// Every byte of a region's range holds the last value the text gave its address, or 255
// where none did, whichever region its record started in. Addresses are compared signed, as
// the loader compares them; regions that the query step would refuse (running past
// 0xFFFFFFFF into 0) are left out.
void CheckRegionBytes(const BuiltText& built) {
  const int64_t bytesPerAddress = HID::ImageBytesPerAddress();
  for (size_t i = 0; i < HID::DetectedRegionCount(); ++i) {
    const MemoryRegion& region = *HID::MemoryRegions[i];
    const int64_t first = int64_t{region.Address} * bytesPerAddress;
    const int64_t end = (int64_t{region.Address} + region.Size) * bytesPerAddress;
    if (first < 0 ? end > 0 : end > int64_t{INT32_MAX} + 1) continue;
    const std::span<const uint8_t> bytes = std::as_const(*region.data).Bytes();
    // Cheap enough for the small regions most inputs make.
    if (end - first > 0x10000) continue;
    for (int64_t offset = 0; offset < end - first; ++offset) {
      const auto address = static_cast<uint32_t>(static_cast<int32_t>(first + offset));
      const auto given = built.given.find(address);
      const uint8_t expected = given == built.given.end() ? 0xFF : given->second;
      fuzz::Check(bytes[static_cast<size_t>(offset)] == expected, "a region byte is not the one its address was given");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietProcess();
  static const fw::Ref<class mainWindow> window = fw::MakeRef<class mainWindow>();
  const fuzz::StrayAccessGuard guard;
  FuzzInput in(std::span<const uint8_t>(data, size));

  const int32_t family = in.InRange<int32_t>(1, 3);
  fuzz::ResetDevice(family, 56);
  // Regions of up to 1 MiB: the loader's arithmetic is the same for larger ones, and images of
  // the largest accepted size (the memory_regions target makes those) cost milliseconds each.
  if (!fuzz::ParseRegions(in, 1024 * 1024)) fuzz::ResetDevice(family, 56);
  std::vector<size_t> lengths;
  for (const fw::Ref<MemoryRegion>& region : HID::MemoryRegions) lengths.push_back(region->data->Size());

  if (in.Bool()) {
    HID::datafile = in.RemainingBytes();
    window->ReadFile();
    CheckImages(lengths);
    return 0;
  }
  const BuiltText built = Build(in);
  HID::datafile = built.text;
  const bool loaded = window->ReadFile();
  CheckImages(lengths);
  if (built.predictable) {
    fuzz::Check(loaded == (built.decided && built.loads), "the loader's verdict differs from its rules'");
    if (loaded) CheckRegionBytes(built);
  }
  return 0;
}
