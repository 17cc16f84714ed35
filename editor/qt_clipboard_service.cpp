// The engine's clipboard service on top of QClipboard.
#include "editor/qt_clipboard_service.h"

#include <QByteArray>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace {

// Decodes the format as UTF-8 with its explicit length, since a string_view carries no terminating
// null.
QString FormatName(std::string_view Format) {
  return QString::fromUtf8(Format.data(), static_cast<qsizetype>(Format.size()));
}

}  // namespace

void TQtClipboardService::SetText(const std::string& Text) {
  QGuiApplication::clipboard()->setText(QString::fromStdString(Text));
}

// Replaces the whole clipboard content with this single format, so any text set before is no
// longer offered.
void TQtClipboardService::SetData(std::string_view Format, const std::vector<uint8_t>& Data) {
  auto* Mime = new QMimeData;  // owned by the clipboard once set
  Mime->setData(FormatName(Format), QByteArray(reinterpret_cast<const char*>(Data.data()),
                                               static_cast<qsizetype>(Data.size())));
  QGuiApplication::clipboard()->setMimeData(Mime);
}

std::optional<std::string> TQtClipboardService::GetText() {
  const QMimeData* Mime = QGuiApplication::clipboard()->mimeData();
  if (!Mime || !Mime->hasText()) return std::nullopt;
  return Mime->text().toStdString();
}

std::optional<std::vector<uint8_t>> TQtClipboardService::GetData(std::string_view Format) {
  const QMimeData* Mime = QGuiApplication::clipboard()->mimeData();
  QString Name = FormatName(Format);
  // A missing clipboard object or format gives nullopt rather than an empty vector, so callers can
  // tell no data from zero bytes.
  if (!Mime || !Mime->hasFormat(Name)) return std::nullopt;
  QByteArray Bytes = Mime->data(Name);
  return std::vector<uint8_t>(Bytes.begin(), Bytes.end());
}

void InstallQtClipboard() {
  Clipboard().SetService(std::make_unique<TQtClipboardService>());
}
