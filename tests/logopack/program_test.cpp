/*
 * Runs the built logopack program as a child process on files written to a temporary directory,
 * and checks its exit codes, standard output and standard error. Before each test the fixture
 * writes a valid hex file, a hex file whose second line has a bad checksum, and a file that is not
 * a picture. Packing writes logo.jpg into that directory, and the listing tests read it back.
 * writeLogo builds logos straight from the library's encoder, so listings can be checked on
 * payloads the packer itself would refuse.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "files.h"
#include "hex_test_support.h"
#include "logopack/jpeg_codec.h"
#include "logopack/payload.h"
#include "logopack/picture.h"
#include "run_process.h"
#include "temp_dir.h"

namespace logopack {
namespace {

using test::kEndOfFile;
using test::Record;
using testsupport::RunProcess;
using testsupport::TempDir;
using testsupport::WriteFile;

// Puts the binary's path, fixed at build time by LOGOPACK_BINARY, in front of the options. args is
// taken by value, so the insert leaves the caller's vector as it was.
testsupport::ProcessResult logopack(std::vector<std::string> args) {
  args.insert(args.begin(), LOGOPACK_BINARY);
  return RunProcess(args);
}

// Every line on standard error is the program's own: libjpeg's messages come only inside
// them.
void expectOnlyOwnMessages(const std::string& err) {
  std::size_t start = 0;
  // Each pass takes one newline-terminated line. start ends just past the last newline, so if err
  // ends without one, start stays short of err.size() and the check after the loop reports the
  // tail.
  for (std::size_t end; (end = err.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = err.substr(start, end - start);
    EXPECT_TRUE(line.starts_with("logopack: ") || line.starts_with("Try 'logopack --help'")) << line;
  }
  EXPECT_EQ(start, err.size()) << "unfinished line: " << err;
}

class LogopackProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir.path() / "fw.hex", Record(0x0800, 0x00, {0xC0, 0xFF, 0xEE}) + "\n" + kEndOfFile + "\n");
    WriteFile(dir.path() / "bad.hex", Record(0x0800, 0x00, {0x01}) + "\n" + ":0100000001FF\n" + kEndOfFile + "\n");
    WriteFile(dir.path() / "text.jpg", "not a picture");
  }
  std::string path(const std::string& name) const { return (dir.path() / name).string(); }
  // Builds a complete pack command that writes logo.jpg into the test directory. The vendor id is
  // given in hex and the product id in decimal, so one run accepts both notations. The title can
  // be replaced to test the '$' check.
  std::vector<std::string> packArgs(const std::string& hex, const std::string& title = "Demo Update") const {
    return {"--hex", path(hex), "--version", "1.0", "--title", title, "--vid", "0x1234", "--pid", "22136",
            "--out", path("logo.jpg")};
  }

  // A logo as another tool may write it: the payload text as it stands, not checked.
  void writeLogo(const std::string& name, const std::string& payloadText) const {
    // The payload text is scrambled and embedded as it stands, skipping every check the packer
    // applies, so the listing can be tested on texts other tools might write.
    auto jpeg = encodeJpeg(generatedLogoPicture(), scramblePayload(payloadText));
    ASSERT_TRUE(jpeg) << jpeg.error().message;
    WriteFile(dir.path() / name, std::string(jpeg.value().begin(), jpeg.value().end()));
  }

  TempDir dir{"logopack"};
};

TEST_F(LogopackProgram, PacksAndLists) {
  // The listing below shows the vendor id given as 0x1234 and the product id given as 22136 in
  // both decimal and hex (4660 and 0x5678).
  auto pack = logopack(packArgs("fw.hex"));
  ASSERT_EQ(pack.exitCode, 0) << pack.err;
  EXPECT_EQ(pack.err, "");
  EXPECT_NE(pack.out.find("3 firmware bytes in 1 address ranges"), std::string::npos) << pack.out;

  auto list = logopack({"--list", path("logo.jpg")});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  EXPECT_EQ(list.out,
            "version:     1.0\n"
            "title:       Demo Update\n"
            "vendor id:   4660 (0x1234)\n"
            "product id:  22136 (0x5678)\n"
            "first field: (empty)\n"
            "firmware:    3 records, 3 bytes\n"
            "  0x00000800-0x00000802 (3 bytes)\n"
            "picture:     128 x 128, payload 77 bytes\n");

  // Each byte where the updater's loader puts it: white space after a checksum passes, and
  // nothing runs past 0xFFFFFFFF into 0.
  writeLogo("top.jpg", "$1.0$T$4660$22136$" + Record(0, 0x04, {0xFF, 0xFF}) + " \r\r\n" +
                           Record(0xFFFE, 0x00, {1, 2, 3}) + "\r\n" + kEndOfFile + "\n");
  // The type-04 record sets the upper address half to 0xFFFF, so the data at 0xFFFE starts at
  // 0xFFFFFFFE. Its bytes land at 0xFFFFFFFE and 0xFFFFFFFF, and the third, which would wrap to 0,
  // is dropped. That gives three records (address, data, end) but two bytes.
  auto top = logopack({"--list", path("top.jpg")});
  EXPECT_EQ(top.exitCode, 0) << top.err;
  EXPECT_NE(top.out.find("firmware:    3 records, 2 bytes\n  0xFFFFFFFE-0xFFFFFFFF (2 bytes)\npicture:"),
            std::string::npos)
      << top.out;

  // --help is no failure: it exits 0 with the usage on standard output.
  auto help = logopack({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.starts_with("usage: logopack")) << help.out;
}

TEST_F(LogopackProgram, FailuresExitWithTheirCodeAndOneMessage) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string words;
  };
  // Exit code 2 marks a bad command line: no action, a '$' in the title, or an id over 65535. Exit
  // code 1 marks input that cannot be read. Every case also has to leave standard output empty.
  const std::vector<Case> cases = {
      {{}, 2, "nothing to do"},
      {packArgs("fw.hex", "A$B"), 2, "title \"A$B\" holds \"$\""},
      {{"--list", path("logo.jpg"), "--vid", "70000"}, 2, "\"70000\" is out of range"},
      {packArgs("missing.hex"), 1, "missing.hex: cannot open"},
      {packArgs("bad.hex"), 1, "bad.hex: line 2: checksum 0xFF is wrong"},
      {{"--list", path("text.jpg")}, 1, "text.jpg: cannot read it as a JPEG: Not a JPEG file"},
      {{"--list", path("fw.hex")}, 1, "fw.hex: cannot read it as a JPEG"},
  };
  for (const Case& c : cases) {
    auto run = logopack(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.words << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.words;
    EXPECT_NE(run.err.find(c.words), std::string::npos) << run.err;
    expectOnlyOwnMessages(run.err);
  }
  // Neither failing pack left an output file behind.
  EXPECT_FALSE(std::filesystem::exists(path("logo.jpg")));
}

// Logos whose firmware text the updater would refuse still get a full listing on standard output,
// with the picture line. The run exits 1, and standard error names the line and the updater's own
// message.
TEST_F(LogopackProgram, ListingSaysWhyTheUpdaterWouldRefuseALogoAndExitsWithOne) {
  const std::string data = Record(0x0800, 0x00, {0xC0, 0xFF, 0xEE});
  struct Case {
    std::string version;
    std::string firmware;
    std::string why;
  };
  // In the first case the first line ends in a bare LF, so the second record runs on after the
  // first checksum as trailing text. That text is shown escaped, cut off with "...".
  const std::vector<Case> cases = {
      {"1.0", data + "\n" + data + "\r\n" + kEndOfFile + "\r\n",
       "line 1: text after the record's checksum, \"\\x0a:03080000C0FFEE\"... (only white space may follow a record "
       "before its line's CR LF): the updater says \"Invalid file format.\""},
      {"1.0", data + "\r\n" + data + " AB\r\n", "line 2: text after the record's checksum, \" AB\""},
      {"1.0", ":10084000A8\r\n" + kEndOfFile + "\r\n",
       "line 1: a record with fewer digits than its byte count calls for: the updater says \"Invalid file format.\""},
      {"1.0", ":0100000\x1b" "00FF\r\n" + kEndOfFile + "\r\n",
       "line 1: \"\\x1b\" in a record, where only hexadecimal digits may stand: the updater says \"Invalid file format.\""},
      {"1.0", data + "\r\n" + data, "no end-of-file record (the updater's records are lines ending in CR LF): the updater says \"Invalid file format.\""},
      {"1.0", data + "\r\n" + Record(0, 0x05, {0, 0, 8, 0}) + "\r\n" + kEndOfFile + "\r\n",
       "line 2: record type 0x05, which the updater does not take (only 00, 01 and 04): the updater says "
       "\"Invalid file format.\" (recordType=5)"},
      {"1.0", ":0100000001FF\r\n" + kEndOfFile + "\r\n", "line 1: wrong checksum: the updater says \"Checksum Error: 254 <> 255\""},
      {"1.0", data + "\r\n\r\n" + kEndOfFile + "\r\n", "line 2: no record"},
      {"1.0", data + "\r\n", "line 2: no record"},
      {"", data + "\r\n" + kEndOfFile + "\r\n", "the updater says \"Application is not complete.\""},
  };
  for (const Case& c : cases) {
    writeLogo("other.jpg", "$" + c.version + "$T$4660$22136$" + c.firmware);
    auto list = logopack({"--list", path("other.jpg")});
    EXPECT_EQ(list.exitCode, 1) << c.why;
    EXPECT_NE(list.out.find("picture:"), std::string::npos) << list.out;
    EXPECT_NE(list.err.find("other.jpg: the updater would refuse this logo: "), std::string::npos) << list.err;
    EXPECT_NE(list.err.find(c.why), std::string::npos) << list.err;
    expectOnlyOwnMessages(list.err);
  }
  // Without a sixth field the updater stops before it reads any firmware.
  for (const std::string payload : {"$1.0$T$4660$22136", "1.0 T 4660 22136"}) {
    // The second payload has no '$' separators at all. Its firmware still lists as empty, and it
    // is refused as incomplete rather than as a format error.
    writeLogo("other.jpg", payload);
    auto list = logopack({"--list", path("other.jpg")});
    EXPECT_EQ(list.exitCode, 1) << payload;
    EXPECT_NE(list.out.find("firmware:    (empty)\n"), std::string::npos) << list.out;
    EXPECT_NE(list.err.find("the updater says \"Application is not complete.\""), std::string::npos) << list.err;
    EXPECT_EQ((list.out + list.err).find("Invalid file format."), std::string::npos) << list.out << list.err;
  }
}

// The ids the updater searches for, by its own reading of the texts; a text that is not the
// id's plain decimal is shown with it.
TEST_F(LogopackProgram, ListingShowsTheIdsAsTheUpdaterReadsThem) {
  // Each pair is the vendor-id text put in the payload and the listing line expected for it. The
  // run still exits 0, so an id no USB device can have is shown, not refused.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"&h1234", "\"&h1234\", read by the updater as 4660 (0x1234)"},
      {"Trovak", "\"Trovak\", read by the updater as 0 (0x0000)"},
      {"70000", "70000, which no USB id can be (0 to 65535)"},
      {"4294971956", "\"4294971956\", read by the updater as 2147483647, which no USB id can be (0 to 65535)"},
  };
  for (const auto& [text, shown] : cases) {
    writeLogo("ids.jpg", "$1.0$T$" + text + "$22136$" + Record(0x0800, 0x00, {1}) + "\r\n" + kEndOfFile + "\r\n");
    auto list = logopack({"--list", path("ids.jpg")});
    EXPECT_EQ(list.exitCode, 0) << list.err;
    EXPECT_NE(list.out.find("vendor id:   " + shown + "\nproduct id:  22136 (0x5678)\n"), std::string::npos) << list.out;
  }
}

TEST_F(LogopackProgram, ListingShowsControlCharactersOfTheTextsAsEscapes) {
  // The first field holds CSI as a UTF-8 character and as a raw byte, and a byte of no character;
  // the title ends in the three bidi marks.
  writeLogo("escapes.jpg", "\x1b]0;x\a\xC2\x9B" "2J\x9B" "2J\xFF$1.0\x1b[2J$A\x1b[31mB\nC\x7f\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C$4660\x1b$22136$" +
                               Record(0x0800, 0x00, {1}) + "\r\n" + kEndOfFile + "\r\n");
  auto list = logopack({"--list", path("escapes.jpg")});
  EXPECT_EQ(list.exitCode, 0) << list.err;
  // No raw ESC reaches the terminal. Control bytes and bytes outside ASCII are shown as lowercase
  // \xNN escapes; a newline becomes \x0a and BEL becomes \x07.
  EXPECT_EQ(list.out.find('\x1b'), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("version:     1.0\\x1b[2J\n"
                          "title:       A\\x1b[31mB\\x0aC\\x7f\\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xd8\\x9c\n"
                          "vendor id:   \"4660\\x1b\", read by the updater as 4660 (0x1234)\n"
                          "product id:  22136 (0x5678)\n"
                          "first field: \\x1b]0;x\\x07\\xc2\\x9b2J\\x9b2J\\xff\n"),
            std::string::npos)
      << list.out;
}

}  // namespace
}  // namespace logopack
