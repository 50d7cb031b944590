#include "firmware_text.h"

#include <algorithm>
#include <limits>

#include "text_functions.h"

namespace FirmwareText {

namespace {

constexpr std::string_view kRecordSeparator = "\r\n";  // the Windows line end the text uses
constexpr std::string_view kWhiteSpace = " \t\r\n\v\f";  // what a line's trim takes away
constexpr size_t kCountDigits = 2;

// The digits from a record's count to the end of its checksum: count, address, type, the
// data bytes and the checksum.
size_t RecordDigits(int32_t byteCount) { return 10 + 2 * static_cast<size_t>(byteCount); }

// The bytes of text from position start (counted from 1), at most length of them; what lies
// past the end is left out.
std::string_view MidB(std::string_view text, size_t start, size_t length = std::string_view::npos) {
  if (start < 1 || start > text.size()) return {};
  return text.substr(start - 1, length);
}

bool IsWhiteSpace(char c) { return kWhiteSpace.find(c) != std::string_view::npos; }

bool IsHexDigit(char c) { return fw::HexDigitValue(c) >= 0; }

std::string_view TrimStart(std::string_view text) {
  const size_t first = text.find_first_not_of(kWhiteSpace);
  if (first == std::string_view::npos) return {};
  return text.substr(first);
}

// The record's fields, cut by position from the text after the start code.
Record Cut(std::string_view rest) {
  Record record;
  record.byteCount = fw::IntegerFromHex(MidB(rest, 1, 2));
  record.address = fw::IntegerFromHex(MidB(rest, 3, 4));
  record.recordType = fw::IntegerFromHex(MidB(rest, 7, 2));
  const size_t dataDigits = 2 * static_cast<size_t>(record.byteCount);
  record.data = MidB(rest, 9, dataDigits);
  record.checksum = fw::IntegerFromHex(MidB(rest, 9 + dataDigits, 2));
  return record;
}

// Why the digits from a record's count to its checksum cannot be read, if they cannot:
// missing digits would read as 0 and be written, and a line feed with a record behind it,
// counted into the data, would be read as bytes.
std::optional<Verdict> RefuseDigits(std::string_view rest, std::string_view& offending) {
  // White space at the line's end is trimmed away before anything is missed.
  const std::string_view given = rest.substr(0, rest.find_last_not_of(kWhiteSpace) + 1);
  // A start code alone has no fields at all; it has always read as an empty data record.
  if (given.empty()) return std::nullopt;
  const auto notHex = [&](std::string_view digits) {
    const auto bad = std::find_if_not(digits.begin(), digits.end(), IsHexDigit);
    if (bad == digits.end()) return false;
    offending = rest.substr(static_cast<size_t>(bad - digits.begin()));
    return true;
  };
  const std::string_view count = given.substr(0, kCountDigits);
  if (notHex(count)) return Verdict::NotAHexDigit;
  if (count.size() < kCountDigits) return Verdict::CutShort;
  const size_t needed = RecordDigits(fw::IntegerFromHex(count));
  const std::string_view digits = given.substr(0, needed);
  if (notHex(digits)) return Verdict::NotAHexDigit;
  if (digits.size() < needed) return Verdict::CutShort;
  return std::nullopt;
}

// What follows the checksum field, whose place the record's own byte count gives.
std::string_view TextAfter(std::string_view rest, int32_t byteCount) { return MidB(rest, RecordDigits(byteCount) + 1); }

// Only white space may follow the checksum of a record that the loading goes on from: behind
// a line feed there, the next record would share the line and be passed over without a word.
bool EndsItsLine(const Record& record, std::string_view after) {
  if (record.recordType != kData && record.recordType != kExtendedLinearAddress) return true;
  return std::all_of(after.begin(), after.end(), IsWhiteSpace);
}

// The low byte of the two's complement of the sum of the record's bytes before the checksum.
int64_t ComputedChecksum(std::string_view rest, int32_t byteCount, RecordSink& sink) {
  int64_t sum = 0;
  for (int64_t i = 1; i <= int64_t{byteCount} + 4; ++i) {
    sum += fw::IntegerFromHex(MidB(rest, static_cast<size_t>(2 * i - 1), 2));
    sink.Yield();
  }
  return (~sum + 1) & 0xFF;
}

}  // namespace

int32_t Record::DataByte(int32_t j) const { return fw::IntegerFromHex(MidB(data, static_cast<size_t>(2 * j + 1), 2)); }

std::optional<uint32_t> ByteAddress(int32_t fullAddress, int32_t j) {
  const uint64_t address = uint64_t{static_cast<uint32_t>(fullAddress)} + static_cast<uint32_t>(j);
  if (j < 0 || address > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(address);
}

Outcome Read(std::string_view text, RecordSink& sink) {
  Outcome outcome;
  int32_t upperAddress = 0;
  size_t lineStart = 0;
  while (lineStart <= text.size()) {
    const size_t separator = text.find(kRecordSeparator, lineStart);
    const size_t lineEnd = separator == std::string_view::npos ? text.size() : separator;
    const std::string_view line = TrimStart(text.substr(lineStart, lineEnd - lineStart));
    lineStart = separator == std::string_view::npos ? text.size() + 1 : separator + kRecordSeparator.size();
    ++outcome.lines;

    if (!line.starts_with(':')) {
      outcome.verdict = Verdict::NotARecord;
      return outcome;
    }
    const std::string_view rest = line.substr(1);
    if (const std::optional<Verdict> refused = RefuseDigits(rest, outcome.offendingText)) {
      outcome.verdict = *refused;
      return outcome;
    }
    outcome.record = Cut(rest);
    outcome.computedChecksum = ComputedChecksum(rest, outcome.record.byteCount, sink);
    const Record& record = outcome.record;
    if (outcome.computedChecksum != record.checksum) {
      outcome.verdict = Verdict::ChecksumError;
      return outcome;
    }
    if (const std::string_view after = TextAfter(rest, record.byteCount); !EndsItsLine(record, after)) {
      outcome.offendingText = after;
      outcome.verdict = Verdict::TextAfterRecord;
      return outcome;
    }
    if (record.recordType == kExtendedLinearAddress) {
      upperAddress = fw::IntegerFromHex(record.data);
    } else if (record.recordType == kEndOfFile) {
      outcome.verdict = Verdict::Loaded;
      return outcome;
    } else if (record.recordType == kData) {
      sink.Data(record, static_cast<int32_t>(static_cast<uint32_t>(upperAddress) << 16 |
                                             static_cast<uint32_t>(record.address)));
    } else {
      outcome.verdict = Verdict::UnknownRecordType;
      return outcome;
    }
    sink.Yield();
  }
  outcome.verdict = Verdict::NoEndOfFile;
  return outcome;
}

std::string RefusalMessage(const Outcome& outcome) {
  switch (outcome.verdict) {
    case Verdict::NotARecord:
    case Verdict::CutShort:
    case Verdict::NotAHexDigit:
    case Verdict::TextAfterRecord:
      return "Invalid file format.";
    case Verdict::ChecksumError:
      return "Checksum Error: " + fw::Str(outcome.computedChecksum) + " <> " + fw::Str(outcome.record.checksum);
    case Verdict::UnknownRecordType:
      return "Invalid file format." + fw::EndOfLine + fw::EndOfLine + "recordType=" +
             fw::Str(outcome.record.recordType);
    case Verdict::Loaded:
    case Verdict::NoEndOfFile:
      break;
  }
  return {};
}

}  // namespace FirmwareText
