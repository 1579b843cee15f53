// The rows the conduit adds to the message-text table at its start-up.
#pragma once

#include "NX_Common_V1/NX_MessageText.h"
#include "NX_Common_V1/NX_Status.h"

// Adds the conduit's eight rows (language 1033); later calls add nothing.
void AP_ConduitAddMessageRows();

// Fails the status with a message row's text, its placeholders filled, and its id.
void AP_FailWithMessage(NX_Status& status, const char* messageId, NX_MsgArgs args = {});
