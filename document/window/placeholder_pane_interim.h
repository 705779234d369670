#pragma once
// The pane of a tab whose own pane has not been built yet: the tab's label
// and one line saying so. It reads and writes nothing and is always valid.
// The pane work replaces it tab by tab (wireless, internet, network, disks,
// base station, summary and firmware); the last of them removes it.
#include "document/window/wb_document_pane.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class PlaceholderPane_interim final : public WBDocumentPane {
 public:
  explicit PlaceholderPane_interim(const QString& tabLabel);
  ~PlaceholderPane_interim() override;

  QWidget* view() override { return m_view; }
  void loadData(const std::shared_ptr<WBSetupController>&, wb::Dictionary*, WBDocument*) override { ++m_loads; }
  void setDataIsLoaded(bool) override {}
  bool settingsValid() const override { return true; }
  wb::Ref<wb::Array> settingsErrors() const override { return nullptr; }
  void saveSettings() override {}
  bool focusOnControlForSetting(const std::string&) override { return false; }
  void cleanUpObservers() override {}
  int loads() const { return m_loads; }

 private:
  QPointer<QWidget> m_view;  // owned until the document takes it into its tab
  int m_loads = 0;
};
