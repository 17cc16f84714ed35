// The expression library's texts, compiled in from languages/*.lang.
#include "expression/messages.h"

std::string_view XFLibLanguageEn();
std::string_view XFLibLanguageZhCN();
std::string_view XFLibLanguageZhTW();

TTextCatalog& TXFLibTexts::Catalog() {
  // Built once on first use from the three compiled-in texts, whose order fixes the indices Select
  // takes below: 0 English, 1 Simplified, 2 Traditional Chinese.
  static TTextCatalog Instance{XFLibLanguageEn(), XFLibLanguageZhCN(), XFLibLanguageZhTW()};
  return Instance;
}

void XFSetXFLibEnglish() {
  TXFLibTexts::Catalog().Select(0);
}
void XFSetXFLibChineseSimp() {
  TXFLibTexts::Catalog().Select(1);
}
void XFSetXFLibChineseTrad() {
  TXFLibTexts::Catalog().Select(2);
}
