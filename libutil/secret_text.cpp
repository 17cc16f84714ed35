/*
 * Seals short secrets into text and opens them again under one 32-byte key per installation.
 * InstallationSecretKey loads that key once per process, from PELMORA_SECRET_KEY in hex or else
 * from a key file that LoadOrCreateSecretKey reads or creates, and the one-argument SealSecret and
 * OpenSecret use it. A sealed value is the marker followed by the base64 of nonce, MAC and
 * ciphertext; text without the marker passes through OpenSecret unchanged. Every function here
 * that calls into libsodium runs InitSodium first.
 */
#include "libutil/secret_text.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <vector>

namespace {

constexpr std::string_view kMarker = "{pelmora-sealed-1}";

void InitSodium() {
  // sodium_init returns 0 or 1 on success and -1 on failure; the result is kept once, so after a
  // failure every later call throws.
  static const bool Ready = sodium_init() >= 0;
  if (!Ready) throw ESecretError("The cryptography library cannot be started");
}

std::string Env(const char* Name) {
  const char* Value = std::getenv(Name);
  return Value ? Value : "";
}

std::string Cause() {
  return std::strerror(errno);
}

// Closes a descriptor on every path.
struct TFd {
  int Fd;
  ~TFd() {
    if (Fd >= 0) close(Fd);
  }
};

TSecretKey ReadKeyFile(const std::string& Path, int Fd) {
  struct stat St {};
  if (fstat(Fd, &St) != 0)
    throw ESecretError("Cannot read the secret key file " + Path + ": " + Cause());
  // Any group or other permission bit, as in mode 0640 or 0604, rejects the file before a byte is
  // read.
  if ((St.st_mode & 077) != 0)
    throw ESecretError("The secret key file " + Path +
                       " may be read by others; make it readable by its owner only (chmod 600)");
  TSecretKey Key{};
  std::size_t Got = 0;
  while (Got < Key.size()) {
    const ssize_t N = read(Fd, Key.data() + Got, Key.size() - Got);
    if (N < 0 && errno == EINTR) continue;
    if (N <= 0) break;
    Got += static_cast<std::size_t>(N);
  }
  char Extra = 0;
  // The extra one-byte read must find end of file, so files of 31 and of 33 bytes are both
  // rejected.
  if (Got != Key.size() || read(Fd, &Extra, 1) != 0)
    throw ESecretError("The secret key file " + Path + " is not a key (it must hold " +
                       std::to_string(Key.size()) + " bytes)");
  return Key;
}

}  // namespace

std::string SecretKeyFileName() {
  // Precedence is PELMORA_SECRET_KEY_FILE as given, then XDG_CONFIG_HOME, then HOME; with only
  // HOME=/home/u set the result is /home/u/.config/pelmora/secret.key.
  if (std::string File = Env("PELMORA_SECRET_KEY_FILE"); !File.empty()) return File;
  std::string Config = Env("XDG_CONFIG_HOME");
  if (Config.empty()) {
    const std::string Home = Env("HOME");
    if (Home.empty())
      throw ESecretError(
          "No place for the secret key file: neither XDG_CONFIG_HOME nor HOME is set");
    Config = Home + "/.config";
  }
  return Config + "/pelmora/secret.key";
}

