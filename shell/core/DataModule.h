// The shell's one data module: the connections to the application server (the enterprise's and
// the system's), the tables and the stored-procedure caller on them, the image lists and the skin
// bitmaps of the main window, and the handlers that turn server notices and errors into messages,
// offer recovery of damaged tables and restart the login when the connection is lost.
#pragma once
#include <QImage>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "shell/core/Neighbours.h"
#include "shell/database/ZrvConn.h"
#include "shell/database/ZrvEnv.h"
#include "shell/database/ZrvServerDLL.h"
#include "shell/database/zorvtable.h"

namespace zorv {

class TDM {
public:
  TDM();
  ~TDM();
  TDM(const TDM&) = delete;
  TDM& operator=(const TDM&) = delete;

  std::array<QImage, 84> imgList;  // 16 x 16: tool bar (small), status bar, menus
  std::array<QImage, 21> toolImg;  // 32 x 32: the large tool-bar images
  TZrvConnection ZrvCnn;           // the enterprise (work) database
  TZrvConnection ZrvCnnPro;        // the system (register) database
  TZorvTable BT, TmpTB;            // on ZrvCnnPro
  TZrvEnv ZrvEnvCnnPro;
  std::unique_ptr<TZorvTable> TmpTable;
  std::unique_ptr<TZorvServerDLL> ServerProc;

  uint32_t LastErrorCode = 0;
  std::string LastErrorSource, LastErrorText;

  std::optional<QImage> ToolBarBack, MainFormBack, TaskBarBack, StatusBarBack, MainTreeHeaderBack;

  // Created on first use; null after a failure (logged).
  TZorvTable* CreateDSStruct();
  TZorvTable* GettbLeftMenu2();

  // The connection handlers.
  void ZrvCnnError(TDataBaseType dbType, uint32_t code, const std::string& source, const std::string& message);
  void ZrvCnnProError(TDataBaseType dbType, uint32_t code, const std::string& source, const std::string& message);
  void ZrvCnnServerMessage(const std::string& text);
  void ZrvCnnProServerMessage(const std::string& text);
  // Asks, then recovers the system database or the enterprise under an exclusive server lock.
  void OfferRecovery(bool isSystem);
  // The recovery itself (exclusive mode, databases released, the server lock, the recovery
  // window, all undone afterwards); its messages are shown. Raises what the neighbours raise.
  RecoveryOutcome RecoverDatabase(bool isSystem);

  // The desktop program loads the five backgrounds itself (null: the default file names).
  static inline void (*LoadColorSchemeVariant)(TDM& dm) = nullptr;

  // A picture of the images folder; nothing when the file is missing; fuchsia is transparent.
  static std::optional<QImage> LoadPicture(const std::string& fileName, bool fuchsiaMask);

private:
  void LoadImages();
  std::unique_ptr<TZorvTable> DSStruct, tbLeftMenu2;
};

// The data module while the shell runs (InitConsole to UnInitConsole); null otherwise.
extern TDM* DM;

// After a lost connection (UI thread): the script windows closed, the message, the login again;
// once any message box already up is closed, and once for a loss that several requests meet.
// Errors are logged after `context`.
void AfterLostConnection(const std::string& text, int icon, int loginMode, const std::string& context);
// True from a lost connection until its message and the login after it are done (any thread).
bool LostConnectionRunning();

}  // namespace zorv
