/*
 * Tests window messaging between processes that runs over Unix sockets. Some tests fork a real
 * peer process and reach its window through FindWindow, PostMessage and SendMessageTimeout; others
 * write raw bytes to the server socket or start the messaging in unsuitable folders. A forked
 * child reports to the test through a pipe, so the test waits for a byte instead of sleeping. The
 * socket of a process lies at WindowMessagingFolder()/<pid>.sock, which lets a test reach it by
 * pid alone. The folder setting and the started messaging are state of the whole process, so the
 * tests that change the folder set it once more at their end.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "platform/os/plat_error.h"
#include "platform/win/plat_ipc.h"
#include "platform/win/plat_window.h"
#include "platform/win/tests/WinTestSupport.h"
#include "testing/TempFolder.h"

namespace {

using namespace plat;

// Write end of the report pipe, set only in the forked child because PeerProc has no other way to
// get at it. In the test process it stays -1.
int g_reportFd = -1;

// WM_USER + 1 proves that a post arrived by writing 'p' and the low byte of wParam to the pipe.
// WM_USER + 2 proves that an answer travels back by returning twice wParam, so 21 gives 42.
LRESULT PeerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 1) {
    char report[2] = {'p', static_cast<char>(wParam)};
    // A pipe keeps so short a write in one piece, so the reader gets the value directly after its
    // 'p'.
    ssize_t written = write(g_reportFd, report, 2);
    (void)written;
  }
  if (message == WM_USER + 2) return static_cast<LRESULT>(wParam * 2);
  return DefWindowProc(window, message, wParam, lParam);
}

// Reads one byte the child reports; 0 on time-out.
char ReadReport(int fd, int timeoutMillis = 10000) {
  pollfd entry{fd, POLLIN, 0};
  // The test process keeps its own copy of the write end open, so a child that dies causes no end
  // of file; only the time-out ends the wait then. The 0 it gives differs from the bytes the tests
  // expect.
  if (poll(&entry, 1, timeoutMillis) <= 0) return 0;
  char byte = 0;
  return read(fd, &byte, 1) == 1 ? byte : 0;
}

// Starts a child process that shows a "PeerFrame" window titled "Peer Window", serves it to
// other processes and, unless it hangs, runs its message loop until WM_QUIT. Reports 'r' when
// ready and 'q' when its loop ended.
pid_t StartPeer(int reportFd, bool hang) {
  // The parent returns with the pid, or -1 if fork failed. The child goes on below and leaves only
  // through _exit, so it does not return into the test runner or run its exit handlers.
  pid_t child = fork();
  if (child != 0) return child;
  g_reportFd = reportFd;
  WNDCLASS windowClass;
  windowClass.lpfnWndProc = PeerProc;
  windowClass.lpszClassName = "PeerFrame";
  RegisterClass(windowClass);
  CreateWindowEx(0, "PeerFrame", "Peer Window", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, 0, 0, 0,
                 nullptr);
  // The window is created first and 'r' is written last, so a FindWindow made after 'r' cannot
  // come too early. The exit codes 2, 3 and 4 tell which step failed.
  if (StartWindowMessaging() != kErrorSuccess) _exit(2);
  char ready = 'r';
  if (write(reportFd, &ready, 1) != 1) _exit(3);
  if (hang) {
    // The messaging is started but this thread reads no messages, so a sent message stays
    // unanswered. The loop is needed because pause() returns after a handled signal.
    for (;;) pause();
  }
  MSG message;
  while (GetMessage(&message, 0, 0, 0) > 0) DispatchMessage(&message);
  // 'q' goes out before the messaging stops, so a test must also wait for the exit before it
  // checks that the window is gone.
  char done = 'q';
  if (write(reportFd, &done, 1) != 1) _exit(4);
  StopWindowMessaging();
  _exit(0);
}

// Waits for the child and gives its exit code, or -1 when a signal ended it. Until this call a
// dead child remains as a zombie that still holds its pid.
int WaitExit(pid_t child) {
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(IpcTest, TwoProcessesFindPostSendAndBringToFront) {
  int reports[2];
  ASSERT_EQ(pipe(reports), 0);
  pid_t child = StartPeer(reports[1], false);
  ASSERT_GT(child, 0);
  ASSERT_EQ(ReadReport(reports[0]), 'r');

  // Class and title are matched without regard to case, and a null leaves that part open. When
  // both are given both must match, which is why "Other Title" finds nothing.
  HWND peer = FindWindow("peerframe", nullptr);
  ASSERT_NE(peer, 0u);
  EXPECT_EQ(FindWindow(nullptr, "PEER WINDOW"), peer);
  EXPECT_EQ(FindWindow("PeerFrame", "Other Title"), 0u);
  EXPECT_TRUE(IsWindow(peer));
  uint32_t ownProcess = 0;
  GetWindowThreadProcessId(peer, &ownProcess);

  EXPECT_TRUE(PostMessage(peer, WM_USER + 1, 7, 0));
  // A braced list is evaluated from left to right, so the first read gets the 'p' and the second
  // the value.
  char report[2] = {ReadReport(reports[0]), ReadReport(reports[0])};
  EXPECT_EQ(report[0], 'p');
  EXPECT_EQ(report[1], 7);
  LRESULT result = 0;
  EXPECT_TRUE(SendMessageTimeout(peer, WM_USER + 2, 21, 0, SMTO_NORMAL, 5000, &result));
  EXPECT_EQ(result, 42);
  EXPECT_EQ(SendMessage(peer, WM_USER + 2, 5, 0), 10);
  EXPECT_TRUE(SetForegroundWindow(peer | 1));

  // Messages that would carry pointers into another process are refused.
  char text[] = "x";
  EXPECT_FALSE(PostMessage(peer, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
  EXPECT_FALSE(SendMessageTimeout(peer, WM_GETTEXT, 2, reinterpret_cast<LPARAM>(text), SMTO_NORMAL,
                                  1000, &result));

  // GetMessage returns 0 for WM_QUIT, which ends the peer's loop and leads to the 'q'.
  EXPECT_TRUE(PostMessage(peer, WM_QUIT, 0, 0));
  EXPECT_EQ(ReadReport(reports[0]), 'q');
  EXPECT_EQ(WaitExit(child), 0);
  EXPECT_FALSE(IsWindow(peer));
  EXPECT_EQ(FindWindow("PeerFrame", nullptr), 0u);
  close(reports[0]);
  close(reports[1]);
}

TEST(IpcTest, AHungPeerTimesOutAndAPeerThatDiedIsForgotten) {
  int reports[2];
  ASSERT_EQ(pipe(reports), 0);
  pid_t child = StartPeer(reports[1], true);
  ASSERT_EQ(ReadReport(reports[0]), 'r');
  HWND peer = FindWindow("PeerFrame", nullptr);
  ASSERT_NE(peer, 0u);
  // Starts at 1 so that the 0 expected below shows that the failed call reset it.
  LRESULT result = 1;
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(SendMessageTimeout(peer, WM_USER + 2, 1, 0, SMTO_NORMAL, 100, &result));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(PostMessage(peer, WM_USER + 1, 1, 0));  // queued for it

  // SIGKILL gives the child no chance to call StopWindowMessaging, so its socket file stays
  // behind. FindWindow is the call that removes it, hence one check for the file before that call
  // and one after.
  kill(child, SIGKILL);
  WaitExit(child);
  std::string socket = WindowMessagingFolder() + "/" + std::to_string(child) + ".sock";
  EXPECT_TRUE(std::filesystem::exists(socket));
  EXPECT_EQ(FindWindow("PeerFrame", nullptr), 0u);
  EXPECT_FALSE(std::filesystem::exists(socket));  // left behind, now removed
  EXPECT_FALSE(IsWindow(peer));
  EXPECT_FALSE(PostMessage(peer, WM_USER + 1, 1, 0));
  close(reports[0]);
  close(reports[1]);
}

// Sends raw bytes to the socket of a process (this one unless named) and answers the reply
// ("" when the connection was dropped without one).
std::string Exchange(const std::string& bytes, pid_t server = getpid()) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = WindowMessagingFolder() + "/" + std::to_string(server) + ".sock";
  // The address was zeroed and the copy leaves out the last byte, so the path stays terminated.
  std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    close(fd);
    return "no connection";
  }
  // If the server closes early, MSG_NOSIGNAL turns the broken connection into a failed send;
  // otherwise SIGPIPE would end the test process.
  if (send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(bytes.size())) {
    close(fd);
    return "";  // dropped before the request was through
  }
  // Tells the server that no more bytes will come, while the reply can still be read.
  shutdown(fd, SHUT_WR);
  std::string reply;
  char buffer[64];
  pollfd entry{fd, POLLIN, 0};
  while (poll(&entry, 1, 10000) > 0) {
    ssize_t got = read(fd, buffer, sizeof(buffer));
    if (got <= 0) break;
    reply.append(buffer, static_cast<size_t>(got));
  }
  close(fd);
  return reply;
}

// Puts the payload's size before it as four bytes, lowest first and without counting themselves:
// 300 bytes give 2C 01 00 00.
std::string Frame(const std::string& payload) {
  std::string frame(4, '\0');
  uint32_t size = static_cast<uint32_t>(payload.size());
  for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>((size >> (8 * i)) & 0xFF);
  return frame + payload;
}

// Two bytes of 1, the name's length in four bytes, the name and five zeros: "TestRecorder" has 12
// characters and gives 2 + 4 + 12 + 5 = 23 bytes. Only the low byte of the length is filled in, so
// a name must stay below 256 characters.
std::string FindRequest(const std::string& className) {
  std::string request(1, '\x01');  // find
  request += '\x01';
  request += std::string(1, static_cast<char>(className.size())) + std::string(3, '\0');
  request += className;
  request += std::string(5, '\0');  // no title
  return request;
}

TEST(IpcTest, MalformedRequestsAreDroppedAndTheServerGoesOn) {
  wintest::RecordingWindow window("Served");
  ASSERT_EQ(StartWindowMessaging(), kErrorSuccess);
  // The explicit count of 4 is needed because the literal holds zero bytes. Read lowest byte first
  // they announce 65535 bytes.
  EXPECT_EQ(Exchange(std::string("\xFF\xFF\x00\x00", 4) + "x"), "");         // beyond 4 KiB
  EXPECT_EQ(Exchange(std::string(4, '\0')), "");                             // empty frame
  EXPECT_EQ(Exchange(Frame("\x09")), "");                                    // unknown request
  // The frame's own size is right here; the six bytes left promise a name of 12 characters that
  // does not follow.
  EXPECT_EQ(Exchange(Frame(FindRequest("TestRecorder").substr(0, 6))), "");  // cut short
  EXPECT_EQ(Exchange(Frame(FindRequest("TestRecorder") + "extra")), "");
  std::string reply = Exchange(Frame(FindRequest("TestRecorder")));
  ASSERT_EQ(reply.size(), 12u);
  uint64_t found = 0;
  for (int i = 0; i < 8; ++i)
    found |= static_cast<uint64_t>(static_cast<uint8_t>(reply[4 + i])) << (8 * i);
  EXPECT_EQ(found, window.Handle());
  StopWindowMessaging();
  EXPECT_EQ(Exchange(Frame(FindRequest("TestRecorder"))), "no connection");
}

TEST(IpcTest, TheRuntimeFolderIsTheUsersAlone) {
  std::string base = std::filesystem::path(WindowMessagingFolder()).parent_path().string();
  std::string loose = base + "/loose";
  // Created with more access than allowed, to show that starting the messaging narrows an existing
  // folder to 0700.
  ASSERT_EQ(mkdir(loose.c_str(), 0755), 0);
  SetWindowMessagingFolder(loose);
  ASSERT_EQ(StartWindowMessaging(), kErrorSuccess);
  struct stat info {};
  ASSERT_EQ(stat(loose.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  std::string socket = loose + "/" + std::to_string(getpid()) + ".sock";
  ASSERT_EQ(stat(socket.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 077, 0u);
  StopWindowMessaging();
  EXPECT_FALSE(std::filesystem::exists(socket));

  std::string file = base + "/a-file";
  close(creat(file.c_str(), 0600));
  SetWindowMessagingFolder(file);
  EXPECT_EQ(StartWindowMessaging(), kErrorAccessDenied);
  std::string link = base + "/a-link";
  // The link leads to the folder that was accepted above, so it is refused for being a link and
  // not for its target.
  ASSERT_EQ(symlink(loose.c_str(), link.c_str()), 0);
  SetWindowMessagingFolder(link);
  EXPECT_EQ(StartWindowMessaging(), kErrorAccessDenied);
  if (geteuid() == 0) {
    std::string foreign = base + "/foreign";
    ASSERT_EQ(mkdir(foreign.c_str(), 0700), 0);
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    SetWindowMessagingFolder(foreign);
    EXPECT_EQ(StartWindowMessaging(), kErrorAccessDenied);
  }
  SetWindowMessagingFolder(base + "/run");
  EXPECT_FALSE(IsWindowMessagingStarted());
}

TEST(IpcTest, APeerOfAnotherUserIsDropped) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run a peer as another user";
  wintest::RecordingWindow window("Served");
  ASSERT_EQ(StartWindowMessaging(), kErrorSuccess);
  std::string folder = WindowMessagingFolder();
  std::string base = std::filesystem::path(folder).parent_path().string();
  std::string socket = folder + "/" + std::to_string(getpid()) + ".sock";
  // With the file modes out of the way, the other user can connect, and the refusal has to come
  // from the server itself.
  for (const std::string& path : {base, folder}) chmod(path.c_str(), 0755);  // open the doors
  chmod(socket.c_str(), 0777);
  int reports[2];
  ASSERT_EQ(pipe(reports), 0);
  pid_t server = getpid();
  pid_t child = fork();
  if (child == 0) {
    // The group must change first, since after setuid the process may no longer change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    // The server's pid is passed on because the default argument would be evaluated in the child
    // and name the child's own socket.
    std::string reply = Exchange(Frame(FindRequest("TestRecorder")), server);
    char result = reply.empty() ? 'd' : (reply == "no connection" ? 'n' : 'a');
    ssize_t written = write(reports[1], &result, 1);
    _exit(written == 1 ? 0 : 3);
  }
  EXPECT_EQ(ReadReport(reports[0]), 'd');  // connected, then dropped without an answer
  EXPECT_EQ(WaitExit(child), 0);
  StopWindowMessaging();
  for (const std::string& path : {base, folder}) chmod(path.c_str(), 0700);
  close(reports[0]);
  close(reports[1]);
}

// Without a runtime folder of the session, the folder lies in the temporary folder under a name
// of the user's own, the same for every process of the user wherever it started; a link or a
// folder of another user planted there is refused.
TEST(IpcTest, WithoutARuntimeFolderTheUsersOwnFolderInTheTemporaryFolderServes) {
  const std::string configured = WindowMessagingFolder();
  tovalo::testing::TempFolder temp;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // Copied because changing the environment may invalidate what getenv returned. The pointers
  // serve afterwards only to tell whether the variable was set.
  const std::string savedRuntime = runtime ? runtime : "";
  const char* tmp = std::getenv("TMPDIR");
  const std::string savedTmp = tmp ? tmp : "";
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", temp.Path().c_str(), 1);
  SetWindowMessagingFolder("");

  const std::string folder = temp.File("tovalo-windows-" + std::to_string(geteuid()));
  EXPECT_EQ(WindowMessagingFolder(), folder);
  ASSERT_EQ(StartWindowMessaging(), kErrorSuccess);
  struct stat info {};
  // lstat does not follow links, so this looks at the entry itself.
  ASSERT_EQ(lstat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  StopWindowMessaging();

  std::filesystem::remove_all(folder);
  ASSERT_EQ(symlink(temp.Path().c_str(), folder.c_str()), 0);
  EXPECT_EQ(StartWindowMessaging(), kErrorAccessDenied);
  if (geteuid() == 0) {
    // Removes only the link, not the temporary folder it leads to.
    std::filesystem::remove(folder);
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), 65534, 65534), 0);
    EXPECT_EQ(StartWindowMessaging(), kErrorAccessDenied);
  }

  if (runtime) setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
  if (tmp) {
    setenv("TMPDIR", savedTmp.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
  SetWindowMessagingFolder(configured);
  EXPECT_FALSE(IsWindowMessagingStarted());
}

}  // namespace
