#pragma once
// WBBaseModel: the container of one settings document's pane models, one
// property per pane. It keeps every held model's `base` pointing at itself:
// a model put in gets the container as its base, a model taken out (or
// replaced) none. The pane controller that created a model owns it; the
// container only holds it, and a model destroyed meanwhile reads as none.
// The container does not create models. Main thread only.
#include "document/models/key_value_observing.h"
#include "document/models/wb_data_model.h"

#include <QObject>
#include <QPointer>

class WBBaseModel : public QObject, public KeyValueObserving {
  Q_OBJECT
  Q_PROPERTY(WBDataModel* summary READ summary WRITE setSummary NOTIFY summaryChanged)
  Q_PROPERTY(WBDataModel* general READ general WRITE setGeneral NOTIFY generalChanged)
  Q_PROPERTY(WBDataModel* internet READ internet WRITE setInternet NOTIFY internetChanged)
  Q_PROPERTY(WBDataModel* wireless READ wireless WRITE setWireless NOTIFY wirelessChanged)
  // No part of the program fills it; it stays empty.
  Q_PROPERTY(WBDataModel* accessControl READ accessControl WRITE setAccessControl NOTIFY accessControlChanged)
  Q_PROPERTY(WBDataModel* network READ network WRITE setNetwork NOTIFY networkChanged)
  Q_PROPERTY(WBDataModel* disks READ disks WRITE setDisks NOTIFY disksChanged)
  Q_PROPERTY(WBDataModel* sonacast READ sonacast WRITE setSonacast NOTIFY sonacastChanged)

 public:
  explicit WBBaseModel(QObject* parent = nullptr);
  // Ends its observations and clears the base of every model it holds.
  ~WBBaseModel() override;

  WBDataModel* summary() const { return m_summary.data(); }
  WBDataModel* general() const { return m_general.data(); }
  WBDataModel* internet() const { return m_internet.data(); }
  WBDataModel* wireless() const { return m_wireless.data(); }
  WBDataModel* accessControl() const { return m_accessControl.data(); }
  WBDataModel* network() const { return m_network.data(); }
  WBDataModel* disks() const { return m_disks.data(); }
  WBDataModel* sonacast() const { return m_sonacast.data(); }
  void setSummary(WBDataModel* model);
  void setGeneral(WBDataModel* model);
  void setInternet(WBDataModel* model);
  void setWireless(WBDataModel* model);
  void setAccessControl(WBDataModel* model);
  void setNetwork(WBDataModel* model);
  void setDisks(WBDataModel* model);
  void setSonacast(WBDataModel* model);

  // The eight models that are present, in the order of the properties.
  QList<WBDataModel*> models() const;

  // KeyValueObserving: the container's own eight key paths.
  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

 signals:
  void summaryChanged();
  void generalChanged();
  void internetChanged();
  void wirelessChanged();
  void accessControlChanged();
  void networkChanged();
  void disksChanged();
  void sonacastChanged();

 private:
  QPointer<WBDataModel> m_summary;
  QPointer<WBDataModel> m_general;
  QPointer<WBDataModel> m_internet;
  QPointer<WBDataModel> m_wireless;
  QPointer<WBDataModel> m_accessControl;
  QPointer<WBDataModel> m_network;
  QPointer<WBDataModel> m_disks;
  QPointer<WBDataModel> m_sonacast;
};
