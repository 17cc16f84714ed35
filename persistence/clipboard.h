// The clipboard as the engine sees it. The engine never touches a system clipboard itself:
// a front end installs a TClipboardService; until then an in-process clipboard serves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TBaseObject;

// Format under which persistent objects travel on the clipboard.
inline constexpr std::string_view CF_Object = "Kelvarn Object";

class TClipboardService {
 public:
  virtual ~TClipboardService() = default;
  // Replaces the whole content of the clipboard.
  virtual void SetText(const std::string& Text) = 0;
  virtual void SetData(std::string_view Format, const std::vector<uint8_t>& Data) = 0;
  // Empty when the clipboard holds no text.
  virtual std::optional<std::string> GetText() = 0;
  // Empty when the clipboard holds nothing in Format.
  virtual std::optional<std::vector<uint8_t>> GetData(std::string_view Format) = 0;
};

// A clipboard that lives inside the process (headless runs and tests).
class TInProcessClipboard : public TClipboardService {
 public:
  void SetText(const std::string& Text) override;
  void SetData(std::string_view Format, const std::vector<uint8_t>& Data) override;
  std::optional<std::string> GetText() override;
  std::optional<std::vector<uint8_t>> GetData(std::string_view Format) override;

 private:
  std::optional<std::string> FText;
  std::string FFormat;
  std::vector<uint8_t> FData;
};

class TKLClipBoard {
 public:
  void SetAsText(const std::string& Text);
  std::string GetAsText();  // Empty when the clipboard holds no text.
  // Writes Obj as an object stream under CF_Object.
  void SetObject(const TBaseObject& Obj);
  // A new copy of the object on the clipboard; null when it holds none.
  std::unique_ptr<TBaseObject> GetObject();

  // Installs the service of a front end (null restores the in-process clipboard).
  void SetService(std::unique_ptr<TClipboardService> Service);
  TClipboardService& Service();

 private:
  std::unique_ptr<TClipboardService> FService;
};

// The process's clipboard object, created on first use. Used from the user-interface thread.
TKLClipBoard& Clipboard();
void CopyObjToClipBoard(const TBaseObject& Obj);
std::unique_ptr<TBaseObject> PastObjFromClipBoard();
