// The "C" locale for C library code that reads or writes numbers: the process's own locale
// follows the user's environment in the desktop program (a decimal comma under de_DE).
#pragma once

#include <locale.h>

#include "platform/exceptions.h"

// The "C" locale as an object, made once; (locale_t)0 when the system cannot make it.
inline locale_t CLocale() {
  static const locale_t Locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return Locale;
}

// Makes the "C" locale the calling thread's locale while it lives (number conversions of the
// C library and of the libraries it calls, such as database drivers); other threads are not
// affected.
class TCLocaleScope {
 public:
  TCLocaleScope() {
    locale_t Locale = CLocale();
    if (Locale == static_cast<locale_t>(0)) throw EConvertError("The C locale is not available");
    FPrevious = uselocale(Locale);
  }
  ~TCLocaleScope() { uselocale(FPrevious); }
  TCLocaleScope(const TCLocaleScope&) = delete;
  TCLocaleScope& operator=(const TCLocaleScope&) = delete;

 private:
  locale_t FPrevious;
};
