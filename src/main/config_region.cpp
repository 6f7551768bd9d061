// The launcher's reading of its configuration region (layout in
// src/image/region_layout.h, bytes in the generated build_inputs.cpp).
#include <cstring>

#include "build_inputs.h"
#include "image/region_layout.h"

namespace sl::build {

extern const unsigned char kConfigRegion[region::kSize];

namespace {

// The region's bytes are replaced in the finished executable by the kit's
// stamp, so what the compiler saw in the initializer is not what runs. The
// pointer goes through an empty assembler statement that the optimizer
// cannot see through (link-time optimization included): every read below is
// a real load from the region, and the region itself stays in the program.
const unsigned char* regionBytes() {
  const unsigned char* p = kConfigRegion;
#if defined(__GNUC__) || defined(__clang__)
  __asm__ volatile("" : "+r"(p) : : "memory");
#else
  const unsigned char* volatile hidden = p;
  p = hidden;
#endif
  return p;
}

// A NUL-padded text field.
std::string_view paddedField(const unsigned char* p, std::size_t size) {
  const char* text = reinterpret_cast<const char*>(p);
  const void* nul = std::memchr(text, '\0', size);
  return std::string_view(text, nul ? static_cast<const char*>(nul) - text : size);
}

}  // namespace

std::string_view platformKey() {
  return paddedField(regionBytes() + region::kPlatformOffset, region::kPlatformSize);
}

std::string_view embeddedConfig() {
  const unsigned char* r = regionBytes();
  std::size_t length = region::readU32(r + region::kLengthOffset);
  // Only a damaged executable can claim more; the text then ends with the
  // region (and fails to decode like any other bad text).
  if (length > region::kCapacity) length = region::kCapacity;
  return std::string_view(reinterpret_cast<const char*>(r + region::kTextOffset), length);
}

}  // namespace sl::build