TSecretKey LoadOrCreateSecretKey(const std::string& Path) {
  InitSodium();
  // The second pass reads back the file the first pass linked into place, whichever process made
  // it, so the returned key always comes from the file.
  for (int Attempt = 0; Attempt < 2; ++Attempt) {
    TFd Existing{open(Path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (Existing.Fd >= 0) return ReadKeyFile(Path, Existing.Fd);
    if (errno != ENOENT)
      throw ESecretError("Cannot read the secret key file " + Path + ": " + Cause());
    std::error_code Error;
    std::filesystem::create_directories(std::filesystem::path(Path).parent_path(), Error);
    // Written under a temporary name and linked into place, so that another process never
    // reads half a key and two first uses agree on one key.
    const std::string Temp = Path + ".tmp." + std::to_string(getpid());
    TSecretKey Key{};
    randombytes_buf(Key.data(), Key.size());
    {
      TFd Out{open(Temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
      if (Out.Fd < 0)
        throw ESecretError("Cannot make the secret key file " + Path + ": " + Cause());
      // A short write counts as failure, and fsync makes the bytes durable before the link
      // publishes them.
      const bool Written =
          write(Out.Fd, Key.data(), Key.size()) == static_cast<ssize_t>(Key.size()) &&
          fsync(Out.Fd) == 0;
      if (!Written) {
        const std::string Why = Cause();
        unlink(Temp.c_str());
        throw ESecretError("Cannot make the secret key file " + Path + ": " + Why);
      }
    }
    // link, unlike rename, never replaces an existing file, so when two processes race only the
    // first key lands and the other gets EEXIST; errno is saved before unlink can change it.
    const int Linked = link(Temp.c_str(), Path.c_str());
    const int LinkErrno = errno;
    unlink(Temp.c_str());
    sodium_memzero(Key.data(), Key.size());
    if (Linked != 0 && LinkErrno != EEXIST) {
      errno = LinkErrno;
      throw ESecretError("Cannot make the secret key file " + Path + ": " + Cause());
    }
    // Made here or by another process just now: read back whichever won.
  }
  throw ESecretError("Cannot make the secret key file " + Path);
}

TSecretKey ParseSecretKeyHex(std::string_view Hex) {
  InitSodium();
  TSecretKey Key{};
  std::size_t Len = 0;
  // Exactly 64 characters, all hexadecimal with no separators ignored, decoding to exactly 32
  // bytes.
  if (Hex.size() != Key.size() * 2 ||
      sodium_hex2bin(Key.data(), Key.size(), Hex.data(), Hex.size(), nullptr, &Len, nullptr) != 0 ||
      Len != Key.size())
    throw ESecretError("PELMORA_SECRET_KEY must be " + std::to_string(Key.size() * 2) +
                       " hexadecimal digits");
  return Key;
}

const TSecretKey& InstallationSecretKey() {
  static std::mutex Lock;
  // Loaded is set only after a key was obtained, so a call that threw lets the next call try
  // again; the mutex keeps concurrent first calls from loading twice.
  static bool Loaded = false;
  static TSecretKey Key{};
  const std::lock_guard<std::mutex> Guard(Lock);
  if (Loaded) return Key;
  InitSodium();
  if (const std::string Hex = Env("PELMORA_SECRET_KEY"); !Hex.empty()) {
    Key = ParseSecretKeyHex(Hex);
  } else {
    Key = LoadOrCreateSecretKey(SecretKeyFileName());
  }
  Loaded = true;
  return Key;
}

bool IsSealedSecret(std::string_view Stored) {
  return Stored.starts_with(kMarker);
}

std::string SealSecret(std::string_view Plain, const TSecretKey& Key) {
  if (Plain.empty()) return {};
  InitSodium();
  // Layout is a 24-byte nonce, then the 16-byte MAC and the ciphertext; an 8-byte password gives
  // 48 bytes, 64 base64 characters.
  std::vector<unsigned char> Box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                 Plain.size());
  unsigned char* Nonce = Box.data();
  randombytes_buf(Nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(Box.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(Plain.data()), Plain.size(), Nonce,
                        Key.data());
  std::string Text(sodium_base64_ENCODED_LEN(Box.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(Text.data(), Text.size(), Box.data(), Box.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  // The encoded length counts the terminating NUL (65 for 48 bytes), so the text is cut there.
  Text.resize(std::strlen(Text.c_str()));
  return std::string(kMarker) + Text;
}

std::string OpenSecret(std::string_view Stored, const TSecretKey& Key) {
  if (!IsSealedSecret(Stored)) return std::string(Stored);
  InitSodium();
  const std::string_view Text = Stored.substr(kMarker.size());
  if (Text.empty())
    throw ESecretError("A stored password is damaged and cannot be read; enter it again");
  std::vector<unsigned char> Box(Text.size());
  std::size_t Len = 0;
  if (sodium_base642bin(Box.data(), Box.size(), Text.data(), Text.size(), nullptr, &Len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      Len < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
    throw ESecretError("A stored password is damaged and cannot be read; enter it again");
  // Len is at least 40 here, so the size cannot underflow; a wrong key or altered bytes fail the
  // MAC check below.
  std::string Plain(Len - crypto_secretbox_NONCEBYTES - crypto_secretbox_MACBYTES, '\0');
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(Plain.data()),
                                 Box.data() + crypto_secretbox_NONCEBYTES,
                                 Len - crypto_secretbox_NONCEBYTES, Box.data(), Key.data()) != 0)
    throw ESecretError(
        "A stored password cannot be opened: it was saved under another installation's key or "
        "is damaged; enter it again");
  return Plain;
}

std::string SealSecret(std::string_view Plain) {
  return SealSecret(Plain, InstallationSecretKey());
}

std::string OpenSecret(std::string_view Stored) {
  // Plain values return before the key is asked for, so reading an older unsealed file never
  // creates a key file.
  if (!IsSealedSecret(Stored)) return std::string(Stored);
  return OpenSecret(Stored, InstallationSecretKey());
}
