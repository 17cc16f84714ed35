// The exception family of the whole system: every failure is an exception carrying a
// formatted, user-readable message.
#pragma once

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& Message) : std::runtime_error(Message) {}
};

// A stream that cannot be read: bad format, bad value, unexpected end.
class EReadError : public Exception {
 public:
  using Exception::Exception;
};

class EWriteError : public Exception {
 public:
  using Exception::Exception;
};

// A class name in a stream that no loaded library registered.
class EClassNotFound : public EReadError {
 public:
  using EReadError::EReadError;
};

class EFOpenError : public Exception {
 public:
  using Exception::Exception;
};

class EFCreateError : public Exception {
 public:
  using Exception::Exception;
};

// Assignment or conversion between types that do not fit.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

class EListError : public Exception {
 public:
  using Exception::Exception;
};

class EStringListError : public EListError {
 public:
  using EListError::EListError;
};
