// NX_App: the process's application object. One exists per program; it is current from its
// construction until its destruction, and the database engine and the window objects reach it
// through NX_App::Current.
//
// Run is the program's life: OnStart, LoadSettings and Initialize (each may fail the run's
// status, which ends the run with 0 before the message loop), then the message loop, then
// OnExit and Shutdown. The message loop translates the keys of the loaded accelerator table.
//
// The application owns the scanner object that window objects ask for bar-code reads (a
// scanner that does nothing unless a program gives its own).
//
// Database lock hooks: the engine asks the application to take the database lock when the
// first database of the process opens and to release it when the last one closes. The engine
// calls them while it holds the open-database list's lock, so a hook must not open or close
// databases itself. The hooks do nothing in the base (the lock counts as taken); a program that
// guards its database files between processes overrides them. A lock that was not taken fails
// the open with the status the hook gave, and the release is then not asked for.
//
// Thread safety: the current pointer is read and written atomically; the hooks may be called
// from any thread that opens or closes a database. Everything else runs on the thread that
// runs the program (the user-interface thread).
#pragma once

#include <cstdint>

#include "NX_Common_V1/NX_Scanner.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "platform/win/plat_win_types.h"

class NX_App {
 public:
  NX_App();
  NX_App(const NX_App&) = delete;
  NX_App& operator=(const NX_App&) = delete;
  virtual ~NX_App();

  // The current application object, null while none exists.
  static NX_App* Current();

  // The program's entry: stores the instance, command line and show command, drops the
  // accelerator table and answers Run's exit code.
  int32_t Execute(plat::HINSTANCE instance, plat::HINSTANCE previousInstance,
                  const char* commandLine, int32_t showCommand);

  virtual int32_t Run();
  virtual void OnStart(NX_Status& status) {}
  virtual void LoadSettings(NX_Status& status) {}
  virtual void OnExit() {}
  virtual void Initialize(NX_Status& status) {}
  virtual void Shutdown() {}
  // Dispatches the thread's messages until WM_QUIT; answers the quit message's exit code.
  virtual int32_t MessageLoop();
  // Answers whether the lock is taken; when not, the status says why.
  virtual bool LockDatabase(NX_Status& status, bool wait, bool readOwner) { return true; }
  virtual void UnlockDatabase(NX_Status& status) {}
  // Loads the accelerator table of the resource id from the instance (0 when there is none).
  virtual void LoadAccelerators(uint32_t resourceId);
  // An accelerator key becomes its command (and is not dispatched as a key); any other message
  // is translated and dispatched.
  virtual plat::LRESULT DispatchOneMessage(plat::MSG& message);

  const NX_String& GetCommandLine() const { return m_commandLine; }
  int32_t GetShowCommand() const { return m_showCommand; }
  plat::HINSTANCE GetInstance() const { return m_instance; }
  plat::HACCEL GetAccelerators() const { return m_accelerators; }
  NX_Scanner* GetScanner() const { return m_scanner; }

 protected:
  // An application with a scanner of its own; it takes the scanner over.
  explicit NX_App(NX_Scanner* scanner);

 private:
  void DropAccelerators();

  NX_String m_commandLine;
  int32_t m_showCommand = 0;
  plat::HINSTANCE m_instance = 0;
  plat::HACCEL m_accelerators = 0;
  NX_Scanner* m_scanner;
};

// Asks a running handheld program to quit; the database lock calls it when that program holds
// the lock. The desktop programs have no such program to ask: there it does nothing.
void AP_AskRunningAppToQuit();
