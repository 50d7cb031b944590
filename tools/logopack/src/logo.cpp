#include "logopack/logo.h"

#include <map>
#include <optional>

#include "firmware_text.h"
#include "jpeg_reader.h"
#include "logopack/hex_text.h"
#include "logopack/jpeg_codec.h"
#include "text_functions.h"
#include "update_payload.h"

namespace logopack {

namespace {

constexpr std::string_view kNotComplete = "Application is not complete.";

// One line each: a control character of a field (an escape sequence, a line end) is shown,
// not sent to the terminal.
std::string shown(std::string_view field) { return fw::EscapeControlCharacters(field, fw::LineEnds::Escape); }

// The id the updater searches for, by its own reading of the text, and in hex too, as USB
// tools show ids. A text that is not that id's plain decimal ("&h1234", "4660.5", " 4660")
// is shown beside it, as is an id that no USB device can have.
std::string describeId(const std::string& text) {
  const std::int32_t id = UpdatePayload::IdFromText(text);
  const std::string read = std::to_string(id);
  const std::string described =
      id >= 0 && id <= 0xFFFF ? read + " (" + hexNumber(static_cast<std::uint32_t>(id), 4) + ")"
                              : read + ", which no USB id can be (0 to 65535)";
  if (text == read) return described;
  return "\"" + shown(text) + "\", read by the updater as " + described;
}

// The bytes the updater's loader would put where; a later record wins, as in the loader.
class LoadedBytes : public FirmwareText::RecordSink {
 public:
  void Data(const FirmwareText::Record& record, std::int32_t fullAddress) override {
    for (std::int32_t j = 0; j < record.byteCount; ++j) {
      const std::optional<std::uint32_t> address = FirmwareText::ByteAddress(fullAddress, j);
      if (!address) break;
      bytes_[*address] = static_cast<std::uint8_t>(record.DataByte(j));
    }
  }
  std::vector<Segment> segments() const {
    std::vector<Segment> runs;
    for (const auto& [address, byte] : bytes_) {
      if (runs.empty() || runs.back().end() != address) runs.push_back(Segment{address, {}});
      runs.back().bytes.push_back(byte);
    }
    return runs;
  }

