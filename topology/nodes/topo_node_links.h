#pragma once
// What a topology node calls on the objects around it, which later layers
// implement: the layer that draws it (its `context`), the discovery engine
// that owns it (its `owner`) and the disk task running on a base station.
// A node holds none of them: the engine and the layer manager set and clear
// the links, and each object outlives the link to it.
#include "host/status.h"
#include "host/values/value.h"

#include <cstdint>
#include <memory>

class TopoWaveboxDeviceNode;

// Status light modes of a drawn device.
enum : int32_t {
  kTopoStatusLight_Grey = 0,
  kTopoStatusLight_CustomImage = 1,
  kTopoStatusLight_Amber = 2,
  kTopoStatusLight_BlinkingAmber = 3,
  kTopoStatusLight_Green = 4,
  kTopoStatusLight_BlinkingGreen = 5,
  kTopoStatusLight_Blue = 6,
  kTopoStatusLight_AmberGreen = 7,
};

// The layer that draws a node. Main thread only.
class TopoNodeContext {
 public:
  virtual ~TopoNodeContext() = default;
  // True for the layer of a base station, which has a status light.
  virtual bool isWaveboxDeviceLayer() const { return false; }
  virtual int32_t statusLightMode() const { return kTopoStatusLight_Grey; }
  virtual void setStatusLightMode(int32_t mode) {}
};

// The discovery engine, as a base-station node calls it.
class TopoNodeOwner {
 public:
  virtual ~TopoNodeOwner() = default;
  // The user chose to forget a missing base station.
  virtual void removeDeviceFromTreeAndRebuild(const std::shared_ptr<TopoWaveboxDeviceNode>& node) = 0;
  // The settings functions the node does not perform itself; an owner that
  // performs none answers false from implementsFunctionDelegate.
  virtual bool implementsFunctionDelegate() const { return false; }
  virtual MXPStatus callbackFunctionWithParamDict(const wb::Dictionary* params) { return kMXPStatus_Unsupported; }
};

// A disk task in progress on a base station (erase, archive, migration).
class TopoDiskTask {
 public:
  virtual ~TopoDiskTask() = default;
};
