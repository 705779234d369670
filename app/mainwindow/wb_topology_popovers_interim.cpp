/*
 * Builds the popover's children once, in the constructor: a label with the name, then at most one
 * button, picked by the kind. A click goes straight to the topology view controller, which does
 * the work.
 */
#include "app/mainwindow/wb_topology_popovers_interim.h"

#include "app/mainwindow/wb_topology_view_controller.h"
#include "app/topoview/net_topo_device_layers.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

WBTopologyPopoverContent_interim::WBTopologyPopoverContent_interim(Kind kind, WBTopologyViewController* topoViewController,
                                                                   NetTopoObjectLayer* layer, const QString& name,
                                                                   int32_t reason)
    : m_kind(kind), m_topoViewController(topoViewController), m_layer(layer), m_reason(reason) {
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(name, this);
  title->setObjectName(QStringLiteral("nameLabel"));
  layout->addWidget(title);
  switch (kind) {
    case Kind::Summary: {
      auto* edit = new QPushButton(tr("Edit"), this);
      edit->setObjectName(QStringLiteral("editButton"));
      layout->addWidget(edit);
      connect(edit, &QPushButton::clicked, this, [this] {
        // The cast gives null for a null layer or one of another type, and the click then does
        // nothing.
        if (auto* device = qobject_cast<NetTopoWaveboxDeviceLayer*>(m_layer)) {
          m_topoViewController->showBaseStationInfoInSeparateWindowWithDevice(device);
        }
      });
      break;
    }
    case Kind::EnterPassword: {
      auto* enter = new QPushButton(tr("Enter Password…"), this);
      enter->setObjectName(QStringLiteral("enterPasswordButton"));
      layout->addWidget(enter);
      // No layer is passed: the controller asks for its own deferred display device.
      connect(enter, &QPushButton::clicked, this, [this] { m_topoViewController->enterPassword(); });
      break;
    }
    // These kinds show the name alone. Listing them without a default lets a compiler warn when a
    // new kind is left out.
    case Kind::Missing:
    case Kind::Unsupported:
    case Kind::Internet:
      break;
  }
}
