#include "regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fw {

int OpenRegularFile(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open of a named pipe from waiting for a writer; it changes nothing for
  // a regular file, whose reads never wait.
  const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return -1;
  struct stat status {};
  if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(descriptor);
    return -1;
  }
  return descriptor;
}

std::FILE* OpenRegularFileStream(const std::filesystem::path& path) {
  const int descriptor = OpenRegularFile(path);
  if (descriptor < 0) return nullptr;
  std::FILE* file = fdopen(descriptor, "rb");
  if (file == nullptr) close(descriptor);
  return file;
}

}  // namespace fw
