#pragma once
// What tree construction and the client lists read of a base station: its
// settings ("raSL", "PHYS", "dhSL", the radios' "raCh" and "bsNM") and its
// features ("gigE"). The program reads them through each node's setup
// controller on the main thread (the engine queue waits); fixture tests and
// benchmarks answer from a described network instead.
#include "device/mxp/mxp_types.h"
#include "host/status.h"
#include "host/values/value.h"

class TopoWaveboxDeviceNode;

class TopoStationReader {
 public:
  virtual ~TopoStationReader() = default;
  // The setting's value; -6727 without one, the controller's failure else.
  virtual MXPStatus copyValueForBSSetting(const TopoWaveboxDeviceNode& node, MXPPropertyCode code,
                                          wb::ValuePtr* outValue) = 0;
  // The value at a dotted setting path ("WiFi.radios.[*].raCh").
  virtual MXPStatus copyValueForSettingPath(const TopoWaveboxDeviceNode& node, const char* path,
                                            wb::ValuePtr* outValue) = 0;
  virtual bool hasMXPFeature(const TopoWaveboxDeviceNode& node, MXPPropertyCode code) = 0;
};

// Through the node's setup controller, on the main thread; -6718 for a node
// without one. Engine queue (or the main thread).
TopoStationReader& TopoStationReader_SetupControllers();
