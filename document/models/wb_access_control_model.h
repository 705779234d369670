#pragma once
// WBAccessControlModel: the model of the timed access sheet, over the
// device setting "tACL" ({"entries": [entry dictionary, ...]}): one
// WBAccessControlEntry per stored entry, in the device's order, as the
// record list "accessControlEntries". The Network pane gives it the
// document's base model, setup controller and flat settings, loads it when
// the sheet opens and saves it when the sheet ends with Done; it is not one
// of the document's pane models (the base model's accessControl slot stays
// empty) and tracks no changes of its own: a save that changes the list
// marks the Network model changed. `valid` (the sheet's Done button) is the
// validity of the whole list, recomputed whenever the list or an entry's
// validity changes. Main thread only.
#include "document/models/wb_base_model.h"
#include "document/models/wb_data_model.h"
#include "document/records/wb_record_list_owner.h"

#include <QPointer>
#include <QVariantList>

class WBAccessControlEntry;

inline constexpr uint32_t kAccessControlSetting = 'tACL';

class WBAccessControlModel : public WBValidatingModel, public WBRecordListOwner {
  Q_OBJECT
  Q_PROPERTY(QVariantList accessControlEntries READ accessControlEntries NOTIFY accessControlEntriesChanged)
  Q_PROPERTY(bool showApplyToGuestNetwork READ showApplyToGuestNetwork WRITE setShowApplyToGuestNetwork NOTIFY
                 showApplyToGuestNetworkChanged)
  Q_PROPERTY(bool valid READ isValid NOTIFY validChanged)

 public:
  explicit WBAccessControlModel(QObject* parent = nullptr);
  ~WBAccessControlModel() override;

  // Reads "tACL" into new entries, telling the delegate before and after.
  void loadData() override;
  // Writes the entries as "tACL"; true when the controller took it. A list
  // that differs from the device's (or no device value) marks the Network
  // model of the base model changed first.
  bool saveData() override;
  // False at the first invalid entry, with one error "gErE" for "tACL".
  bool validateModel(wb::Array* errors) override;

  // The document's models, for the Network model (not owned).
  WBBaseModel* baseModel() const { return m_baseModel; }
  void setBaseModel(WBBaseModel* base) { m_baseModel = base; }

  QVariantList accessControlEntries() const { return m_entries; }
  QList<WBAccessControlEntry*> entries() const;
  bool showApplyToGuestNetwork() const { return m_showApplyToGuestNetwork; }
  void setShowApplyToGuestNetwork(bool show);
  // The last computed validity.
  bool isValid() const { return m_valid; }

  // Ends the observation of every entry's "valid" that exists.
  void cleanUpAccessControlEntriesObservers();
  void updateValidObserversForEntries(bool add, const QVariantList& entries);

  // WBRecordListOwner: "accessControlEntries".
  QVariantList* mutableRecordList(const QByteArray& key) override;
  QList<QByteArray> recordListKeys() const override { return {"accessControlEntries"}; }

  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

 signals:
  void accessControlEntriesChanged();
  void showApplyToGuestNetworkChanged();
  void validChanged();

 private:
  std::unique_ptr<WBAccessControlEntry> makeEntry(const QVariantMap& stored) const;
  void recomputeValid();

  QVariantList m_entries;
  QPointer<WBBaseModel> m_baseModel;
  bool m_showApplyToGuestNetwork = false;
  bool m_valid = true;
  bool m_loading = false;
  int m_firstWeekday = 1;  // the calendar's, read once per load
};
