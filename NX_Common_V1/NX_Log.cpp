/*
 * Takes log text through two stages: the free functions format it, then Emit hands the finished
 * line to the debugger output and, under one process-wide lock, to the installed writer. The file
 * writer guards its file with a second lock, taken inside the first when a line comes through
 * Emit. LogStart installs the writer before logging its own lines, because text logged with
 * neither a writer nor debugger output is dropped unformatted.
 */
#include "NX_Common_V1/NX_Log.h"

#include <atomic>
#include <string>

#include "NX_Common_V1/NX_Date.h"
#include "NX_Common_V1/NX_MessageBox.h"
#include "NX_Common_V1/NX_Version.h"
#include "platform/os/plat_debug.h"
#include "platform/os/plat_file.h"

namespace {

constexpr int32_t kLogMaximumSize = 300000;

// The installed writer. The lock guards installing and writing; the pointer is also read
// without it, to skip formatting when nothing would be written.
NX_Lock& WriterLock() {
  // Built on first use, so code that logs during static initialisation finds a constructed lock.
  static NX_Lock lock;
  return lock;
}
std::atomic<NX_LogWriter*> g_writer{nullptr};

void Emit(const NX_String& text) {
  if (plat::DebugOutputEnabled()) plat::DebugOutput((text + "\n").c_str());
  NX_AutoLock lock(WriterLock());
  // Loaded again under the lock, because the writer Wanted saw may have been deleted since.
  if (NX_LogWriter* writer = g_writer.load()) writer->Write(text.c_str());
}

bool Wanted() {
  return g_writer.load() != nullptr || plat::DebugOutputEnabled();
}

}  // namespace

NX_LogFile::NX_LogFile(const NX_Path& path, bool timestamps, int32_t maximumSize)
    : m_timestamps(timestamps), m_maximumSize(maximumSize), m_file(path, "a+b") {}

NX_LogFile::~NX_LogFile() {
  NX_AutoLock lock(m_lock);
  m_file.Close();
}

bool NX_LogFile::Open(NX_Status& status) {
  NX_AutoLock lock(m_lock);
  return m_file.Open(status);
}

void NX_LogFile::Write(const char* text) {
  if (text == nullptr) text = "";
  NX_AutoLock lock(m_lock);
  NX_Status scratch;
  if (!m_file.IsOpen() && !m_file.Open(scratch)) return;

  std::string line;
  if (m_timestamps) {
    // "\n\nReady" gives two empty lines, then the time and "Ready"; without timestamps the line
    // feeds stay bare.
    for (; *text == '\n'; ++text) line += "\r\n";
    line += NX_Date().ToString().c_str();
    line += "  ";
  }
  line += text;
  line += "\r\n";
  m_file.Write(scratch, line.data(), static_cast<int32_t>(line.size()));
  m_file.Flush();
  if (m_maximumSize >= 0 && m_file.Tell() > m_maximumSize) Rotate();
}

// Runs with m_lock held by Write. If the move fails, reopening in append mode keeps the old lines.
void NX_LogFile::Rotate() {
  m_file.Close();
  NX_Path backup = m_file.GetPath();
  backup.SetExtension("old");
  plat::DeleteFile(backup.CStr(), kNX_PathSpace);
  plat::MoveFile(m_file.GetPath().CStr(), backup.CStr(), kNX_PathSpace);
  NX_Status scratch;
  m_file.Open(scratch);
}

void LogPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  LogPrintfV(format, args);
  va_end(args);
}

void LogPrintfV(const char* format, va_list args) {
  if (Wanted()) Emit(LogFormatV(format, args));
}

void LogText(const char* text) {
  // Passing the text as an argument keeps its percent signs from being read as conversions.
  if (Wanted()) Emit(LogFormat("%s", text));
}

NX_String LogFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  NX_String text = LogFormatV(format, args);
  va_end(args);
  return text;
}

bool LogSetWriter(NX_Status& status, NX_LogWriter* writer) {
  NX_AutoLock lock(WriterLock());
  // Holding the lock means no Emit is inside the old writer when it is deleted. The new writer
  // stays installed even if Open fails.
  delete g_writer.exchange(writer);
  return writer == nullptr || writer->Open(status);
}

bool LogStart(NX_Status& status, plat::ModuleHandle module) {
  NX_VersionInfo version(module);
#ifdef NX_BUILD_PDA
  const NX_Path path("\\Program Files\\Tovalo\\Tovalo.log");
#else
  NX_Path path(version.Folder(true));
  path.Append(version.FileName() + ".log");
#endif
  if (!LogSetWriter(status, new NX_LogFile(path, true, kLogMaximumSize))) return false;
  NX_String dashes;
  dashes.Fill('-', 70);
  LogText(dashes.c_str());
  LogPrintf("Application startup v%s, Build Date = %s", version.ProductVersion().c_str(),
            version.BuildDate().c_str());
  MessageBoxesToLog();
  return true;
}
