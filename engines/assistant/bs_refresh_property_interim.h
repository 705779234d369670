#pragma once
// Interim: reads one property from the device behind a handle and stores it
// as the model's original value. Replaced by BSRefreshPropertyByCode of the
// device read (device/bsref) once that exists; the system-flag monitor is
// its only caller. Blocks; call it off the main thread.
#include "device/bsref/bsref.h"
#include "host/status.h"

// -6705 without a handle or model; else the client's, the codec's or the
// model's status.
MXPStatus BSRefreshPropertyByCode_interim(BSRef ref, MXPPropertyCode code);
