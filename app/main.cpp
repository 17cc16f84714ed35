// The desktop program: creates the application and the main window.
#include <QApplication>

#include "app/main_window.h"
#include "editor/qt_clipboard_service.h"
#include "pelmora_version.h"

int main(int argc, char* argv[]) {
  QApplication App(argc, argv);
  QApplication::setApplicationName("Pelmora");
  QApplication::setApplicationVersion(PELMORA_VERSION);
  InstallQtClipboard();
  TMainForm MainForm;
  MainForm.show();
  return QApplication::exec();
}
