// The device's connection settings in "\TovaloIni.ini" (NX_IniFile), section SyncSettings, and
// the device name every sync request carries.
//
// Any thread.
#pragma once

#include "NX_Common_V1/NX_String.h"

inline constexpr const char* AP_SYNC_SETTINGS = "SyncSettings";
inline constexpr const char* AP_KEY_HOST_LOCAL_ADDRESS = "HostLocalAddress";
inline constexpr const char* AP_KEY_HOST_REMOTE_ADDRESS = "HostRemoteAddress";
inline constexpr const char* AP_KEY_HOST_PORT = "HostPort";
inline constexpr const char* AP_KEY_PDA_NAME = "PdaName";
inline constexpr const char* AP_KEY_USE_REMOTE_ADDRESS = "UseRemoteAddress";

// PdaName of SyncSettings (empty when missing). A failure is logged
// ("*** GetPdaId() failed: ...") and leaves what was read (the default); answers whether the
// file was read.
bool GetPdaId(NX_String& pdaId);
