// The folders the programs keep their files in. The desktop programs write everything into one
// work folder (TOVALO_HOME, default ./tovalo-data), which stands for the program folder wherever
// the system writes there; the handheld's "\" is a device root (TOVALO_DEVICE_ROOT, default
// ./tovalo-device). Each is created on first use, readable by its owner only. Tests set fresh
// folders. Thread-safe.
#pragma once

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

}  // namespace plat
