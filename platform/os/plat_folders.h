// The folders the programs keep their files in, after the platform's conventions. The desktop
// programs write everything into one work folder, which stands for the program folder wherever
// the system writes there: TOVALO_HOME, else "tovalo" in the user's data folder
// ($XDG_DATA_HOME, default ~/.local/share). The handheld's "\" is a device root:
// TOVALO_DEVICE_ROOT, else "tovalo-device" in the same data folder. Neither depends on the
// folder a program is started from. Each is created on first use, readable by its owner only.
// Tests set fresh folders. Thread-safe.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// Linux paths without a trailing slash.
std::string WorkFolder();
std::string DeviceRoot();
// The device root's path without creating the folder, for readers that find nothing in a
// missing root.
std::string DeviceRootPath();

// Replace the folders (empty: back to the environment or default). They are created on their
// next use.
void SetWorkFolder(const std::string& path);
void SetDeviceRoot(const std::string& path);

// Whether this process can create files in the folder: 0, or the plat error code of why not
// (kErrorPathNotFound when it is missing or not a folder, kErrorAccessDenied, kErrorWriteProtect
// on a read-only file system).
int32_t CheckWritableFolder(const std::string& path);

}  // namespace plat
