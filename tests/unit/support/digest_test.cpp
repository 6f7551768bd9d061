/*
 * Compares the one-shot SHA-256, SHA-1 and MD5 functions with known digests, and the incremental
 * Sha256 object with the one-shot sha256. Raw digests pass through hex first, so the expected
 * values are lower-case hex text. The streaming test holds no literals: it takes sha256 as its
 * reference, so it means something only while the known digests hold. Failure messages print the
 * input's length, not the input, since some inputs are a million bytes long.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "common/hex.h"
#include "support/digest.h"

namespace sl {
namespace {

using test::hex;

struct Vector {
  std::string message;
  const char* sha256;
  const char* sha1;
};

// FIPS 180 examples, and the lengths around the padding's edges (55 bytes
// still fit the length in one block, 56 need a second, 64 a whole one).
TEST(Sha, KnownDigests) {
  // The last message is 15625 whole blocks of 64 bytes, so like the 64-byte one it ends exactly on
  // a block edge, but after many rounds of carried state.
  const Vector table[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855",
       "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad",
       "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1",
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318",
       "c1c8bbdc22796e28c0e15163d20899b65621d65a"},
      {std::string(56, 'a'), "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a",
       "c2db330f6083854c99d4b5bfb6e8f29f201be699"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb",
       "0098ba824b5c16427bd7a1122a5a442a25ec644d"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0",
       "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Vector& v : table) {
    EXPECT_EQ(hex(sha256(v.message)), v.sha256) << v.message.size();
    EXPECT_EQ(hex(sha1(v.message)), v.sha1) << v.message.size();
  }
}

// A stream given in pieces of every size across the block and padding
// edges digests as the whole text does.
TEST(Sha256, PiecesGiveTheWholeTextsDigest) {
  std::string text;
  // The alphabet repeats every 26 bytes, which does not divide 64, so neighbouring blocks differ
  // and a dropped, repeated or swapped block changes the digest.
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  for (std::size_t length : {0u, 55u, 56u, 63u, 64u, 65u, 119u, 128u, 300u}) {
    const std::string whole = text.substr(0, length);
    for (std::size_t piece : {1u, 7u, 63u, 64u, 65u}) {
      Sha256 s;
      // substr cuts the last piece short: 65 bytes in pieces of 64 give 64 and then 1. For length
      // 0 the loop does not run, so finish() is tested without any update().
      for (std::size_t at = 0; at < whole.size(); at += piece) s.update(whole.substr(at, piece));
      EXPECT_EQ(hex(s.finish()), hex(sha256(whole))) << length << " in pieces of " << piece;
    }
  }
}

// RFC 1321's test suite, and the same padding edges.
TEST(Md5, KnownDigests) {
  const std::pair<std::string, const char*> table[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {std::string(55, 'A'), "e38a93ffe074a99b3fed47dfbe37db21"},
      {std::string(56, 'A'), "a2f3e2024931bd470555002aa5ccc010"},
      {std::string(64, 'A'), "d289a97565bc2d27ac8b8545a5ddba45"},
      {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
  };
  for (const auto& [message, digest] : table)
    EXPECT_EQ(hex(md5(message)), digest) << message.size();
}

}  // namespace
}  // namespace sl
