/*
 * Builds a private copy of the updater's install tree in a temporary folder, runs the device
 * simulator against that tree's device folder, and drives the updater through its standard input.
 * The constructor lays out the folders and copies the programs. WriteUpdate puts the update into
 * Resources, and StartSimulator runs before any updater run that needs the device, with
 * StopSimulator after it. RunUpdaterActingOn reads the updater's output line by line and takes
 * each user step once its text has appeared. It then closes the input and waits for the end, while
 * Environment points the updater at the tree's folders only.
 */
#include "program_tree.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <cstdio>

#include "plugin_host.h"
#include "test_logo.h"

namespace app_test {
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Each region becomes two arguments, "--region" and "type:address:size" with hex address and size;
// type 2 at 0x1000 of size 0x400 gives "2:0x1000:0x400".
std::vector<std::string> RegionOptions(const std::vector<Region>& regions) {
  std::vector<std::string> options;
  for (const Region& region : regions) {
    char text[64];
    // The type is widened to unsigned, so %u prints it as a decimal number.
    std::snprintf(text, sizeof text, "%u:0x%X:0x%X", unsigned{region.type}, region.address, region.size);
    options.insert(options.end(), {"--region", text});
  }
  return options;
}

ProgramTree::ProgramTree(const std::string& program) : program_(program) {
  bin_ = root_.path() / "bin";
  resources_ = root_.path() / "Resources";
  devices_ = root_.path() / "hid";
  for (const fs::path& folder : {bin_, resources_, devices_}) fs::create_directories(folder);
  // The device folder is made accessible to its owner alone; replace clears any other permission
  // bits.
  fs::permissions(devices_, fs::perms::owner_all, fs::perm_options::replace);
  fs::create_directories(root_.path() / "sysfs");
  fs::create_directories(root_.path() / "dev");
  // Copies, not links: the program finds its plug-ins and resources from its own path.
  for (const std::string& file : {program, std::string("UpdaterWindows"), std::string("Orvane.so"), std::string("Tessik.so")}) {
    // copy_file without options throws if the file is missing beside the test executable or
    // already in bin.
    fs::copy_file(fw::ExecutableFolder() / file, bin_ / file);
  }
}

void ProgramTree::WriteUpdate(const std::string& firmwareHex, int vendor, int product) {
  // The update goes where the updater looks for it, Resources/logo.jpg; the default ids are the
  // ones StartSimulator gives the simulator.
  WriteUpdateLogo(resources_ / "logo.jpg", UpdateText("1.0", "Tree Update", vendor, product, firmwareHex));
}

std::vector<std::string> ProgramTree::Environment() const {
  // Only this tree's devices: none of the machine's, no window even where there is a display.
  return {"UPDATER_VIRTUAL_HID_DIR=" + devices_.string(),
          "UPDATER_HIDRAW_SYSFS_ROOT=" + (root_.path() / "sysfs").string(),
          "UPDATER_HIDRAW_DEV_ROOT=" + (root_.path() / "dev").string(), "UPDATER_FRONTEND=terminal"};
}

void ProgramTree::StartSimulator(const std::vector<std::string>& options) {
  std::vector<std::string> argv{(fw::ExecutableFolder() / "devsim").string(), "--name", "board", "--dir",
                                devices_.string(), "--vid", "0x1234", "--pid", "0x5678",
                                "--memory", MemoryDump().string(), "--traffic", Traffic().string()};
  // Caller's options come after the fixed ones, so the simulator sees them last.
  argv.insert(argv.end(), options.begin(), options.end());
  simulator_ = std::make_unique<testsupport::BackgroundProcess>(argv);
  // ASSERT_TRUE returns from this function only, so callers go on after a simulator that never
  // reported ready; its standard error is shown with the failure.
  const auto ready = simulator_->ReadLine(std::chrono::seconds(10));
  ASSERT_TRUE(ready && ready->starts_with("READY")) << simulator_->ReadAllStderr(std::chrono::seconds(1));
}

std::string ProgramTree::StopSimulator() {
  // Without a running simulator nothing is checked, so a second call returns an empty text.
  if (!simulator_) return {};
  simulator_->Signal(SIGTERM);
  // A time-out leaves status empty, which fails the expectation just as a nonzero exit or a signal
  // does.
  const std::optional<int> status = simulator_->WaitForExit(std::chrono::seconds(10));
  std::string err = simulator_->ReadAllStderr(std::chrono::seconds(1));
  EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "the simulator's end: " << err;
  simulator_.reset();
  return err;
}

namespace {

size_t Occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search resumes past each match, so matches never overlap: "aa" occurs once in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

}  // namespace

ProgramRun ProgramTree::RunUpdater(const std::string& input, std::chrono::milliseconds timeout) {
  return RunUpdaterActingOn(input, {}, timeout);
}

ProgramRun ProgramTree::RunUpdaterActingOn(const std::string& input, const std::vector<UserStep>& steps,
                                           std::chrono::milliseconds timeout, testsupport::Streams streams,
                                           const std::string& shell) {
  // Timing starts before the launch, so took covers start-up, the steps and the wait for the end.
  const Clock::time_point start = Clock::now();
  std::vector<std::string> argv{(bin_ / program_).string()};
  // The program's path stays as the argument after the command line, which /bin/sh makes "$0".
  if (!shell.empty()) argv.insert(argv.begin(), {"/bin/sh", "-c", shell});
  testsupport::BackgroundProcess updater(argv, Environment(), input, !steps.empty(), streams);
  std::string shown;
  for (const UserStep& step : steps) {
    // Each step counts only output after the previous step: shown "OK" with times 2 needs two new
    // "OK" after the last act.
    const size_t from = shown.size();
    bool seen = false;
    while (!seen) {
      // Each line may take up to the whole timeout; the bound is per line, not for the run.
      const std::optional<std::string> line = updater.ReadLine(timeout);
      if (!line) break;
      shown += *line + "\n";
      // The count runs over all new output, so a shown text can span line ends.
      seen = Occurrences(shown.substr(from), step.shown) >= step.times;
    }
    if (!seen) break;  // the updater ended or fell silent first: the user had nothing to act on
    step.act(updater);
  }
  // Closing the input lets the updater see the end of the script before Finish waits up to
  // timeout.
  updater.CloseInput();
  const testsupport::ProcessResult result = updater.Finish(timeout);
  // out joins the lines already read to whatever came after the steps.
  return {result.exitCode, shown + result.out, result.err,
          std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start), result.peakMemoryKb,
          result.cpuMs};
}

}  // namespace app_test
