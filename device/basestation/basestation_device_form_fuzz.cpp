// Stores device values the way a read does: the first byte picks a code
// with a device form of its own, the rest are the value's wire bytes; what
// the model accepts is converted back to the device's form.
#include "device/basestation/basestation.h"
#include "device/mxp/mxp_value_codec.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const MXPPropertyCode kCodes[] = {MXPCode("mxTa"), MXPCode("wdLs"), MXPCode("pmTa"), MXPCode("prnR"),
                                           MXPCode("WiFi"), MXPCode("Prof"), MXPCode("raCr"), MXPCode("waCV")};
  static const std::unique_ptr<BaseStation> model = std::make_unique<BaseStation>();
  if (size == 0) return 0;
  const MXPPropertyCode code = kCodes[data[0] % (sizeof(kCodes) / sizeof(kCodes[0]))];
  wb::ValuePtr value;
  if (MXPPropertyValue_CreateCFFromBytes(code, data + 1, size - 1, true, &value) != kMXPStatus_NoError) return 0;
  model->AddFeature(MXPCode("wiPL"));
  if (model->SetPropertyFromDevice(code, value.get(), eWhichValue_Original) == kMXPStatus_NoError) {
    wb::ValuePtr device;
    model->CopyPropertyForDevice(code, &device, eWhichValue_Current);
  }
  return 0;
}
