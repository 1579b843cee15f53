// NX_App: the process's application object. One exists per program; it is current from its
// construction until its destruction, and the database engine and the window objects reach it
// through NX_App::Current.
//
// For now it carries the database lock hooks: the engine asks the application to take the
// database lock when the first database of the process opens and to release it when the last
// one closes. The engine calls them while it holds the open-database list's lock, so a hook
// must not open or close databases itself. The hooks do nothing in the base; a program that
// guards its database files between processes overrides them.
//
// Thread safety: the current pointer is read and written atomically; the hooks may be called
// from any thread that opens or closes a database.
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Status.h"

class NX_App {
 public:
  NX_App();
  NX_App(const NX_App&) = delete;
  NX_App& operator=(const NX_App&) = delete;
  virtual ~NX_App();

  // The current application object, null while none exists.
  static NX_App* Current();

  virtual void LockDatabase(NX_Status& status, bool wait, int32_t reserved) {}
  virtual void UnlockDatabase(NX_Status& status) {}
};
