// The program's main window starts on the offscreen platform.
#include "app/main_window.h"

#include <QTest>

class TMainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void showsAndCloses() {
    TMainForm Form;
    Form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form));
    QCOMPARE(Form.objectName(), QString("MainForm"));
    QCOMPARE(Form.windowTitle(), QString("Pelmora"));
    QVERIFY(Form.close());
  }
};

QTEST_MAIN(TMainWindowTest)
#include "main_window_test.moc"
