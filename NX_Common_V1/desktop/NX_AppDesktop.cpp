// The desktop build's side of the application services the handheld program provides.
#include "NX_Common_V1/NX_App.h"

void AP_AskRunningAppToQuit() {}
