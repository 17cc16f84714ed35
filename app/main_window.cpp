// The main window of the program.
#include "app/main_window.h"

#include <QLabel>

TMainForm::TMainForm(QWidget* Parent) : QMainWindow(Parent) {
  setObjectName("MainForm");
  setWindowTitle("Pelmora");
  // The label is given the window as parent, and setCentralWidget lets it fill the whole client
  // area of the 900 by 600 window.
  auto* Placeholder = new QLabel(tr("No job group is open."), this);
  Placeholder->setAlignment(Qt::AlignCenter);
  setCentralWidget(Placeholder);
  resize(900, 600);
}
