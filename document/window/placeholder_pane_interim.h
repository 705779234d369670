#pragma once
// The pane of a tab whose own pane has not been built yet: the tab's label
// and one line saying so. It has no model, reads and writes nothing and is
// always valid. The pane work replaces it tab by tab (wireless, internet,
// network, disks, base station, summary and firmware); the last of them
// removes it.
#include "document/models/wb_settings_view_controller.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class PlaceholderPane_interim final : public WBSettingsViewController {
 public:
  explicit PlaceholderPane_interim(const QString& tabLabel);
  ~PlaceholderPane_interim() override;

  WBDataModel* dataModel() const override { return nullptr; }
  void setDataModel(WBDataModel*) override {}
  QWidget* view() const override { return m_view; }
  QString title() const override { return m_title; }

 private:
  QString m_title;
  QPointer<QWidget> m_view;  // owned until the document takes it into its tab
};
