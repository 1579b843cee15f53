// Window messages between processes of the same user: finding another program's top-level
// window by class or title, posting it a message, a send that waits for the answer (with a
// time-out through SendMessageTimeout), and bringing it to the front. FindWindow,
// PostMessage, SendMessage, SendMessageTimeout, IsWindow and SetForegroundWindow use it for
// handles of other processes; a handle names its process.
//
// Each process that serves its windows listens on a Unix socket "<pid>.sock" in a runtime
// folder of the user: $XDG_RUNTIME_DIR/tovalo-windows, else "tovalo-windows-<user id>" in the
// temporary folder (TMPDIR or /tmp). The folder is created with mode 0700 and refused when
// another user owns it or it is not a folder (a link); both ends check that the peer runs as the
// same user (SO_PEERCRED) and drop it otherwise.
//
// What a peer may ask is bounded: requests are length-prefixed and at most 4 KiB, and only
// top-level windows take messages from another process, and only messages that carry no
// pointers: WM_NULL, WM_CLOSE, WM_QUIT, WM_COMMAND and the range WM_USER to 0xBFFF.
//
// Thread safety: all functions may be called from any thread. The listener runs on a thread
// of its own; posted messages reach the window's queue, sends are handed to the window's
// thread and answered when it has handled them.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

// Starts serving this process's windows; answers a plat error code (0 on success). Calling
// it again while serving does nothing.
int32_t StartWindowMessaging();
// Stops serving and removes the socket. Safe to call from a window's thread.
void StopWindowMessaging();
bool IsWindowMessagingStarted();

// The runtime folder (empty: the default above). Changing it stops serving first.
void SetWindowMessagingFolder(const std::string& path);
std::string WindowMessagingFolder();

// Handheld processes: serves and finds windows only among the processes of the same device
// root, in a folder of that root below the default folder ("device-" and a digest of the root's
// absolute path with its links resolved), so that two emulated devices never find each other's
// windows and one device is one namespace however its root is named. Answers a plat error code.
int32_t UseDeviceWindowNamespace();

}  // namespace plat
