// The driver's link to the message-box service, kept apart so that only programs that use it
// need the service.
#include <memory>

#include "platform/win/plat_driver.h"

namespace plat {

void Driver::InstallMessageBoxHandler() {
  if (m_restoreBoxHandler) return;
  auto previous = std::make_shared<MessageBoxHandler>(
      SetMessageBoxHandler([this](const MessageBoxCall& call) { return AnswerMessageBox(call); }));
  m_restoreBoxHandler = [previous] { SetMessageBoxHandler(std::move(*previous)); };
}

}  // namespace plat
