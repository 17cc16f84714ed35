// The program's main window starts on the offscreen platform; numbers and dates convert the
// same whatever locale the environment gives the program.
#include "app/main_window.h"

#include <QTest>

#include <clocale>

#include "datalayer/field_value.h"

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

  // QApplication sets the C locale from the environment; app_tests_de_DE runs this with
  // LANG=de_DE.UTF-8, where the C functions read and write a decimal comma.
  void convertsNumbersWhateverTheLocale() {
    if (qEnvironmentVariable("LANG").startsWith("de_DE"))
      QCOMPARE(QString(std::localeconv()->decimal_point), QString(","));
    QVERIFY(TFieldValue::FromDecimal(TDecimal::Parse("123.45")).AsReal() == 123.45);
    QVERIFY(TFieldValue::FromText("123.45").AsReal() == 123.45);
    QVERIFY(TFieldValue::FromText("1.5").ConvertTo(vkReal) == TFieldValue::FromReal(1.5));
    QCOMPARE(QString::fromStdString(TFieldValue::FromReal(123456789.12345679).AsText()),
             QString("123456789.12345679"));
    QCOMPARE(QString::fromStdString(TFieldValue::FromReal(123.45).AsDecimal().ToString()),
             QString("123.45"));
  }
};

QTEST_MAIN(TMainWindowTest)
#include "main_window_test.moc"
