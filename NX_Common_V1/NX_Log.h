// The process-wide log. One writer is installed at start-up (LogStart, LogSetWriter); any code
// on any thread writes a line with LogPrintf. There are no levels: failures are written with
// leading asterisks by convention.
//
// Data: the text of %s and %c arguments is written with its control characters escaped ("\r",
// "\n", "\t", "\x1B"), so outside text can neither forge nor break log lines; the format's own
// text (line feeds included) is written as it is. LogText writes a text that is all data.
// Lines are cut at 10239 characters.
//
// Debugger output: every line also goes to standard error when TOVALO_DEBUG_OUTPUT asks for it
// (platform/os/plat_debug.h); otherwise programs and tests stay quiet.
//
// Thread safety: any thread may log at any time. A writer's lines never interleave, and a
// writer may be replaced while other threads log (the replacement waits for the line being
// written). The log owns its writer.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "NX_Common_V1/NX_Array.h"
#include "NX_Common_V1/NX_File.h"
#include "NX_Common_V1/NX_Path.h"
#include "NX_Common_V1/NX_Status.h"
#include "NX_Common_V1/NX_String.h"
#include "platform/os/plat_module.h"

class NX_LogWriter {
 public:
  NX_LogWriter() = default;
  NX_LogWriter(const NX_LogWriter&) = delete;
  NX_LogWriter& operator=(const NX_LogWriter&) = delete;
  virtual ~NX_LogWriter() = default;

  virtual bool Open(NX_Status& status) = 0;
  // Writes one line (the text comes without its line end).
  virtual void Write(const char* text) = 0;
};

// The log file: each line is opened by the local date and time and two blanks (when
// timestamps are on) and ended by "\r\n"; line feeds at the very start of a text become empty
// lines before it. Once a line takes the file past its maximum size, the file is moved to the
// backup name (extension "old", replacing an older backup) and a new file is begun. Failures
// while writing are not reported; a file that could not be opened again is tried at the next
// line.
class NX_LogFile : public NX_LogWriter {
 public:
  static constexpr int32_t kNoLimit = -1;

  // The file stays closed until Open.
  NX_LogFile(const NX_Path& path, bool timestamps, int32_t maximumSize);
  ~NX_LogFile() override;

  // Opens the file for appending ("a+b").
  bool Open(NX_Status& status) override;
  void Write(const char* text) override;

  const NX_Path& GetPath() const { return m_file.GetPath(); }

 private:
  void Rotate();

  bool m_timestamps;
  int32_t m_maximumSize;
  NX_File m_file;
  NX_Lock m_lock;
};

// Formats one line printf-style and hands it to the debugger output and the writer.
void LogPrintf(const char* format, ...) NX_PRINTF(1, 2);
void LogPrintfV(const char* format, va_list args) NX_PRINTF(1, 0);
// Writes a text as one line, every character of it data.
void LogText(const char* text);
// The line LogPrintf writes for a format and its arguments.
NX_String LogFormat(const char* format, ...) NX_PRINTF(1, 2);
NX_String LogFormatV(const char* format, va_list args) NX_PRINTF(1, 0);

// Deletes the installed writer and installs the given one (null: none), opening it.
bool LogSetWriter(NX_Status& status, NX_LogWriter* writer);

// Starts the program's log: a line of dashes and "Application startup v%s, Build Date = %s".
// The log lies in the module's folder as NX_VersionInfo::Folder gives it with the build folder
// cut (the desktop's work folder, the handheld's program folder), named after the module with
// ".log": "\Program Files\Tovalo\Tovalo.log" for the handheld program. Maximum size 300000
// bytes.
bool LogStart(NX_Status& status, plat::ModuleHandle module);
