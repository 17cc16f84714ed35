// Sealing secrets for job files: round trips, the plain values of older files, keys that do
// not fit, damaged values, and the key file made on first use.
#include "libutil/secret_text.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

TSecretKey KeyOf(uint8_t Fill) {
  TSecretKey Key;
  Key.fill(Fill);
  return Key;
}

// Looping over several plain values checks that sealing does not depend on a value's length or on
// the bytes it holds.
TEST(SecretText, SealedValuesOpenWithTheirKeyOnly) {
  const TSecretKey Key = KeyOf(7);
  // The inputs are a one-byte value, punctuation such as ; } = {, an embedded NUL (the explicit
  // length 9 keeps it and the bytes after it), and multi-byte UTF-8.
  const std::string Plains[] = {"p", "pa;ss}w=rd{x", std::string("zero\0byte", 9), "密码"};
  for (const std::string& Plain : Plains) {
    SCOPED_TRACE(Plain);
    const std::string Sealed = SealSecret(Plain, Key);
    EXPECT_TRUE(IsSealedSecret(Sealed));
    // Only values longer than four bytes are searched for, since a short value such as "p" could
    // turn up in the encoded output by chance.
    if (Plain.size() > 4) {
      EXPECT_EQ(Sealed.find(Plain), std::string::npos);
    }
    // Because the text differs on every seal, two sealed values cannot be compared to learn
    // whether their plain values match.
    EXPECT_NE(Sealed, SealSecret(Plain, Key)) << "each seal takes a fresh nonce";
    EXPECT_EQ(OpenSecret(Sealed, Key), Plain);
    // KeyOf(8) differs from KeyOf(7) in every byte, and opening with it must throw ESecretError
    // rather than return other bytes.
    EXPECT_THROW(OpenSecret(Sealed, KeyOf(8)), ESecretError);
  }
  // An empty value is stored empty, not sealed, and OpenSecret hands it back unchanged as a plain
  // value.
  EXPECT_EQ(SealSecret("", Key), "");
}

TEST(SecretText, PlainValuesOfOlderFilesAreTakenAsTheyAre) {
  // These are near misses of the marker that the damaged cases below use: a shortened marker, and
  // the full marker after a leading blank. So only a value that starts with the exact marker is
  // opened, and anything else is returned as written.
  for (const char* Plain : {"", "secret", "{pelmora-sealed", " {pelmora-sealed-1}x"})
    EXPECT_EQ(OpenSecret(Plain, KeyOf(1)), Plain);
}

TEST(SecretText, DamagedValuesAreAClearError) {
  const TSecretKey Key = KeyOf(3);
  std::string Sealed = SealSecret("password", Key);
  std::string Flipped = Sealed;
  // Toggling between 'A' and 'B' makes sure the character really changes, whatever was there
  // before.
  Flipped[Flipped.size() - 3] = Flipped[Flipped.size() - 3] == 'A' ? 'B' : 'A';
  // The cases are a changed character, a value with its last 8 bytes cut off, the marker with
  // nothing after it, the marker followed by text that is not base64, and the marker followed by a
  // short payload.
  const std::string Cases[] = {Flipped, Sealed.substr(0, Sealed.size() - 8),
                               "{pelmora-sealed-1}", "{pelmora-sealed-1}not base64!",
                               "{pelmora-sealed-1}AAAA"};
  for (const auto& Stored : Cases) {
    SCOPED_TRACE(Stored);
    try {
      OpenSecret(Stored, Key);
      ADD_FAILURE() << "opened";
    } catch (const ESecretError& E) {
      // Any ESecretError is not enough: each damaged case must also tell the user to enter the
      // secret again.
      EXPECT_NE(std::string(E.what()).find("enter it again"), std::string::npos) << E.what();
    }
  }
}

TEST(SecretText, KeysFromTheEnvironmentAreSixtyFourHexDigits) {
  // Two hex digits make one byte, so 64 'a' digits give 32 bytes of 0xaa.
  EXPECT_EQ(ParseSecretKeyHex(std::string(64, 'a')), KeyOf(0xaa));
  // The rejected inputs are one digit short, one byte too many, non-hex digits of the right
  // length, and an empty string.
  const std::string Bad[] = {std::string(63, 'a'), std::string(66, 'a'), std::string(64, 'g'), ""};
  for (const std::string& Hex : Bad) EXPECT_THROW(ParseSecretKeyHex(Hex), ESecretError) << Hex;
}

TEST(SecretText, TheKeyFileIsMadeOnceWithModeSixHundred) {
  TTempDir Dir;
  const std::string Path = Dir.Path("config/pelmora/secret.key");
  const TSecretKey First = LoadOrCreateSecretKey(Path);
  struct stat St {};
  ASSERT_EQ(stat(Path.c_str(), &St), 0);
  // Only the permission bits are compared, and 0600 lets the owner alone read and write.
  EXPECT_EQ(St.st_mode & 0777, 0600u);
  // The file holds the 32 raw key bytes, not their 64 hex digits.
  EXPECT_EQ(St.st_size, 32);
  // A second call reads the existing file instead of replacing it with a new random key.
  EXPECT_EQ(LoadOrCreateSecretKey(Path), First);
  // A value sealed now opens after a restart (the key is read back, not made again).
  EXPECT_EQ(OpenSecret(SealSecret("pw", First), LoadOrCreateSecretKey(Path)), "pw");
}

TEST(SecretText, KeyFilesThatCannotServeAreRefused) {
  TTempDir Dir;
  const std::string Short = Dir.Path("short.key");
  { std::ofstream(Short) << "too short"; }
  // With mode 0600, the 9-byte length is the only reason left to refuse this file.
  chmod(Short.c_str(), 0600);
  EXPECT_THROW(LoadOrCreateSecretKey(Short), ESecretError);

  const std::string Open = Dir.Path("open.key");
  { std::ofstream(Open) << std::string(32, 'k'); }
  // This file has the right length but can be read by group and others. The loader must refuse it
  // and name the chmod command that repairs it.
  chmod(Open.c_str(), 0644);
  try {
    LoadOrCreateSecretKey(Open);
    ADD_FAILURE() << "a key others may read was taken";
  } catch (const ESecretError& E) {
    EXPECT_NE(std::string(E.what()).find("chmod 600"), std::string::npos) << E.what();
  }
}

}  // namespace
