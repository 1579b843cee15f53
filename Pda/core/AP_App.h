// AP_App: the handheld program's application object. It ties the database engine to the
// database lock between processes: the engine asks it to take the lock when the program opens
// its database while no other database is open, and to give it up when the last one closes, so
// the program holds the lock "Tovalo" exactly while its database is open. When another program
// holds the lock and the user gives up (No in the lock-conflict box), the open fails with
// ERR_DB_LOCK naming the holder, and no file is touched.
//
// While it runs, the program also holds the device lock (AP_DEVICE_LOCK), so that a tool that
// changes the device database without it (tovalo_device_db offline-work) never works at the same
// time; a program that finds the lock taken does not start.
//
// AP_DefineDeviceSchema builds the device schema the whole program uses; AP_AskRunningAppToQuit
// (NX_App.h) asks a running handheld program, found by its window class "Tovalo", to close its
// screens and quit, so that another program can take the database.
//
// Threads: the lock hooks run on whichever thread opens or closes the database; the rest on the
// user-interface thread.
#pragma once

#include "NX_Common_V1/NX_App.h"
#include "NX_Common_V1/NX_Schema.h"
#include "NX_Common_V1/NX_Status.h"

// The process name under which the handheld program holds the database lock, and the class of
// its main window.
constexpr const char* AP_PROCESS_NAME = "Tovalo";
constexpr const char* AP_WINDOW_CLASS = "Tovalo";
// The lock of the device that the program holds for as long as its main runs: a plat::NamedLock
// of this name in the device root, which tools that change the device database take as well.
constexpr const char* AP_DEVICE_LOCK = "TovaloDevice";
// The message that closes the whole stack of the handheld program's screens.
constexpr uint32_t AP_WM_CLOSE_STACK = 0x401;

class AP_App : public NX_App {
 public:
  // Owns the device's scanner (NX_ScanMarlix), closed until a window first arms a read.
  AP_App();

  // The application main (the message loop of Run): takes the device lock, builds the device
  // schema, removes an outdated device database, makes the Control record accessor (which
  // creates the database when it is missing), shows the main window, makes the user settings
  // accessor once settings exist, runs the message loop and cleans up. Answers the loop's exit
  // code, or 1 when the start stopped early (the reason was shown in a box and is kept as the
  // end reason).
  int32_t MessageLoop() override { return Main(); }
  int32_t Main();

  // Takes the database lock as "Tovalo" (DbLockAcquire); a lock not taken fails the status
  // with ERR_DB_LOCK naming the holder, unless the lock failed with a status of its own.
  bool LockDatabase(NX_Status& status, bool wait, bool readOwner) override;
  // Gives up one hold of the database lock (DbLockRelease).
  void UnlockDatabase(NX_Status& status) override;
};

// Why the run ended without the program's work: a start that stopped early, or the first sync
// that a device without user settings needs, declined. Empty while the run does its work; the
// program prints it on standard error when it ends with a status other than 0. User-interface
// thread.
void AP_SetEndReason(const NX_String& reason);
NX_String AP_EndReason();

// Builds the schemas once (BuildSchemas) and answers the device schema (PdaSchema), the one
// device schema of the process.
NX_Schema& AP_DefineDeviceSchema();
