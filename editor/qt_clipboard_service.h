// The system clipboard for the engine: text and persistent objects through Qt's clipboard.
#pragma once

#include "persistence/clipboard.h"

class TQtClipboardService : public TClipboardService {
 public:
  void SetText(const std::string& Text) override;
  void SetData(std::string_view Format, const std::vector<uint8_t>& Data) override;
  std::optional<std::string> GetText() override;
  std::optional<std::vector<uint8_t>> GetData(std::string_view Format) override;
};

// Makes the engine's clipboard the system clipboard; call once a QGuiApplication exists.
void InstallQtClipboard();
