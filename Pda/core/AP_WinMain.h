// The process entry of the handheld program.
//
// AP_StartUp makes the process-wide objects in a fixed order: the application object, then the
// message-text rows, then the library's own statics; AP_ShutDown destroys the application
// object. The program and the tests go through the same two functions.
//
// WinMain runs one process: single instance per device (a second start brings the first
// forward and ends, writing nothing), the log, the upgrade hand-off at start and at the end,
// and the application between them. It answers the application's exit code (AP_App::Main: 1
// when the run ended without its work, AP_EndReason saying why), and 0 when the program ends
// for a hand-off or finds itself running already.
//
// Threads: the user-interface thread.
#pragma once

#include <cstdint>

#include "Pda/core/AP_App.h"
#include "platform/win/plat_win_types.h"

// Makes the application object (the current one, NX_App::Current) and the statics it needs.
AP_App* AP_StartUp();
void AP_ShutDown();

// The window class of the program's frames: its module name ("Tovalo"; "TovaloUpgrade" for
// the upgrader), with icon 101.
NX_String AP_WindowClassName();

int32_t WinMain(plat::HINSTANCE instance, plat::HINSTANCE previousInstance,
                const char16_t* commandLine, int32_t showCommand);
