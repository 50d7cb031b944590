// The firmware text of the update (Intel HEX) as the updater's loader reads it: lines
// separated by CR LF, each holding one record after any leading white space, ":" and then
// count, address, type, data and checksum as hexadecimal digits (either case) cut by position;
// a record must hold every digit its count calls for. A data or extended linear address
// record ends its line: only white space may follow its checksum. Nothing after the
// end-of-file record is looked at. Only data (00), extended linear address (04) and
// end-of-file (01) records are taken, every checksum is tested, and the text counts only when
// an end-of-file record is reached. The updater loads its update by these rules, and the
// packing tool checks a logo by them, so the two never disagree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace FirmwareText {

enum RecordType : int32_t { kData = 0, kEndOfFile = 1, kExtendedLinearAddress = 4 };

// One record's fields, of a record that holds all its digits (or of a start code alone,
// whose empty fields read as 0).
struct Record {
  int32_t byteCount = 0;
  int32_t address = 0;
  int32_t recordType = 0;
  std::string_view data;  // stays text
  int32_t checksum = 0;

  // Data byte j (counted from 0), read from its two digits.
  int32_t DataByte(int32_t j) const;
};

enum class Verdict {
  Loaded,             // an end-of-file record was reached and every record before it passed
  NotARecord,         // a line that does not start with ":" (an empty line too)
  ChecksumError,      // a record whose checksum field differs from the computed one
  UnknownRecordType,  // a record of a type other than 00, 01 and 04
  CutShort,           // a record with fewer digits than its count calls for
  NotAHexDigit,       // a character other than a hex digit between the start code and the checksum's end
  TextAfterRecord,    // text other than white space after a data or extended linear address record
  NoEndOfFile,        // the lines ran out before an end-of-file record
};

struct Outcome {
  Verdict verdict = Verdict::NoEndOfFile;
  size_t lines = 0;  // the lines looked at: on a refusal, the last one is the refused line
  Record record;     // the last record read
  int64_t computedChecksum = 0;
  // Of the refused line: for NotAHexDigit from that character on, for TextAfterRecord what
  // follows the checksum.
  std::string_view offendingText;
};

// What the reading does with the records that pass, and how it lets other work run in
// between: the updater stores data records into the device's memory images and yields to its
// framework; a plain check does neither.
class RecordSink {
 public:
  virtual ~RecordSink() = default;
  // fullAddress: the upper address of the last extended linear address record (0 before
  // one) times 65536 plus the record's address, as a signed 32-bit number.
  virtual void Data(const Record& /*record*/, int32_t /*fullAddress*/) {}
  // Called once per checksum byte summed and once per line gone on from.
  virtual void Yield() {}
};

// The text address of data byte j of a record whose first byte lies at fullAddress; none for
// a byte that would lie past the top of the 32-bit address space, which does not wrap to 0.
std::optional<uint32_t> ByteAddress(int32_t fullAddress, int32_t j);

// Reads the records in order until the text is loaded or refused.
Outcome Read(std::string_view text, RecordSink& sink);

// The message the updater shows for a refusal; empty for a loaded text and for a text that
// ends without an end-of-file record, which the loader refuses without a word.
std::string RefusalMessage(const Outcome& outcome);

}  // namespace FirmwareText
