// Repeated keys in JSON objects. The launcher's decoders take a repeated
// key's last value (and match keys by case folding, so "SKILLID" repeats
// "skillId"), while other readers take the first or refuse the text; the kit
// refuses every repeat in what it reads, so that a file means one thing to
// every reader.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace sl::json {

// A key that repeats an earlier key of the same object, byte for byte or by
// Unicode simple case folding.
struct DuplicateKey {
  // The member's path: keys joined by ".", array elements as "[N]" from 0
  // ("skillId", "platforms.linux-amd64.entry", "requiredFiles[2].path"),
  // with the key as written the second time.
  std::string path;
  std::string first;            // the earlier key as written (decoded)
  std::size_t firstOffset = 0;  // of its opening quote
  std::string again;            // the repeat as written
  std::size_t againOffset = 0;
};

// Every repeated key of every object in one JSON value, in document order.
// In a text that is no well-formed value (which its decoder refuses anyway),
// the repeats before the fault. The keys of the objects at `mapPaths`
// (paths of keys as above, matched by case folding as field keys are:
// "platforms") are a map's, which readers take exactly: they repeat only
// byte for byte.
std::vector<DuplicateKey> duplicateKeys(std::string_view text,
                                        std::initializer_list<std::string_view> mapPaths = {});

}  // namespace sl::json