 private:
  std::map<std::uint32_t, std::uint8_t> bytes_;
};

// Why the updater's loader refuses the text, in its own words where it has any.
std::string loaderRefusal(const FirmwareText::Outcome& outcome) {
  const std::string where = "line " + std::to_string(outcome.lines) + ": ";
  const std::string says = "the updater says \"Invalid file format.\"";
  switch (outcome.verdict) {
    case FirmwareText::Verdict::NotARecord:
      return where + "no record (it does not start with \":\"): " + says;
    case FirmwareText::Verdict::CutShort:
      return where + "a record with fewer digits than its byte count calls for: " + says;
    case FirmwareText::Verdict::NotAHexDigit:
      return where + "\"" + shown(outcome.offendingText.substr(0, 1)) +
             "\" in a record, where only hexadecimal digits may stand: " + says;
    case FirmwareText::Verdict::TextAfterRecord:
      return where + "text after the record's checksum, \"" + shown(outcome.offendingText.substr(0, 16)) +
             (outcome.offendingText.size() > 16 ? "\"..." : "\"") +
             " (only white space may follow a record before its line's CR LF): " + says;
    case FirmwareText::Verdict::ChecksumError:
      return where + "wrong checksum: the updater says \"" + FirmwareText::RefusalMessage(outcome) + "\"";
    case FirmwareText::Verdict::UnknownRecordType:
      return where + "record type " + hexNumber(static_cast<std::uint32_t>(outcome.record.recordType), 2) +
             ", which the updater does not take (only 00, 01 and 04): " + says + " (recordType=" +
             std::to_string(outcome.record.recordType) + ")";
    case FirmwareText::Verdict::NoEndOfFile:
      return "no end-of-file record (the updater's records are lines ending in CR LF): " + says;
    case FirmwareText::Verdict::Loaded:
      break;
  }
  return {};
}

struct FirmwareDescription {
  std::string text;
  std::optional<std::string> refusal;
};

FirmwareDescription describeFirmware(const std::string& hexText) {
  LoadedBytes loaded;
  const FirmwareText::Outcome outcome = FirmwareText::Read(hexText, loaded);
  if (outcome.verdict != FirmwareText::Verdict::Loaded) {
    const std::string refusal = loaderRefusal(outcome);
    return {"refused: " + refusal + "\n", refusal};
  }
  const FirmwareImage image{loaded.segments()};
  std::string text = std::to_string(outcome.lines) + " records, " + std::to_string(image.byteCount()) + " bytes\n";
  for (const Segment& segment : image.segments) {
    text += "  " + hexNumber(segment.address, 8) + "-" + hexNumber(segment.end() - 1, 8) + " (" +
            std::to_string(segment.bytes.size()) + " bytes)\n";
  }
  return {text, std::nullopt};
}

}  // namespace

Result<std::vector<std::uint8_t>> makeLogo(const UpdateFields& update, const Picture& picture) {
  auto text = buildPayloadText(update);
  if (!text) return text.error();
  return encodeJpeg(picture, scramblePayload(text.value()));
}

Result<LogoContents> readLogo(std::span<const std::uint8_t> jpegFile) {
  // The updater gives one answer to every logo it cannot take its update from.
  const auto refused = [](const Error& error) {
    return Error{error.code, error.message + ": the updater says \"" + std::string(kNotComplete) + "\""};
  };
  // The header first, for the firmware maker's sake: its reading says what is wrong.
  auto header = readJpegHeader(jpegFile);
  if (!header) return refused(header.error());
  if (header.value().profile.empty()) {
    return refused(Error{ErrorCode::NoProfile, "the JPEG has no colour profile, so it carries no update"});
  }
  // Then the updater's own reading: it decodes the whole picture, within its own limits, and
  // takes the update only from a picture it can show.
  const fw::JpegFileContents read = fw::ReadJpegBytes(jpegFile, true);
  if (!read.picture) {
    return refused(Error{ErrorCode::BadPicture, "the updater cannot decode the whole picture (cut short, damaged, or more "
                                                "than " + std::to_string(fw::Picture::kMaxPixels) + " pixels)"});
  }
  const std::span<const std::uint8_t> profile(reinterpret_cast<const std::uint8_t*>(read.iccProfile.data()),
                                              read.iccProfile.size());
  return LogoContents{static_cast<std::uint32_t>(read.picture->Width()),
                      static_cast<std::uint32_t>(read.picture->Height()), profile.size(),
                      splitPayloadText(unscramblePayload(profile))};
}

LogoListing listLogo(const LogoContents& logo) {
  const PayloadFields& fields = logo.fields;
  // The updater's own test before it reads the firmware or looks for the device.
  const bool complete = !fields.version.empty() && !fields.firmwareHex.empty();
  const FirmwareDescription firmware =
      complete ? describeFirmware(fields.firmwareHex)
               : FirmwareDescription{fields.firmwareHex.empty() ? "(empty)\n" : "not read\n",
                                     "the version or the firmware is empty: the updater says \"" +
                                         std::string(kNotComplete) + "\""};
  return {"version:     " + shown(fields.version) + "\n" +
              "title:       " + shown(fields.title) + "\n" +
              "vendor id:   " + describeId(fields.vendorId) + "\n" +
              "product id:  " + describeId(fields.productId) + "\n" +
              "first field: " + (fields.first.empty() ? "(empty)" : shown(fields.first)) + "\n" +
              "firmware:    " + firmware.text +
              "picture:     " + std::to_string(logo.width) + " x " + std::to_string(logo.height) + ", payload " +
              std::to_string(logo.profileBytes) + " bytes\n",
          firmware.refusal};
}

}  // namespace logopack
