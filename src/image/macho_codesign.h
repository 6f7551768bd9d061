// The code signature of a Mach-O launcher. macOS starts an arm64 executable
// only when its signature is valid, and the signature hashes every page of
// the file before it, configuration region included. An ad-hoc signature
// (the one the linker makes, or `codesign --sign -`) holds no identity, only
// those hashes: after the region changes, recomputing the page hashes makes
// it exactly the signature the linker would have made for the new bytes. A
// signature made with an identity also signs the hashes with the owner's
// key, which only the owner can renew. Pure byte work, no operating-system
// calls, so every host handles it.
#pragma once

#include <string>
#include <string_view>

#include "support/error.h"

namespace sl::image {

// True when `bytes` is a 64-bit little-endian Mach-O file with a code
// signature (an LC_CODE_SIGNATURE load command).
bool hasCodeSignature(std::string_view bytes);

// Recomputes the page hashes of every code directory of the ad-hoc code
// signature of `bytes`, a 64-bit little-endian Mach-O file, and writes them
// into the signature in place; nothing else changes (the hashes of the
// signature's other parts stay, as they don't depend on the pages). A file
// without a signature is left as it is. Refused, with `bytes` unchanged: a
// signature made with an identity (it holds a CMS signature), and a signature
// or file this code cannot read (damaged, scattered pages, an unknown hash
// type).
Error refreshAdhocSignature(std::string& bytes);

}  // namespace sl::image
