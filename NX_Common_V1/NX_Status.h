// NX_Status: the result of every operation that can fail. A status is good while it holds no
// detail; a failure stores a description, an optional message id (such as "ERR_DB_LOCK") and a
// code, and the status has failed whenever it holds a detail, whatever the code.
//
// Operations take a status first, record a failure in it and return a flag or a value; callers
// test the status after each call. Code with no caller's status at hand records into the
// calling thread's own status (ThreadStatus), which the next caller merges into its own
// (MergeThreadStatus).
//
// A status belongs to one thread.
#pragma once

#include <cstdint>
#include <memory>

#include "NX_Common_V1/NX_Defs.h"
#include "NX_Common_V1/NX_String.h"

struct NX_StatusDetail {
  NX_String description;
  NX_String messageId;
  int32_t code = 0;
};

class NX_Status {
 public:
  NX_Status() = default;
  NX_Status(const NX_Status& other) { Assign(other); }
  NX_Status& operator=(const NX_Status& other) {
    Assign(other);
    return *this;
  }
  virtual ~NX_Status() = default;

  bool Failed() const { return m_detail != nullptr; }
  bool IsGood() const { return m_detail == nullptr; }

  // Clears the status, so it is good again.
  virtual void Reset() { m_detail.reset(); }
  // Progress report of a long operation; answers whether to go on. Statuses that show
  // progress override it.
  virtual bool Progress(const char* text, int32_t step, int32_t total) { return true; }

  // Fails the status with a description (an existing detail keeps its code and message id).
  void SetDescription(const NX_String& text);
  // The same with a printf-style description.
  void SetDescriptionF(const char* format, ...) NX_PRINTF(2, 3);
  // Stores a code; a good status becomes failed with only that code.
  void SetCode(int32_t code);
  // Fails the status with a description and a message id.
  void SetMessage(const NX_String& text, const NX_String& messageId);
  // Fails the status with the system's text for an error number and the number as code; only
  // the code when there is no text.
  void SetSystemError(int32_t code);

  // Empty texts and 0 while the status is good.
  const NX_String& Description() const;
  const NX_String& MessageId() const;
  int32_t Code() const { return m_detail ? m_detail->code : 0; }

  // Copies another status: its failure, or goodness. Assigning a status to itself does
  // nothing.
  void Assign(const NX_Status& other);

  // The calling thread's own status.
  static NX_Status& ThreadStatus();
  // Takes over a failure of the thread's status (when that is another object) and resets it;
  // answers whether this status has failed afterwards.
  bool MergeThreadStatus();

 private:
  NX_StatusDetail& Detail();

  std::unique_ptr<NX_StatusDetail> m_detail;
};
