// The main window of the program. For now it only shows itself; the job list, the DBLink
// list and the log view come with the engine.
#pragma once

#include <QMainWindow>

class TMainForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TMainForm(QWidget* Parent = nullptr);
};
