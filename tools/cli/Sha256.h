#pragma once
// SHA-256 (FIPS 180-4) of a byte buffer, for the picture fingerprint that `info` shows. Small
// and unhurried: it hashes one buffer held in memory.

#include <array>
#include <cstdint>
#include <string>

#include "base/Bytes.h"

namespace tsm::cli {

// The 32-byte digest.
std::array<std::uint8_t, 32> sha256(ByteView data);
// The digest as 64 lower-case hexadecimal digits.
std::string sha256Hex(ByteView data);

}  // namespace tsm::cli
