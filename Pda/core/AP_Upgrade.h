// The hand-off between the handheld program and a delivered upgrade of it.
//
// One program file serves two roles, told apart by the name it was started under. As "Tovalo"
// it is the application: when "TovaloUpgrade.exe" waits in the program folder it announces the
// upgrade, starts that file and ends. As "TovaloUpgrade" it is the upgrader: it copies itself
// beside the program, removes the old "Tovalo.exe" (asking the user to close it while that
// fails), puts the copy in its place and restarts it with the token
// "RestartFromTovaloUpgrade". The restarted application removes the upgrader file and runs on.
// Any other name runs normally and never hands off.
//
// The upgrader copies first and replaces last, so a failed copy leaves the old program in
// place, and a refused removal takes the copy away again.
//
// The command line is outside text: it is logged as data and only compared, never run.
//
// Threads: the user-interface thread; with show false, one thread at a time (the sync client's
// thread asks whether an upgrader waits).
#pragma once

#include "NX_Common_V1/NX_App.h"
#include "NX_Common_V1/NX_Status.h"

// The whole command line the upgrader restarts the program with.
constexpr const char* AP_RESTART_TOKEN = "RestartFromTovaloUpgrade";

// True: this process goes on running. False: it must end now, because an upgrade was handed
// off, finished or refused. With show false nothing is shown, logged or started; the answer
// only says whether an upgrader file waits.
bool AP_HandleUpgrade(NX_App* app, NX_Status& status, const char* commandLine, bool show);
