/*
 * Keeps a failure in a detail block that the first setter call allocates, so a good status is only
 * a null pointer. The setters all reach the block through Detail(), while the readers fall back to
 * one shared empty string. A failure left in the thread's own status moves to a caller's status
 * through MergeThreadStatus.
 */
#include "NX_Common_V1/NX_Status.h"

#include "platform/os/plat_error.h"

namespace {
const NX_String& EmptyText() {
  static const NX_String empty;
  return empty;
}
}  // namespace

NX_StatusDetail& NX_Status::Detail() {
  if (!m_detail) m_detail = std::make_unique<NX_StatusDetail>();
  return *m_detail;
}

void NX_Status::SetDescription(const NX_String& text) { Detail().description = text; }

void NX_Status::SetDescriptionF(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Formatted in full before the detail changes, so the arguments may point into the current
  // description.
  NX_String text = FormatStringV(format, args);
  va_end(args);
  SetDescription(text);
}

void NX_Status::SetCode(int32_t code) { Detail().code = code; }

void NX_Status::SetMessage(const NX_String& text, const NX_String& messageId) {
  NX_StatusDetail& detail = Detail();
  detail.description = text;
  detail.messageId = messageId;
}

void NX_Status::SetSystemError(int32_t code) {
  std::string text = plat::SystemErrorText(code);
  if (!text.empty()) SetDescription(NX_String(text.c_str()));
  SetCode(code);
}

const NX_String& NX_Status::Description() const {
  return m_detail ? m_detail->description : EmptyText();
}

const NX_String& NX_Status::MessageId() const {
  return m_detail ? m_detail->messageId : EmptyText();
}

void NX_Status::Assign(const NX_Status& other) {
  if (&other == this) return;
  if (!other.m_detail) {
    m_detail.reset();
    return;
  }
  SetCode(other.m_detail->code);
  SetMessage(other.m_detail->description, other.m_detail->messageId);
}

NX_Status& NX_Status::ThreadStatus() {
  thread_local NX_Status status;
  return status;
}

bool NX_Status::MergeThreadStatus() {
  NX_Status& threadStatus = ThreadStatus();
  // Merging the thread's status into itself must not reach the Reset, which would wipe the failure
  // to be reported.
  if (&threadStatus != this && threadStatus.Failed()) {
    Assign(threadStatus);
    threadStatus.Reset();
  }
  return Failed();
}
