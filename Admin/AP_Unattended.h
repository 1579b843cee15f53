// What the headless desktop programs that serve devices share: the answers nobody gives to their
// message boxes, and the crash tests' kill after a request of the simulated company.
//
// Threads: both are set up at start, before the server runs.
#pragma once

#include "platform/qb/plat_qb_sim.h"

// Every box gets the answer that changes and deletes nothing, logged; for the server's stop
// question that is Yes, which keeps the server and its devices' syncs running, and for the
// Server page's question after a failed restart on a new port Yes too, which goes back to the
// port the server ran on.
void AP_AnswerUnattendedBoxes();
// For crash tests: TOVALO_KILL_AFTER_QB_REQUEST=KIND[:N] makes the process kill itself (SIGKILL)
// right after the simulated company has applied and journaled its N-th (default first) request
// of that kind (CustomerAddRq, ...), before the answer is read. Nothing without the variable.
void AP_InstallKillHook(plat::qb::SimulatedQuickBooks& quickBooks);
