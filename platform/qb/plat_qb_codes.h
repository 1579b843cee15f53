// The numbers that cross the accounting program's request processor: the HRESULTs of its calls
// and the status codes of the answers inside a response. The session, the administration
// program and the stand-ins of this layer use these names; the values are the processor's own
// and must not change.
#pragma once

#include <cstdint>

namespace plat::qb {

// HRESULTs of the processor's calls.
constexpr int32_t kQbOk = 0;
// The request text could not be parsed (not XML, not qbXML, or a header the company refuses).
constexpr int32_t kQbParseError = static_cast<int32_t>(0x80040400);
// A different company file is open in the accounting program.
constexpr int32_t kQbOtherCompanyOpen = static_cast<int32_t>(0x8004040A);
// A session in single-user mode was asked for while the company is open for several users.
constexpr int32_t kQbNeedsSingleUser = static_cast<int32_t>(0x80040410);
// A window or dialog box is open within the accounting program.
constexpr int32_t kQbDialogOpen = static_cast<int32_t>(0x80040414);
// The company file is not open to this program (here also: another process has it).
constexpr int32_t kQbCompanyNotOpen = static_cast<int32_t>(0x80040418);
// The accounting program is busy: the call may be tried again.
constexpr int32_t kQbBusy = static_cast<int32_t>(0x8004041C);
// The company file is not open to this program's sessions.
constexpr int32_t kQbCompanyNotAccessible = static_cast<int32_t>(0x8004041D);
// The installed edition does not match the program.
constexpr int32_t kQbVersionMismatch = static_cast<int32_t>(0x80040423);
// No request processor is installed.
constexpr int32_t kQbClassNotRegistered = static_cast<int32_t>(0x80040154);
// The general failures of the component model: a company file that is missing or damaged, a
// call out of order; an argument (a ticket) that names nothing.
constexpr int32_t kQbFail = static_cast<int32_t>(0x80004005);
constexpr int32_t kQbInvalidArgument = static_cast<int32_t>(0x80070057);

// File modes of BeginSession.
constexpr int32_t kQbModeSingleUser = 0;
constexpr int32_t kQbModeMultiUser = 1;
constexpr int32_t kQbModeDoNotCare = 2;

// Status codes of the answers (the statusCode attribute of each ...Rs element). The engine's
// steps rely on 0, 1, 3100 and 3200; the other refusals of the simulated company use one code
// each, with the message naming the element concerned.
constexpr int32_t kStatusOk = 0;
// A query matched nothing (severity Info).
constexpr int32_t kStatusNoMatch = 1;
// A query by ListID named an object that does not exist (severity Warn).
constexpr int32_t kStatusNotFound = 500;
// The name of an Add, or of a renaming Mod, is in use.
constexpr int32_t kStatusNameInUse = 3100;
// A Mod, or a data-extension request, names an object or definition that does not exist.
constexpr int32_t kStatusUnknownObject = 3120;
// A reference (...Ref) names no object of a kind it may refer to.
constexpr int32_t kStatusBadReference = 3140;
// An element or value the company's edition refuses: not in its shapes, missing, repeated, out
// of order under the strict switch, or a value of the wrong form.
constexpr int32_t kStatusValueRefused = 3180;
// The EditSequence of a Mod is not the stored one.
constexpr int32_t kStatusOutdatedEditSequence = 3200;
// A request or element that this session's qbXML version, or the simulated company, does not
// serve.
constexpr int32_t kStatusNotSupported = 3250;

// The statusSeverity text of a status code: "Info" for 0 and 1, "Warn" for 500, else "Error".
const char* StatusSeverity(int32_t statusCode);

}  // namespace plat::qb
