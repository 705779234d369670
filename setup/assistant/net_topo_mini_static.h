#pragma once
// The setup assistant's small, fixed topology picture: one to a few devices
// in a row, linked one to the next, drawn into a layer that a view of the
// assistant's window owns. This is all the assistant knows of it. The
// picture is built from the topology view's own layers, in the application
// layer above this one, which registers its implementation at start-up;
// until then (headless programs, tests that register none) no picture is
// made and the assistant goes on without one.
//
// Layers and views cross this interface as QObjects: a layer is a topology
// layer object, a view is the widget that hosts the layers. Nothing here
// needs Qt Widgets, so the assistant's headless state machine builds the
// picture's description and hands it on. Main thread only.
#include "host/values/value.h"

#include <cstdint>
#include <memory>
#include <vector>

class QObject;
class QWidget;

// Bits of the layout options.
enum : int32_t {
  // Devices stacked top to bottom, links from bottom to top; device images cropped.
  kNetTopoMiniStaticOption_Vertical = 1,
  // The small sizes, layers in small size, device images at 75 %.
  kNetTopoMiniStaticOption_SmallSize = 2,
  // In a row, the device frames begin 7 points above the bottom of the
  // container's height less a cell, rather than centred.
  kNetTopoMiniStaticOption_RowNearBottom = 4,
  // In a row, the device frames begin at y = 0 (wins over RowNearBottom).
  kNetTopoMiniStaticOption_RowAtTop = 8,
};
// What the setup assistant uses.
inline constexpr int32_t kNetTopoMiniStaticOptions_Assistant = kNetTopoMiniStaticOption_RowNearBottom;

// A device descriptor is a dictionary of these keys.
inline constexpr char kNetTopoMiniStaticKey_Type[] = "type";                    // string
inline constexpr char kNetTopoMiniStaticKey_ProductID[] = "productID";          // number
inline constexpr char kNetTopoMiniStaticKey_DeviceKind[] = "deviceKind";        // number
inline constexpr char kNetTopoMiniStaticKey_Name[] = "name";                    // string, the label
inline constexpr char kNetTopoMiniStaticKey_SecondaryName[] = "secondaryName";  // string, the second line
// The link to the previous descriptor's device (absent: no link): Wi-Fi,
// the replacement arrow, or any other string for Ethernet. The first
// descriptor's medium is ignored.
inline constexpr char kNetTopoMiniStaticKey_Medium[] = "medium";
// Only devices of this type get a product picture.
inline constexpr char kNetTopoMiniStaticType_Wavebox[] = "wavebox";
inline constexpr char kNetTopoMiniStaticMedium_WiFi[] = "WiFi";
inline constexpr char kNetTopoMiniStaticMedium_ReplaceArrow[] = "ReplaceArrow";

// Lays a picture out in a container layer and keeps its layers there until
// the next build, a change of container or its own end (which removes them).
class NetTopoMiniStaticLayout {
 public:
  virtual ~NetTopoMiniStaticLayout() = default;

  // Changing the container removes the picture from the previous one; the
  // new one is drawn only by the next createLayoutForDevices.
  virtual QObject* containerLayer() const = 0;
  virtual void setContainerLayer(QObject* layer) = 0;
  // The view handed to every layer made (not owned); a change of its
  // window's backing scale rebuilds the picture with images for that scale.
  virtual QObject* owningView() const = 0;
  virtual void setOwningView(QObject* view) = 0;
  virtual int32_t layoutOptions() const = 0;
  virtual void setLayoutOptions(int32_t options) = 0;
  // The descriptors of the current picture (may be null).
  virtual const wb::Array* topoDevicesDescriptor() const = 0;
  virtual void setTopoDevicesDescriptor(const wb::Array* descriptors) = 0;

  // Builds the picture: a device per descriptor, in order, each linked to
  // the one before when it has a medium. Null or empty: an empty container.
  virtual void createLayoutForDevices(const wb::Array* descriptors) = 0;
  // Places the current layers in the container.
  virtual void performLayout() = 0;
  // Removes every layer of the picture from the container.
  virtual void destroyDeviceLayers() = 0;
  // One layer per descriptor, in descriptor order.
  virtual std::vector<QObject*> topoDeviceLayers() const = 0;
};

// A view for hosting such a picture: its root layer is a container for a
// layout, follows the view's size and counts y downward from its top.
class NetTopoMiniStaticNSView {
 public:
  virtual ~NetTopoMiniStaticNSView() = default;
  virtual QWidget* widget() = 0;          // the view itself
  virtual QObject* containerLayer() = 0;  // owned by the view
  virtual bool isFlipped() const = 0;
};

// What the application layer registers.
struct NetTopoMiniStaticServices {
  // A layout over the container with the options; null when the container
  // is not a topology layer.
  std::unique_ptr<NetTopoMiniStaticLayout> (*newLayout)(QObject* containerLayer, int32_t options);
  // A new view, a child widget of `parent`, which owns it (may be null:
  // then the caller owns it).
  NetTopoMiniStaticNSView* (*newView)(QWidget* parent);
};

// `services` (null to unregister) must live until it is replaced.
void NetTopoMiniStatic_Register(const NetTopoMiniStaticServices* services);
bool NetTopoMiniStatic_IsRegistered();

// The registered picture's layout over a container (the picture's
// initWithContainerLayer:andOptions:); null when nothing is registered or
// the container is null or no layer.
std::unique_ptr<NetTopoMiniStaticLayout> NetTopoMiniStaticLayout_New(QObject* containerLayer, int32_t options);
// A view of the registered picture; null when nothing is registered.
NetTopoMiniStaticNSView* NetTopoMiniStaticNSView_New(QWidget* parent);
