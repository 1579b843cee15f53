// Cross-process window messages over Unix sockets in the user's runtime folder.
#include "platform/win/plat_ipc.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/os/plat_error.h"
#include "platform/os/plat_file.h"
#include "platform/os/plat_folders.h"
#include "platform/win/plat_win_internal.h"

namespace plat {
namespace winimpl {

namespace {

// Lets processes of one user find, test, post to, send to and activate each other's top-level
// windows. Each process listens on a socket named after its process id in a common folder, where
// one thread runs Serve, which passes requests to Handle and returns the replies. The Remote
// functions are the calling side: they connect to the owner of the window, send one request and
// wait for the answer. Both sides spell out the same little-endian fields, so a change to a
// request must be made in both. Changing the folder stops messaging, and StartWindowMessaging has
// to follow it.
constexpr uint32_t kMaxFrame = 4096;
constexpr int kRequestTimeoutMillis = 5000;
constexpr int kFindTimeoutMillis = 1000;
// The largest request is a find with two full texts: 1 + 2 * (1 + 4 + 1024) = 2059 bytes, inside
// kMaxFrame. Raising this limit means checking that sum again.
constexpr size_t kMaxTextLength = 1024;

enum Operation : uint8_t {
  kFind = 1,
  kIsWindow = 2,
  kPost = 3,
  kSend = 4,
  kForeground = 5,
};

struct Service {
  std::mutex mutex;  // guards everything below but the flags
  std::string folderOverride;
  std::thread listener;
  int listenFd = -1;
  // A pipe: StopWindowMessaging writes a byte to end 1, and Serve polls end 0 beside the listening
  // socket, so its wait without a time limit can still be ended.
  int wake[2] = {-1, -1};
  std::string socketPath;
  std::atomic<bool> running{false};
  std::atomic<bool> stopping{false};
  std::atomic<bool> finished{false};
};

// Never deleted: destroying a std::thread that is still joinable ends the process through
// std::terminate, which a plain static object would risk at exit.
Service& GetService() {
  static Service* service = new Service;
  return *service;
}

// Little-endian encoding of the frames.
void PutU8(std::string& out, uint8_t value) {
  out.push_back(static_cast<char>(value));
}

void PutU32(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void PutU64(std::string& out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The leading byte tells a null text from an empty one, which a length of 0 alone could not. The
// text "ab" becomes 01 02 00 00 00 61 62. A text longer than kMaxTextLength is cut, not refused.
void PutText(std::string& out, const char* text) {
  PutU8(out, text ? 1 : 0);
  std::string value = text ? std::string(text).substr(0, kMaxTextLength) : std::string();
  PutU32(out, static_cast<uint32_t>(value.size()));
  out += value;
}

// Reads a frame's fields; any read past the end marks the reader bad and answers zeros.
class Reader {
 public:
  explicit Reader(const std::string& data) : m_data(data) {}

  bool Good() const { return m_good; }
  bool AtEnd() const { return m_at == m_data.size(); }

  uint64_t Number(int bytes) {
    if (!Take(static_cast<size_t>(bytes))) return 0;
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) {
      value |= static_cast<uint64_t>(static_cast<uint8_t>(m_data[m_at - bytes + i])) << (8 * i);
    }
    return value;
  }

  // A text that may be absent (null); answers whether it is present.
  bool Text(std::string* out) {
    bool present = Number(1) != 0;
    uint64_t length = Number(4);
    if (length > kMaxTextLength || !Take(static_cast<size_t>(length))) {
      m_good = false;
      return false;
    }
    out->assign(m_data, m_at - length, length);
    return present;
  }

 private:
  bool Take(size_t count) {
    // m_at never passes the end, so the subtraction cannot wrap, while m_at + count could. After
    // one failure the later reads fail too, so callers can read all the fields and test Good once.
    if (!m_good || m_data.size() - m_at < count) {
      m_good = false;
      return false;
    }
    m_at += count;
    return true;
  }

  const std::string& m_data;
  size_t m_at = 0;
  bool m_good = true;
};

// Also true when the descriptor has an error or was hung up; the send or recv that follows then
// reports it. A negative time-out waits without limit, and an interrupting signal starts the full
// wait again.
bool WaitFor(int fd, short events, int timeoutMillis) {
  pollfd entry{fd, events, 0};
  for (;;) {
    int ready = poll(&entry, 1, timeoutMillis);
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

bool WriteAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    if (!WaitFor(fd, POLLOUT, kRequestTimeoutMillis)) return false;
    // A stream socket may take only part of the data, hence the loop. MSG_NOSIGNAL turns a peer
    // that has gone into an error here; without it SIGPIPE would by default end the process.
    ssize_t written = send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    done += static_cast<size_t>(written);
  }
  return true;
}

bool ReadAll(int fd, char* out, size_t count, int timeoutMillis) {
  size_t done = 0;
  while (done < count) {
    if (!WaitFor(fd, POLLIN, timeoutMillis)) return false;
    ssize_t got = recv(fd, out + done, count - done, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    done += static_cast<size_t>(got);
  }
  return true;
}

bool SendFrame(int fd, const std::string& payload) {
  std::string frame;
  PutU32(frame, static_cast<uint32_t>(payload.size()));
  return WriteAll(fd, frame + payload);
}

// The caller's time-out applies to the header, as the peer may still be working on its answer; the
// payload gets the fixed request time-out. The length is checked before the buffer grows to it.
bool ReadFrame(int fd, std::string* payload, int timeoutMillis) {
  char header[4];
  if (!ReadAll(fd, header, sizeof(header), timeoutMillis)) return false;
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i)
    length |= static_cast<uint32_t>(static_cast<uint8_t>(header[i])) << (8 * i);
  if (length == 0 || length > kMaxFrame) return false;
  payload->resize(length);
  return ReadAll(fd, payload->data(), length, kRequestTimeoutMillis);
}

bool PeerIsSameUser(int fd) {
  ucred credentials{};
  socklen_t size = sizeof(credentials);
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0) return false;
  return size == sizeof(credentials) && credentials.uid == geteuid();
}

// The user's runtime folder, else the temporary folder with a name of the user's own; never a
// folder that depends on where the program started, so that every process of the user meets
// the others there.
std::string DefaultFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  struct stat info {};
  if (runtime && runtime[0] == '/' && stat(runtime, &info) == 0 && S_ISDIR(info.st_mode)) {
    return std::string(runtime) + "/tovalo-windows";
  }
  std::string temp;
  if (TempFolder(PathSpace::kDesktop, temp) != kErrorSuccess) temp = "/tmp/";
  return temp + "tovalo-windows-" + std::to_string(geteuid());
}

std::string CurrentFolder() {
  Service& service = GetService();
  std::lock_guard<std::mutex> lock(service.mutex);
  return service.folderOverride.empty() ? DefaultFolder() : service.folderOverride;
}

// Creates the folder for the user alone; refuses one that is not a folder or not the user's.
int32_t EnsureFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return ErrorFromErrno(errno);
  struct stat info {};
  // lstat does not follow a symbolic link, so a link in the folder's place fails the S_ISDIR test.
  // An existing folder open to the group or others is narrowed to 0700.
  if (lstat(path.c_str(), &info) != 0) return ErrorFromErrno(errno);
  if (!S_ISDIR(info.st_mode) || info.st_uid != geteuid()) return kErrorAccessDenied;
  if ((info.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return ErrorFromErrno(errno);
  return kErrorSuccess;
}

std::string SocketPath(const std::string& folder, uint64_t pid) {
  return folder + "/" + std::to_string(pid) + ".sock";
}

bool FillAddress(const std::string& path, sockaddr_un* address) {
  // The path needs room for its final zero: with the 108 bytes of sun_path on Linux, 107
  // characters fit and 108 are refused.
  if (path.size() >= sizeof(address->sun_path)) return false;
  std::memset(address, 0, sizeof(*address));
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// Other messages get a reply of 0 and are not delivered. Some of them, such as WM_SETTEXT, carry a
// pointer in lParam, which has no meaning in another process.
bool AllowedFromOutside(UINT message) {
  return message == WM_NULL || message == WM_CLOSE || message == WM_QUIT || message == WM_COMMAND ||
         (message >= WM_USER && message < 0xC000);
}

// A top-level window of this process that another process may address.
bool IsServedWindow(HWND window) {
  if (!IsLocalHandle(window)) return false;
  WindowPtr record = Lookup(window);
  return record && !(record->style & WS_CHILD);
}

// Runs on the listener thread. An empty reply means a malformed request and makes Serve drop the
// connection, while a well-formed request that is refused still gets a reply with 0.
std::string Handle(const std::string& request) {
  Reader reader(request);
  auto operation = static_cast<uint8_t>(reader.Number(1));
  std::string reply;
  switch (operation) {
    case kFind: {
      std::string className;
      std::string title;
      bool hasClass = reader.Text(&className);
      bool hasTitle = reader.Text(&title);
      if (!reader.Good() || !reader.AtEnd()) return std::string();
      HWND found = FindLocalWindow(hasClass ? className.c_str() : nullptr,
                                   hasTitle ? title.c_str() : nullptr);
      PutU64(reply, found);
      return reply;
    }
    case kIsWindow:
    case kForeground: {
      HWND window = reader.Number(8);
      if (!reader.Good() || !reader.AtEnd()) return std::string();
      bool ok = IsServedWindow(window);
      if (ok && operation == kForeground) ok = SetForegroundWindow(window);
      PutU8(reply, ok ? 1 : 0);
      return reply;
    }
    case kPost:
    case kSend: {
      HWND window = reader.Number(8);
      auto message = static_cast<UINT>(reader.Number(4));
      auto wParam = static_cast<WPARAM>(reader.Number(8));
      auto lParam = static_cast<LPARAM>(reader.Number(8));
      int64_t timeout = operation == kSend ? static_cast<int64_t>(reader.Number(8)) : 0;
      // Fields missing from a short request read as zeros, so nothing may be done with them before
      // this test.
      if (!reader.Good() || !reader.AtEnd()) return std::string();
      bool ok = IsServedWindow(window) && AllowedFromOutside(message);
      LRESULT result = 0;
      if (ok && operation == kPost) {
        ok = PostMessage(window, message, wParam, lParam);
      } else if (ok) {
        // A negative time-out becomes INT32_MAX milliseconds, about 24.8 days.
        UINT wait = timeout < 0 || timeout > INT32_MAX ? INT32_MAX : static_cast<UINT>(timeout);
        ok = SendMessageTimeout(window, message, wParam, lParam, SMTO_NORMAL, wait, &result);
      }
      PutU8(reply, ok ? 1 : 0);
      if (operation == kSend) PutU64(reply, static_cast<uint64_t>(result));
      return reply;
    }
    default:
      return std::string();
  }
}

// One connection is served at a time, so while a sent message is being handled, other callers wait
// in the listen queue.
void Serve(int listenFd, int wakeFd) {
  Service& service = GetService();
  while (!service.stopping.load()) {
    pollfd entries[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(entries, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (entries[1].revents || service.stopping.load()) break;
    if (!(entries[0].revents & POLLIN)) continue;
    int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    if (PeerIsSameUser(fd)) {
      std::string request;
      while (!service.stopping.load() && ReadFrame(fd, &request, kRequestTimeoutMillis)) {
        std::string reply = Handle(request);
        if (reply.empty() || !SendFrame(fd, reply)) break;
      }
    }
    close(fd);
  }
  service.finished.store(true);
}

int Connect(uint64_t pid, const std::string& folder) {
  sockaddr_un address;
  std::string path = SocketPath(folder, pid);
  if (!FillAddress(path, &address)) return -1;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    int error = errno;
    close(fd);
    struct stat info {};
    if (error == ECONNREFUSED && lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) &&
        info.st_uid == geteuid()) {
      unlink(path.c_str());  // left behind by a process that ended
    }
    return -1;
  }
  if (!PeerIsSameUser(fd)) {
    close(fd);
    return -1;
  }
  return fd;
}

bool Ask(uint64_t pid, const std::string& request, std::string* reply, int timeoutMillis) {
  int fd = Connect(pid, CurrentFolder());
  if (fd < 0) return false;
  bool ok = SendFrame(fd, request) && ReadFrame(fd, reply, timeoutMillis);
  close(fd);
  return ok;
}

// The upper 32 bits of a window handle hold the process id: 0x000004D200000007 gives 0x4D2 = 1234.
uint64_t ProcessOf(HWND window) {
  return static_cast<uint64_t>(NormalizeHandle(window)) >> 32;
}

}  // namespace

HWND RemoteFind(const char* className, const char* windowName) {
  std::string folder = CurrentFolder();
  DIR* directory = opendir(folder.c_str());
  if (!directory) return 0;
  std::vector<uint64_t> peers;
  while (dirent* entry = readdir(directory)) {
    std::string name = entry->d_name;
    // Takes apart the names that SocketPath builds, so the two must change together. 1234.sock
    // gives 1234, while a.sock and a bare .sock are skipped; the limit of ten digits below keeps
    // stoull from overflowing, where it would throw.
    if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".sock") != 0) continue;
    std::string digits = name.substr(0, name.size() - 5);
    if (digits.size() > 10 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    uint64_t pid = std::stoull(digits);
    if (pid != static_cast<uint64_t>(getpid())) peers.push_back(pid);
  }
  closedir(directory);
  // readdir gives no fixed order; sorting makes the lowest process id win when several peers have
  // a match.
  std::sort(peers.begin(), peers.end());
  std::string request;
  PutU8(request, kFind);
  PutText(request, className);
  PutText(request, windowName);
  for (uint64_t pid : peers) {
    std::string reply;
    if (!Ask(pid, request, &reply, kFindTimeoutMillis)) continue;
    Reader reader(reply);
    HWND found = reader.Number(8);
    // A peer answers only for its own windows.
    if (reader.Good() && reader.AtEnd() && found && ProcessOf(found) == pid) return found;
  }
  return 0;
}

bool RemoteIsWindow(HWND window) {
  std::string request;
  PutU8(request, kIsWindow);
  PutU64(request, NormalizeHandle(window));
  std::string reply;
  if (!Ask(ProcessOf(window), request, &reply, kRequestTimeoutMillis)) return false;
  Reader reader(reply);
  return reader.Number(1) == 1 && reader.Good() && reader.AtEnd();
}

bool RemotePost(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  std::string request;
  PutU8(request, kPost);
  PutU64(request, NormalizeHandle(window));
  PutU32(request, message);
  PutU64(request, wParam);
  PutU64(request, static_cast<uint64_t>(lParam));
  std::string reply;
  // True means that the peer accepted the message for posting, not that the window has handled it.
  if (!Ask(ProcessOf(window), request, &reply, kRequestTimeoutMillis)) return false;
  Reader reader(reply);
  return reader.Number(1) == 1 && reader.Good() && reader.AtEnd();
}

bool RemoteSend(HWND window, UINT message, WPARAM wParam, LPARAM lParam, int64_t timeoutMillis,
                LRESULT* result) {
  if (result) *result = 0;
  std::string request;
  PutU8(request, kSend);
  PutU64(request, NormalizeHandle(window));
  PutU32(request, message);
  PutU64(request, wParam);
  PutU64(request, static_cast<uint64_t>(lParam));
  PutU64(request, static_cast<uint64_t>(timeoutMillis));
  // The peer answers once the window has handled the message or its time-out passed.
  int wait = timeoutMillis < 0
                 ? -1
                 : static_cast<int>(std::min<int64_t>(timeoutMillis, INT32_MAX - 2000)) + 1000;
  std::string reply;
  // The wait is one second longer than the window's own, so that the peer's time-out answer can
  // still arrive: 5000 gives 6000. Capping at INT32_MAX - 2000 before the addition keeps the sum
  // in an int.
  if (!Ask(ProcessOf(window), request, &reply, wait)) return false;
  Reader reader(reply);
  bool ok = reader.Number(1) == 1;
  auto answer = static_cast<LRESULT>(reader.Number(8));
  if (!reader.Good() || !reader.AtEnd() || !ok) return false;
  if (result) *result = answer;
  return true;
}

bool RemoteForeground(HWND window) {
  std::string request;
  PutU8(request, kForeground);
  PutU64(request, NormalizeHandle(window));
  std::string reply;
  if (!Ask(ProcessOf(window), request, &reply, kRequestTimeoutMillis)) return false;
  Reader reader(reply);
  return reader.Number(1) == 1 && reader.Good() && reader.AtEnd();
}

}  // namespace winimpl

using namespace winimpl;

int32_t StartWindowMessaging() {
  Service& service = GetService();
  std::lock_guard<std::mutex> lock(service.mutex);
  if (service.running.load()) return kErrorSuccess;
  // CurrentFolder cannot be called here: it locks the mutex that this thread already holds, and a
  // std::mutex is not recursive.
  std::string folder = service.folderOverride.empty() ? DefaultFolder() : service.folderOverride;
  if (int32_t error = EnsureFolder(folder)) return error;
  std::string path = SocketPath(folder, static_cast<uint64_t>(getpid()));
  sockaddr_un address;
  if (!FillAddress(path, &address)) return kErrorFilenameTooLong;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return ErrorFromErrno(errno);
  unlink(path.c_str());  // a socket of an earlier process with this id
  // bind creates the socket file with rights limited by the umask, so 077 leaves it to the user
  // alone. The umask belongs to the whole process and is put back at once.
  mode_t mask = umask(077);
  int bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  umask(mask);
  if (bound != 0 || listen(fd, 16) != 0) {
    int32_t error = ErrorFromErrno(errno);
    close(fd);
    return error;
  }
  if (pipe2(service.wake, O_CLOEXEC) != 0) {
    int32_t error = ErrorFromErrno(errno);
    close(fd);
    unlink(path.c_str());
    return error;
  }
  service.listenFd = fd;
  service.socketPath = path;
  service.stopping.store(false);
  // Still true after an earlier run; without the reset StopWindowMessaging would skip its loop and
  // could block in join while the listener waits for that thread.
  service.finished.store(false);
  service.running.store(true);
  int wakeFd = service.wake[0];
  service.listener = std::thread([fd, wakeFd] { Serve(fd, wakeFd); });
  return kErrorSuccess;
}

void StopWindowMessaging() {
  Service& service = GetService();
  std::unique_lock<std::mutex> lock(service.mutex);
  if (!service.running.load() || service.stopping.load()) return;
  service.stopping.store(true);
  char wake = 1;
  ssize_t ignored = write(service.wake[1], &wake, 1);
  (void)ignored;
  // The mutex is released for the wait, since a window procedure run by ProcessIncomingSends may
  // itself call a function that locks it, such as WindowMessagingFolder.
  lock.unlock();
  // The listener may be waiting for this thread to answer a send.
  while (!service.finished.load()) {
    ProcessIncomingSends();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  lock.lock();
  // Joined first: the descriptors may be closed only once the thread that uses them has ended.
  service.listener.join();
  close(service.listenFd);
  close(service.wake[0]);
  close(service.wake[1]);
  service.listenFd = service.wake[0] = service.wake[1] = -1;
  unlink(service.socketPath.c_str());
  service.socketPath.clear();
  service.running.store(false);
  service.stopping.store(false);
}

bool IsWindowMessagingStarted() {
  return GetService().running.load();
}

void SetWindowMessagingFolder(const std::string& path) {
  // Comes before the lock, as it takes the mutex itself, and before the change, so the socket in
  // the old folder is removed. Messaging stays stopped afterwards; an empty path brings back the
  // default folder.
  StopWindowMessaging();
  Service& service = GetService();
  std::lock_guard<std::mutex> lock(service.mutex);
  service.folderOverride = path;
}

std::string WindowMessagingFolder() {
  return CurrentFolder();
}

int32_t UseDeviceWindowNamespace() {
  // Starting from DefaultFolder and not CurrentFolder keeps a second call from nesting inside the
  // first one's folder. The base is created here because EnsureFolder makes one level only;
  // StartWindowMessaging makes the inner one.
  const std::string base = DefaultFolder();
  if (int32_t error = EnsureFolder(base)) return error;
  std::string root = DeviceRoot();
  // Paths that reach the same root through different links resolve to one, and so to one folder;
  // if realpath fails, the path is hashed as it stands. The string it returns has to be freed.
  if (char* resolved = realpath(root.c_str(), nullptr)) {
    root = resolved;
    std::free(resolved);
  }
  // FNV-1a of the root's path: a short, stable name that keeps the socket paths short.
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : root) hash = (hash ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof(name), "/device-%016llx", static_cast<unsigned long long>(hash));
  SetWindowMessagingFolder(base + name);
  return kErrorSuccess;
}

}  // namespace plat
