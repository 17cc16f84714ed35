// Persistent objects on the Qt clipboard under their own format.
#include "editor/qt_clipboard_service.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include "persistence/base_object.h"
#include "tests/persistence/test_classes.h"

// Runs with a real Qt application built by QTEST_MAIN.
class TQtClipboardServiceTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before the tests, so every test goes through the Qt clipboard.
  void initTestCase() { InstallQtClipboard(); }

  // A copied object goes onto the system clipboard under its own format and is pasted back as a
  // new object of the same class with the same fields.
  void objectsTravelUnderTheirFormat() {
    TTestLog Log(2, 0, "copied");
    CopyObjToClipBoard(Log);
    const QMimeData* Mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(Mime);
    QVERIFY(Mime->hasFormat("Kelvarn Object"));
    std::unique_ptr<TBaseObject> Pasted = PastObjFromClipBoard();
    auto* Copy = dynamic_cast<TTestLog*>(Pasted.get());
    QVERIFY(Copy);
    QCOMPARE(QString::fromStdString(Copy->Event), QString("copied"));
  }

  // Plain text on the clipboard is no object, so pasting gives null, but the text itself can still
  // be read.
  void textIsNoObject() {
    QGuiApplication::clipboard()->setText("plain text");
    QVERIFY(PastObjFromClipBoard() == nullptr);
    QCOMPARE(QString::fromStdString(Clipboard().GetAsText()), QString("plain text"));
  }
};

QTEST_MAIN(TQtClipboardServiceTest)
#include "qt_clipboard_service_test.moc"
