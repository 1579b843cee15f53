// The settings of the desktop programs: string values under the product key (PTH_kProductKey),
// shared by the administration program, the sync server, the synchronisation steps and the
// conduit, which also coordinate through some of them (DbLock, DbLockProcess). Numbers are
// decimal text. A missing value reads as its default; writes create missing keys.
//
// Each value is named here once, with its default; AP_ReadSetting and AP_WriteSetting are the
// accessors. No value is ever handed to a shell.
//
// Thread safety: the registry store may be used by any thread and process (NX_Registry).
#pragma once

#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"

// A value under the product key and the text it reads as when missing.
struct AP_Setting {
  const char* name;
  const char* defaultText;
};

namespace AP_Settings {

// Full path of the administration database, written at every start of the program.
inline constexpr AP_Setting kAdminDb{"AdminDb", ""};
// Full path of the administration program, written at every start; the conduit starts it.
inline constexpr AP_Setting kAdminExe{"AdminExe", ""};
// "Maximized": start with the window shown; any other text: start in the tray.
inline constexpr AP_Setting kAdminWindowState{"AdminWindowState", "Maximized"};
// The former name of AdminWindowState, moved at start.
inline constexpr AP_Setting kPreviousWindowState{"Previous Window State", ""};
// The addresses by which devices reach the sync server, on the local network and from outside.
inline constexpr AP_Setting kServerHostLocalAddr{"Server_HostLocalAddr", ""};
inline constexpr AP_Setting kServerHostRemoteAddr{"Server_HostRemoteAddr", ""};
// The sync server's TCP port (start-up writes "8327" when it is missing).
inline constexpr AP_Setting kServerHostPort{"Server_HostPort", ""};
inline constexpr const char* kDefaultServerPort = "8327";
// "1" or empty: start the sync server with the program (start-up writes "1" when missing).
inline constexpr AP_Setting kServerAutoStart{"Server_AutoStart", ""};
// The peers the sync server admits (AP_PeerAllowList.h).
inline constexpr AP_Setting kServerAllowedPeers{"Server_AllowedPeers", ""};
// The ping dialog's last server and port.
inline constexpr AP_Setting kLastPingServer{"LastPingServer", ""};
inline constexpr AP_Setting kLastPingPort{"LastPingPort", ""};
// What work of the administration program holds the databases ("TovaloAdmin" during a batch
// or a bar-code import, "TovaloDbValidator" during the database check); "None" when idle.
inline constexpr AP_Setting kDbLock{"DbLock", "None"};
inline constexpr const char* kDbLockNone = "None";
// The holder of the inter-process database lock (datamodel/DbLock.h).
inline constexpr AP_Setting kDbLockProcess{"DbLockProcess", "None"};
// The user RecId of the last round trip.
inline constexpr AP_Setting kAdminFlag{"AdminFlag", ""};
// "0" switches the QuickBooks data extensions off.
inline constexpr AP_Setting kDataExtEnabled{"DataExtEnabled", ""};
// Appended to a table name: whether added transactions of the table are marked pending (empty
// or "1": marked).
inline constexpr const char* kIsPendingSuffix = "_IsPending";
// "Leave": never offer to remove users whose device is gone.
inline constexpr AP_Setting kInactiveUsers{"InactiveUsers", ""};
// The last file of the inventory adjustment export; missing, the program folder's
// "InventoryAdjustment.txt" (AP_InventoryAdjustmentPath).
inline constexpr AP_Setting kInventoryAdjustmentPath{"InventoryAdjustmentPath", ""};
// The web address the Help page shows, which the setup program writes.
inline constexpr AP_Setting kVendorUrl{"VendorUrl", "http://www.marlix.com.au"};
// Where the reader of the guides is to be had (the Help page names it when none is installed).
inline constexpr const char* kReaderMakerUrl = "http://get.adobe.com/reader/";
// The registry key of the installed accounting program, whose value "Path" names its folder.
inline constexpr AP_Setting kQBRegKey{"QBRegKey", ""};
// The database engine's: "0" stops flushing changes to the disk; the memory budget of a
// database in KiB.
inline constexpr AP_Setting kDbFlushToDisk{"DbFlushToDisk", "1"};
inline constexpr AP_Setting kDbMemoryBudgetKB{"DbMemoryBudgetKB", ""};

}  // namespace AP_Settings

// The value's text, or its default when it is missing; a failed read fails the status and
// answers the default.
NX_String AP_ReadSetting(NX_Status& status, const AP_Setting& setting);
// Writes the value; answers whether it was written (a failure is in the status).
bool AP_WriteSetting(NX_Status& status, const AP_Setting& setting, const char* text);
// Removes the value; a missing one is no failure.
bool AP_DeleteSetting(NX_Status& status, const AP_Setting& setting);
// The inventory adjustment export's file: the stored path, else the program folder's
// "InventoryAdjustment.txt".
NX_String AP_InventoryAdjustmentPath(NX_Status& status);
