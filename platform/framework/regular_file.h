// The files the program reads at start-up (its logo, its pictures) are read only when they
// are regular files: anything else is refused at once, as a file that cannot be read is.
#pragma once

#include <cstdio>
#include <filesystem>

namespace fw {

// A descriptor open for reading on path, the caller's to close; -1 when path is no regular
// file (a named pipe, a directory, a device) or cannot be opened. The open itself never waits:
// a named pipe with no writer would hold the program in it, before any window shows and
// before the signals to end are acted on.
int OpenRegularFile(const std::filesystem::path& path);

// The same as a stream ("rb"), the caller's to fclose; nullptr where OpenRegularFile fails.
std::FILE* OpenRegularFileStream(const std::filesystem::path& path);

}  // namespace fw
