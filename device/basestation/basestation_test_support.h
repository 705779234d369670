#pragma once
// Device models filled from the device fixtures the way a read fills them:
// each value goes through its wire bytes and the device-form store, then
// the model is prepared.
#include "device/basestation/basestation.h"

#include <memory>

std::unique_ptr<BaseStation> BSTest_ModelFromFixture(const char* name, bool prepare = true);
