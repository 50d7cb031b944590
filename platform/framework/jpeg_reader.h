// Reads JPEG files through libjpeg-turbo: the embedded ICC colour profile and the image.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "object.h"
#include "picture.h"

namespace fw {

struct JpegFileContents {
  // The profile's bytes, its APP2 "ICC_PROFILE" chunks joined in sequence order; empty when
  // the file has none, it was not asked for, or the chunk set is damaged.
  std::string iccProfile;
  Ref<Picture> picture;
};

// Both parts, or for a file that is missing, no JPEG, truncated, damaged or larger than
// Picture::kMaxPixels, neither. Never writes to stderr.
JpegFileContents ReadJpegFile(const std::filesystem::path& path, bool withIccProfile);

// The same reading of a file's bytes already in memory: the packing tool judges a logo by it.
JpegFileContents ReadJpegBytes(std::span<const uint8_t> bytes, bool withIccProfile);

}  // namespace fw
