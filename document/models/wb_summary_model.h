#pragma once
// WBSummaryModel: the Summary tab's model, the summary model with the
// connected clients as an outline of WBConnectedClientNode: one top-level
// node per client (its name or hardware address) with one child per fact
// about it. A document of a remote device or one opened by address builds
// the outline from the device's station list ("raSL", peer base stations
// left out); any other from the summary's connected-client records.
// WBConnectedClientNode is a value: a copy is deep and independent.
// Main thread only.
#include "document/models/wb_small_summary_model.h"
#include "host/values/value.h"

#include <QList>
#include <QString>

#include <vector>

class WBConnectedClientNode {
 public:
  // One empty node shared by the process.
  static const WBConnectedClientNode& rootItem();
  // A client of the station list: its "macAddress" and the facts present
  // (quality always, from the bars of "rssi_local").
  static WBConnectedClientNode nodeWithClientDict(const wb::Dictionary* entry);
  // A client of the summary: its name and always six facts.
  static WBConnectedClientNode nodeWithClient(const WBConnectedClient& client);

  QString key;    // a client's name or address, or a fact's localized name
  QString value;  // empty at top level; the fact's text for a child
  std::vector<WBConnectedClientNode> children;
  bool isLeaf = false;

  QString description() const { return key; }

 private:
  // A fact: the localized name of `factKey` and the text (empty when none).
  static WBConnectedClientNode child(const char* factKey, const QString& text);
};

class WBSummaryModel : public WBSmallSummaryModel {
  Q_OBJECT
 public:
  explicit WBSummaryModel(QObject* parent = nullptr);
  ~WBSummaryModel() override;

  void loadData() override;
  // The outline from the summary's client records.
  void loadTopoConnectedClientsIntoTree();
  void loadConnectedClientsIntoTree() override {}

  // The tree controller's content: the top-level nodes.
  const std::vector<WBConnectedClientNode>& connectedDeviceTree() const { return m_tree; }
  const QList<QList<int>>& treeSelectionIndexPaths() const { return m_treeSelection; }

 signals:
  void connectedDeviceTreeChanged();

 private:
  void setTree(std::vector<WBConnectedClientNode> nodes);

  std::vector<WBConnectedClientNode> m_tree;
  QList<QList<int>> m_treeSelection;
};
