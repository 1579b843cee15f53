// The rows the conduit adds to the message-text table at its start-up.
#pragma once

// Adds the conduit's eight rows (language 1033); later calls add nothing.
void AP_ConduitAddMessageRows();
