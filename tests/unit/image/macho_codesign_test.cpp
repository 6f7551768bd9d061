/*
 * Checks that refreshAdhocSignature renews the page hashes of an ad hoc signed Mach-O file after
 * its code changes, and refuses what it cannot renew without altering a byte. Signed describes a
 * file and builds it complete with a signature, computing the hashes independently of the code
 * under test. The success test compares a refreshed file with one built from the changed code to
 * begin with. The refusal test either changes the description before building or damages the
 * finished bytes, then compares the message and the contents.
 */
#include "image/macho_codesign.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/digest.h"

namespace sl::image {
namespace {

void putLittle32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// High byte first, as the signature's blobs require: 0xfade0c02 is stored as fa de 0c 02. The
// Mach-O header and load command use putLittle32 instead, and mixing up the two gives unreadable
// fields.
void putBig32(std::string& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xff);
}

void appendBig32(std::string& b, std::uint32_t v) {
  b.append(4, '\0');
  putBig32(b, b.size() - 4, v);
}

constexpr std::uint32_t kAdhoc = 0x2;
constexpr std::uint32_t kLinkerSigned = 0x20000;
constexpr std::size_t kDirectoryHeader = 88;  // version 0x20400

// A thin arm64 Mach-O file whose code (`code`, after the header and the one
// load command) is followed by an embedded signature: one code directory per
// hash type (the first in the code-directory slot, the others in the
// alternate slots), with correct page hashes unless a test spoils them.
struct Signed {
  // With the 48 bytes in front, the hashed range is 10048 bytes: two full pages of 4096 and a last
  // one of 1856.
  std::string code = std::string(10000, 'c');
  // The page size as a power of two, so 12 means 4096 bytes. Zero means one page that covers the
  // whole code.
  std::uint8_t pageShift = 12;
  std::vector<std::uint8_t> hashTypes = {2};
  std::uint32_t flags = kAdhoc | kLinkerSigned;
  int cmsPayload = -1;       // no CMS slot; 0: an empty wrapper
  // The length must be a multiple of the directory's hash size, since the slot count is found by
  // division.
  std::string specialSlots;  // the bytes before the code slots
  std::uint32_t scatterOffset = 0;

  std::string build() const {
    // The header holds the signature's size and is hashed with the first
    // page: the first round finds the size, the second signs.
    const std::string draft = buildWithSignatureSize(0);
    // What remains after the 48 header bytes and the code is the signature with its padding: 216
    // bytes by default. The size field has a fixed width, so filling it in changes the hash of the
    // first page but no length.
    return buildWithSignatureSize(static_cast<std::uint32_t>(draft.size() - 48 - code.size()));
  }

