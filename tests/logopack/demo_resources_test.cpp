// The resources the build makes for the updater and the simulator.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <memory>
#include <string>
#include <vector>

#include "devsim/options.h"
#include "files.h"
#include "hex_test_support.h"
#include "jpeg_reader.h"
#include "logopack/jpeg_codec.h"
#include "logopack/logo.h"
#include "logopack/payload.h"
#include "run_process.h"
#include "temp_dir.h"

namespace logopack {
namespace {

// The DEMO_RESOURCES_DIR macro fixes where the tests read logo.jpg and the TIFF picture from.
const std::filesystem::path kResources = DEMO_RESOURCES_DIR;

// Reads the shipped logo and checks the payload fields it carries, then checks that its firmware
// text covers exactly the simulator's default regions.
TEST(DemoResources, LogoCarriesAnUpdateForTheSimulatorsDevice) {
  const std::string file = testsupport::ReadFile(kResources / "logo.jpg");
  auto logo = readLogo(std::vector<std::uint8_t>(file.begin(), file.end()));
  ASSERT_TRUE(logo) << logo.error().message;
  const PayloadFields& fields = logo.value().fields;
  EXPECT_EQ(fields.version, "1.0");
  EXPECT_EQ(fields.title, "Trovak Demo Update");
  // The ids are decimal texts; the udev test below shows the same device as hex 1234 and 5678.
  EXPECT_EQ(fields.vendorId, "4660");
  EXPECT_EQ(fields.productId, "22136");
  ASSERT_TRUE(test::HasLoaderForm(fields.firmwareHex));

  // The firmware fills the simulator's default regions, and nothing else.
  const test::ByteMap bytes = test::LoaderBytes(fields.firmwareHex);
  // Sums the region sizes so that, with the first and last byte of each region present, the byte
  // count shows nothing lies outside. Overlapping regions would make the sum too large.
  std::size_t regionBytes = 0;
  for (const devsim::RegionLayout& region : devsim::defaultRegions()) {
    regionBytes += region.size;
    EXPECT_EQ(bytes.count(region.address), 1u) << "region at " << region.address;
    EXPECT_EQ(bytes.count(region.address + region.size - 1), 1u) << "region at " << region.address;
  }
  EXPECT_EQ(bytes.size(), regionBytes);
  for (const auto& [address, value] : bytes) {
    const auto regions = devsim::defaultRegions();
    EXPECT_TRUE(std::any_of(regions.begin(), regions.end(), [address](const devsim::RegionLayout& region) {
      // Once address >= start is known, the unsigned difference compared with size avoids forming
      // start + size.
      return address >= region.address && address - region.address < region.size;
    })) << "address " << address << " lies in no region";
  }
}

// Every rule printed by the install script begins with this text, refused cases excepted.
const std::string kUdevRuleHead =
    "# Trovak firmware updater: the user at the machine (the local, active seat) may read and\n"
    "# write the device of its update through hidraw, so the updater runs without root.\n";

TEST(DemoResources, InstalledUdevRuleOpensOnlyTheDeviceOfTheLogo) {
  // Runs the install script against the real build directory, so it reads the shipped logo.
  const auto printed = testsupport::RunProcess({INSTALL_SCRIPT, "--print-udev-rule", BUILD_DIR});
  ASSERT_EQ(printed.exitCode, 0) << printed.err;
  EXPECT_EQ(printed.out, kUdevRuleHead +
                             "KERNEL==\"hidraw*\", ATTRS{idVendor}==\"1234\", ATTRS{idProduct}==\"5678\", "
                             "TAG+=\"uaccess\"\n");
}

// The rule names the ids the updater searches for, read from the logo's id texts as the
// updater reads them; a logo whose ids no USB device can have gets none.
TEST(DemoResources, UdevRuleNamesTheIdsAsTheUpdaterReadsThem) {
  // Each case pairs the vendor and product texts placed in a logo with the rule expected from
  // them. Examples: "4660.9" gives 1234 because the fraction is dropped, "&hABCD (0x1234)" gives
  // abcd because the text after the number is ignored, and "70000" and "&h12345" are refused
  // because they exceed 0xFFFF.
  struct Case {
    std::string vendorText;
    std::string productText;
    std::string rule;  // empty: refused
  };
  const std::vector<Case> cases = {
      {"&h1234", "&H5678", "ATTRS{idVendor}==\"1234\", ATTRS{idProduct}==\"5678\""},
      {"4660.9", " 22136", "ATTRS{idVendor}==\"1234\", ATTRS{idProduct}==\"5678\""},
      {"&hABCD (0x1234)", "0", "ATTRS{idVendor}==\"abcd\", ATTRS{idProduct}==\"0000\""},
      {"70000", "22136", ""},
      {"&h12345", "22136", ""},
      {"-1", "22136", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vendorText + " " + c.productText);
    // Each case gets its own directory whose bin/logopack links to the real tool. The script,
    // pointed at this directory, then runs the built tool but reads this case's logo.
    testsupport::TempDir build{"install"};
    std::filesystem::create_directories(build.path() / "bin");
    std::filesystem::create_symlink(std::filesystem::path(BUILD_DIR) / "bin" / "logopack",
                                    build.path() / "bin" / "logopack");
    // The smallest firmware text: one record and the end-of-file record, each ended by CR LF.
    const std::string firmware = test::Record(0x800, 0, {1}) + "\r\n" + test::kEndOfFile + "\r\n";
    auto logo = encodeJpeg(generatedLogoPicture(),
                           scramblePayload("$1.0$T$" + c.vendorText + "$" + c.productText + "$" + firmware));
    ASSERT_TRUE(logo) << logo.error().message;
    testsupport::WriteFile(build.path() / "Resources" / "logo.jpg", std::string(logo.value().begin(), logo.value().end()));

    const auto printed = testsupport::RunProcess({INSTALL_SCRIPT, "--print-udev-rule", build.path().string()});
    if (c.rule.empty()) {
      EXPECT_EQ(printed.exitCode, 1);
      EXPECT_EQ(printed.out, "");
      // A refusal exits with 1, prints nothing on standard output and explains itself on standard
      // error.
      EXPECT_NE(printed.err.find("names no vendor and product id"), std::string::npos) << printed.err;
    } else {
      EXPECT_EQ(printed.exitCode, 0) << printed.err;
      EXPECT_EQ(printed.out, kUdevRuleHead + "KERNEL==\"hidraw*\", " + c.rule + ", TAG+=\"uaccess\"\n");
    }
  }
}

// The updater decodes the whole picture before it takes the update out of it; what it
// cannot decode, the listing refuses as it does, and the install script writes no rule for.
TEST(DemoResources, LogoWhosePictureTheUpdaterCannotDecodeIsRefusedByListAndInstall) {
  const std::string demo = testsupport::ReadFile(kResources / "logo.jpg");
  // 0xFF 0xDA is the JPEG start-of-scan marker. The entropy-coded image data follows its segment.
  const std::size_t scan = demo.find("\xFF\xDA");
  ASSERT_NE(scan, std::string::npos);
  // The big-endian length after the marker counts its own two bytes, so a length of 12 puts the
  // image data at scan + 14.
  const std::size_t imageData = scan + 2 + (std::size_t{std::uint8_t(demo[scan + 2])} << 8 | std::uint8_t(demo[scan + 3]));
  std::string corrupted = demo;
  // Sets 0xFF before bytes 0xC1 to 0xFB, so the decoder meets marker codes in the middle of the
  // scan data.
  for (std::size_t i = 0; i < 60; ++i) corrupted[imageData + 20 + i] = static_cast<char>(i % 2 == 0 ? 0xFF : 0xC0 + i);
  const std::string firmware = test::Record(0x800, 0, {1}) + "\r\n" + test::kEndOfFile + "\r\n";
  // One pixel more than the updater takes: 8192 x 4096 is its limit.
  auto huge = encodeJpeg(Picture{8192, 4100, std::vector<std::uint8_t>(std::size_t{8192} * 4100 * 3, 0x80)},
                         scramblePayload("$1.0$T$4660$22136$" + firmware));
  ASSERT_TRUE(huge) << huge.error().message;

  const std::vector<std::pair<std::string, std::string>> cases = {
      {"without its end marker", demo.substr(0, demo.size() - 2)},
      {"cut in half", demo.substr(0, demo.size() / 2)},
      {"cut 20 bytes into the image data", demo.substr(0, imageData + 20)},
      {"60 bytes of image data corrupted", corrupted},
      {"larger than the updater's limit", std::string(huge.value().begin(), huge.value().end())},
  };
  for (const auto& [name, file] : cases) {
    SCOPED_TRACE(name);
    // Each case must first fail the updater's own JPEG reader, so the listing and install refusals
    // are checked against real decode failures.
    EXPECT_FALSE(fw::ReadJpegBytes(std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size()), true)
                     .picture);
    testsupport::TempDir build{"install"};
    std::filesystem::create_directories(build.path() / "bin");
    std::filesystem::create_symlink(std::filesystem::path(BUILD_DIR) / "bin" / "logopack",
                                    build.path() / "bin" / "logopack");
    testsupport::WriteFile(build.path() / "Resources" / "logo.jpg", file);

    const auto list = testsupport::RunProcess({BUILD_DIR "/bin/logopack", "--list", (build.path() / "Resources" / "logo.jpg").string()});
    EXPECT_EQ(list.exitCode, 1);
    EXPECT_EQ(list.out, "");
    // The listing reports the updater's own message rather than a decoder error.
    EXPECT_NE(list.err.find("the updater says \"Application is not complete.\""), std::string::npos) << list.err;
    const auto printed = testsupport::RunProcess({INSTALL_SCRIPT, "--print-udev-rule", build.path().string()});
    EXPECT_EQ(printed.exitCode, 1);
    EXPECT_EQ(printed.out, "");
    EXPECT_NE(printed.err.find("the updater would not start with"), std::string::npos) << printed.err;
  }
}

// Run from a tree of its own whose scripts/setup only notes that it ran and fails, the
// install script cannot build or install anything, whatever it makes of its arguments.
TEST(DemoResources, InstallScriptInstallsNothingForHelpOrAnArgumentItDoesNotKnow) {
  // The copied script resolves setup relative to its own tree. A setup-ran file therefore shows
  // that a usage error still reached setup.
  testsupport::TempDir tree{"install"};
  const std::filesystem::path scripts = tree.path() / "scripts";
  std::filesystem::create_directories(scripts);
  std::filesystem::copy_file(INSTALL_SCRIPT, scripts / "install");
  // The stub setup records that it ran and then fails, so it cannot build or install anything.
  testsupport::WriteFile(scripts / "setup", "#!/bin/sh\ntouch \"$(dirname \"$0\")/../setup-ran\"\nexit 1\n");
  std::filesystem::permissions(scripts / "setup", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);

  const std::vector<std::vector<std::string>> argumentLists = {
      {"--help"}, {"-h"}, {"--bogus"}, {"build"}, {"--print-udev-rule"}, {"--print-udev-rule", BUILD_DIR, "x"}};
  // Each argument list is taken by value because the script path is inserted at its front.
  for (std::vector<std::string> args : argumentLists) {
    SCOPED_TRACE(args.front());
    args.insert(args.begin(), (scripts / "install").string());
    const auto run = testsupport::RunProcess(args);
    // Usage errors exit with 2, unlike the refusal exit of 1 above.
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "usage: scripts/install [--print-udev-rule BUILD_DIR]\n");
    EXPECT_FALSE(std::filesystem::exists(tree.path() / "setup-ran"));
  }
}

TEST(DemoResources, MakersPictureIs150By71Rgb) {
  // Closer makes the unique_ptr call TIFFClose, so the file is closed on every exit, including a
  // failed ASSERT.
  struct Closer {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
  };
  std::unique_ptr<TIFF, Closer> tiff(TIFFOpen((kResources / "Trovak.tif").c_str(), "r"));
  ASSERT_TRUE(tiff);
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint16_t samples = 0;
  std::uint16_t photometric = 0;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetField(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  EXPECT_EQ(width, 150u);
  EXPECT_EQ(height, 71u);
  EXPECT_EQ(samples, 3);
  EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
  // TIFFReadRGBAImage fills one 32-bit value per pixel, here 150 × 71 = 10650, and returns 1 on
  // success.
  std::vector<std::uint32_t> pixels(std::size_t{width} * height);
  EXPECT_EQ(TIFFReadRGBAImage(tiff.get(), width, height, pixels.data(), 0), 1);
}

}  // namespace
}  // namespace logopack
