// Secrets (connection passwords, connection strings) as they are kept in job files: sealed in
// a secret box (XSalsa20-Poly1305) under a key of this installation, so that a job file shows
// none of them. The key comes from the environment (PELMORA_SECRET_KEY: 64 hex digits, for
// servers) or from a key file made on first use with mode 0600 (PELMORA_SECRET_KEY_FILE, else
// $XDG_CONFIG_HOME/pelmora/secret.key, else ~/.config/pelmora/secret.key).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/exceptions.h"

// A sealed value that cannot be opened (another installation's key, a damaged file), or a
// key that cannot be had.
class ESecretError : public Exception {
 public:
  using Exception::Exception;
};

using TSecretKey = std::array<uint8_t, 32>;

// The key of this installation as described above, read or made once per process. Raises
// ESecretError for a malformed PELMORA_SECRET_KEY, a key file of the wrong size or one that
// others may read, or a key file that cannot be made.
const TSecretKey& InstallationSecretKey();
// The key file's path as described above (the environment consulted now).
std::string SecretKeyFileName();
// A key written as 64 hexadecimal digits; ESecretError otherwise.
TSecretKey ParseSecretKeyHex(std::string_view Hex);
// Reads the key file at Path, making it with a fresh random key when it does not exist.
TSecretKey LoadOrCreateSecretKey(const std::string& Path);

// Whether Stored is a sealed value (it starts with the marker "{pelmora-sealed-1}").
bool IsSealedSecret(std::string_view Stored);
// Plain as stored: empty stays empty, everything else is sealed with a fresh nonce.
std::string SealSecret(std::string_view Plain, const TSecretKey& Key);
std::string SealSecret(std::string_view Plain);
// The plain value of Stored: a sealed value opened (ESecretError when it cannot be), anything
// else taken as the plain value an older file holds.
std::string OpenSecret(std::string_view Stored, const TSecretKey& Key);
std::string OpenSecret(std::string_view Stored);