  // Order matters here: the header and load command have to be final before the pages are hashed,
  // because the first page covers them.
  std::string buildWithSignatureSize(std::uint32_t signatureSize) const {
    std::string file(48, '\0');
    file += code;
    const std::size_t limit = file.size();
    putLittle32(file, 0, 0xfeedfacf);
    putLittle32(file, 4, 0x0100000c);
    putLittle32(file, 12, 2);   // executable
    putLittle32(file, 16, 1);   // one load command
    putLittle32(file, 20, 16);  // of 16 bytes
    putLittle32(file, 32, 0x1d);
    putLittle32(file, 36, 16);
    putLittle32(file, 40, static_cast<std::uint32_t>(limit));
    putLittle32(file, 44, signatureSize);

    std::vector<std::string> blobs;
    std::vector<std::uint32_t> slots;
    for (std::size_t n = 0; n < hashTypes.size(); ++n) {
      const std::uint8_t type = hashTypes[n];
      // Type 2 is full SHA-256. Types 1 (SHA-1) and 3 (SHA-256 cut short) both take 20 bytes, so
      // the size alone does not tell which hash was used.
      const std::size_t hashSize = type == 2 ? 32 : 20;
      const std::size_t page = pageShift ? std::size_t{1} << pageShift : limit;
      // Rounds up so that a partial last page gets a hash: (10048 + 4095) / 4096 = 3. When the
      // page is the whole range, the result is 1.
      const std::size_t pages = (limit + page - 1) / page;
      std::string cd(kDirectoryHeader, '\0');
      cd += "test.id";
      cd += '\0';
      cd += specialSlots;
      // Taken after the special slots, so it points at the first code slot: 88 + 8 = 96 by
      // default, and 160 with 64 bytes of special slots.
      const std::size_t hashOffset = cd.size();
      for (std::size_t i = 0; i < pages; ++i) {
        const std::string_view bytes =
            std::string_view(file).substr(i * page, std::min(page, limit - i * page));
        if (type == 1) {
          const Sha1Digest d = sha1(bytes);
          cd.append(d.begin(), d.end());
        } else {
          const Sha256Digest d = sha256(bytes);
          cd.append(d.begin(), d.begin() + hashSize);
        }
      }
      putBig32(cd, 0, 0xfade0c02);
      putBig32(cd, 4, static_cast<std::uint32_t>(cd.size()));
      putBig32(cd, 8, 0x20400);
      putBig32(cd, 12, flags);
      putBig32(cd, 16, static_cast<std::uint32_t>(hashOffset));
      putBig32(cd, 20, kDirectoryHeader);
      putBig32(cd, 24, static_cast<std::uint32_t>(specialSlots.size() / hashSize));
      putBig32(cd, 28, static_cast<std::uint32_t>(pages));
      putBig32(cd, 32, static_cast<std::uint32_t>(limit));
      cd[36] = static_cast<char>(hashSize);
      cd[37] = static_cast<char>(type);
      cd[39] = static_cast<char>(pageShift);
      putBig32(cd, 44, scatterOffset);
      blobs.push_back(cd);
      // The first directory goes in slot 0 and further ones in 0x1000, 0x1001 and so on, so the
      // order of hashTypes decides which is the main one.
      slots.push_back(n == 0 ? 0 : 0x1000 + static_cast<std::uint32_t>(n - 1));
    }
    if (cmsPayload >= 0) {
      // The 8 bytes are the blob's own magic and length. An empty wrapper is just these, which
      // tells it apart from a real CMS signature.
      std::string cms(8 + cmsPayload, 'k');
      putBig32(cms, 0, 0xfade0b01);
      putBig32(cms, 4, static_cast<std::uint32_t>(cms.size()));
      blobs.push_back(cms);
      slots.push_back(0x10000);
    }
    std::string super;
    appendBig32(super, 0xfade0cc0);
    appendBig32(super, 0);
    appendBig32(super, static_cast<std::uint32_t>(blobs.size()));
    // Offsets count from the start of the superblob, and the first blob follows the 12-byte header
    // and 8 bytes per index entry. With one blob that is 20, with two it is 28.
    std::size_t offset = 12 + 8 * blobs.size();
    for (std::size_t i = 0; i < blobs.size(); ++i) {
      appendBig32(super, slots[i]);
      appendBig32(super, static_cast<std::uint32_t>(offset));
      offset += blobs[i].size();
    }
    for (const std::string& b : blobs) super += b;
    // The length could not be known when the header was appended. It is set before the padding, so
    // the load command's size is 4 more than the superblob's own length.
    putBig32(super, 4, static_cast<std::uint32_t>(super.size()));
    super.append(4, '\0');  // the linker pads the signature
    return file + super;
  }
};

// After a change of code bytes, the refreshed file is the one signed with
// the new bytes to begin with: every hash type, a partial last page, a
// single page for the whole code, special slots left as they are, an empty
// CMS wrapper.
TEST(RefreshAdhocSignature, GivesTheSignatureOfTheNewBytes) {
  std::vector<std::pair<std::string, Signed>> cases;
  cases.push_back({"SHA-256, 4 KiB pages", Signed{}});
  Signed big;
  big.pageShift = 14;
  // 70048 bytes with the header make five pages of 16384, the last holding 4512.
  big.code = std::string(70000, 'x');
  cases.push_back({"SHA-256, 16 KiB pages", big});
  Signed both;
  both.hashTypes = {1, 2};
  cases.push_back({"SHA-1 and SHA-256 directories", both});
  Signed truncated;
  truncated.hashTypes = {3};
  cases.push_back({"truncated SHA-256", truncated});
  Signed one;
  one.pageShift = 0;
  cases.push_back({"one page", one});
  Signed special;
  special.specialSlots = std::string(64, 's');
  cases.push_back({"special slots", special});
  Signed emptyCms;
  emptyCms.cmsPayload = 0;
  cases.push_back({"empty CMS wrapper", emptyCms});
  for (const auto& [name, spec] : cases) {
    SCOPED_TRACE(name);
    const std::string original = spec.build();
    ASSERT_TRUE(hasCodeSignature(original));
    // With unchanged code a refresh must reproduce the file exactly, which also shows that the
    // builder and the refresh agree on the layout.
    std::string same = original;
    ASSERT_FALSE(refreshAdhocSignature(same)) << refreshAdhocSignature(same).message();
    EXPECT_TRUE(same == original);

    Signed changed = spec;
    // The first and last code bytes lie in the first and last page, so a refresh that skips either
    // end, or misjudges the partial page, leaves a stale hash.
    changed.code[0] = 'A';
    changed.code[changed.code.size() - 1] = 'Z';
    const std::string want = changed.build();
    std::string bytes = original;
    bytes[48] = 'A';
    bytes[48 + spec.code.size() - 1] = 'Z';
    // Makes sure the hashes really are stale at this point; otherwise a refresh that did nothing
    // would pass.
    ASSERT_TRUE(bytes != want);
    const Error e = refreshAdhocSignature(bytes);
    ASSERT_FALSE(e) << e.message();
    EXPECT_TRUE(bytes == want);
  }
}

TEST(RefreshAdhocSignature, FileWithoutSignatureStaysAsItIs) {
  std::string bytes = Signed{}.build();
  // Only the command's type changes, so the signature bytes are still at the end of the file. It
  // is the load command that decides whether a file counts as signed.
  putLittle32(bytes, 32, 0x26);  // the load command becomes another one
  const std::string before = bytes;
  EXPECT_FALSE(hasCodeSignature(bytes));
  EXPECT_FALSE(refreshAdhocSignature(bytes));
  EXPECT_EQ(bytes, before);
}

struct Refusal {
  std::string name;
  // Builds the file when called, so a row holds a recipe and not the bytes.
  std::function<std::string()> make;
  std::string text;
};

// What cannot be renewed is refused with its reason and nothing changes.
TEST(RefreshAdhocSignature, RefusalsLeaveTheBytesAlone) {
  // Changes the description before building, so the signature is well formed and its hashes are
  // right for it. The refusal then has to come from the kind of signature.
  const auto with = [](std::function<void(Signed&)> change) {
    return [change] {
      Signed s;
      change(s);
      std::string bytes = s.build();
      // Offset 60 is the code byte at index 12, past the 48 bytes of header and load command, so
      // the flip damages no header field.
      bytes[60] ^= 1;  // a changed code byte, so a refresh would write
      return bytes;
    };
  };
  // Damages the finished file of a default Signed. Nothing is hashed again afterwards, so the
  // edited field is at odds with the rest.
  const auto spoil = [](std::function<void(std::string&)> change) {
    return [change] {
      std::string bytes = Signed{}.build();
      change(bytes);
      bytes[60] ^= 1;
      return bytes;
    };
  };
  constexpr std::size_t sig = 48 + 10000;  // of the default file
  // The code directory starts after the superblob's header and its single index entry. This holds
  // only for files with one blob; a second entry would move it 8 bytes on.
  constexpr std::size_t cd = sig + 12 + 8;
  // Offsets from `sig` reach the index: sig + 12 is the first entry's slot and sig + 16 its blob
  // offset. Those from `cd` reach directory fields, so cd + 28 is the page count that build()
  // wrote as 3. The code limit case uses sig + 1, a single byte too far.
  const std::vector<Refusal> table = {
      {"identity (CMS signature)", with([](Signed& s) { s.cmsPayload = 100; }),
       "the code signature is made with a signing identity (it holds a CMS signature), which "
       "only its owner can renew"},
      {"identity (not ad hoc)", with([](Signed& s) { s.flags = kLinkerSigned; }),
       "the code signature is not ad hoc: it was made with a signing identity, which only its "
       "owner can renew"},
      {"scattered pages", with([](Signed& s) { s.scatterOffset = 200; }),
       "the code signature hashes scattered pages, which the kit cannot renew"},
      {"SHA-384", spoil([](std::string& b) { b[cd + 37] = 4; }),
       "the code signature uses hash type 4, which the kit cannot compute (it knows SHA-1 and "
       "SHA-256)"},
      {"hash size", spoil([](std::string& b) { b[cd + 36] = 20; }),
       "a damaged code signature: a hash size does not match its hash type"},
      {"page count", spoil([](std::string& b) { putBig32(b, cd + 28, 2); }),
       "a damaged code signature: 2 page hashes for 3 pages"},
      {"code limit", spoil([](std::string& b) { putBig32(b, cd + 32, sig + 1); }),
       "a damaged code signature: its code limit lies beyond the start of the signature"},
      {"hash offset", spoil([](std::string& b) { putBig32(b, cd + 16, 0xfff0); }),
       "a damaged code signature: the hash slots lie outside their code directory"},
      {"hashes over the header", spoil([](std::string& b) { putBig32(b, cd + 16, 0); }),
       "a damaged code signature: the hash slots overlap their code directory's header"},
      {"blob inside the index", spoil([](std::string& b) { putBig32(b, sig + 16, 12); }),
       "a damaged code signature: a blob lies inside its index"},
      {"blobs overlap",
       [] {
         Signed s;
         s.hashTypes = {2, 1};
         std::string b = s.build();
         // sig + 24 is the second entry's offset field. The value 28 is where the first directory
         // starts, so both entries name the same bytes, and renewing one would overwrite the
         // other.
         putBig32(b, sig + 12 + 8 + 4, 12 + 2 * 8);  // the second directory is the first
         b[60] ^= 1;
         return b;
       },
       "a damaged code signature: two of its blobs overlap"},
      {"superblob magic", spoil([](std::string& b) { b[sig] = 0; }),
       "a damaged code signature: no embedded signature where the load command points"},
      {"superblob count", spoil([](std::string& b) { putBig32(b, sig + 8, 1000); }),
       "a damaged code signature: its index does not fit"},
      {"blob offset", spoil([](std::string& b) { putBig32(b, sig + 16, 0xffff); }),
       "a damaged code signature: a blob lies outside it"},
      {"no code directory", spoil([](std::string& b) { putBig32(b, sig + 12, 2); }),
       "a damaged code signature: it has no code directory"},
      {"outside the file", spoil([](std::string& b) { putLittle32(b, 44, 0x10000000); }),
       "a damaged code signature: it lies outside the file"},
      {"load commands", spoil([](std::string& b) { putLittle32(b, 20, 0x10000000); }),
       "a Mach-O file with truncated load commands: they need 268435488 bytes, the file has " +
           std::to_string(Signed{}.build().size())},
      {"not Mach-O", spoil([](std::string& b) { b[0] = 0; }),
       "not a 64-bit little-endian Mach-O file"},
  };
  for (const Refusal& r : table) {
    SCOPED_TRACE(r.name);
    std::string bytes = r.make();
    const std::string before = bytes;
    // Works on the string in place, so the copy taken before is what shows that no partial change
    // is left behind after a refusal.
    const Error e = refreshAdhocSignature(bytes);
    EXPECT_EQ(e.message(), r.text);
    EXPECT_TRUE(bytes == before);
  }
}

}  // namespace
}  // namespace sl::image
