#pragma once
// WBDataModel: the base of every pane model of the settings document. The
// document hands a model the device's setup controller, the document's flat
// settings dictionary (shared by all models of the document) and itself,
// then sends loadData; the model reads its values from the controller; the
// panes' controls are bound to its properties, and every change of a
// tracked property after the data has loaded marks it changed; before a
// write the document asks it for valid/errors and sends saveData, which
// writes its values back into the controller.
//
// Change tracking follows the properties of the model's own class (the most
// derived class: those from its meta-object's property offset on), less
// those it names as ignored. A subclass that observes more key paths
// handles its own in observeValueForKeyPath and passes the rest on here.
//
// Main thread only.
#include "device/bsref/bsref.h"  // the keys of a validation error dictionary
#include "document/models/key_value_coding.h"
#include "document/models/key_value_observing.h"
#include "host/status.h"
#include "host/values/value.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>

class WBBaseModel;
class WBDataModel;
class WBSetupController;

// The four characters of a code, most significant byte first ("syPW").
QString WBDataModel_CodeText(uint32_t code);

// What a model tells the pane controller that owns it; every operation is
// optional and sent only when implements() says so.
class WBModelDelegate {
 public:
  enum class Operation { WillLoadData, DidLoadData, WillSaveData, DidSaveData };
  virtual ~WBModelDelegate() = default;
  virtual bool implements(Operation operation) const = 0;
  virtual void dataModelWillLoadData(WBDataModel*) {}
  virtual void dataModelDidLoadData(WBDataModel*) {}
  virtual void dataModelWillSaveData(WBDataModel*) {}
  virtual void dataModelDidSaveData(WBDataModel*) {}
};

// A source of device values other than the setup controller (a topology
// node of the Internet), for loadDataFromDataSource.
class WBModelDataSource {
 public:
  virtual ~WBModelDataSource() = default;
  // The value (owned by the caller) of a setting by its code, or a status.
  virtual MXPStatus copyValueForBSSetting(wb::ValuePtr* outValue, uint32_t code) = 0;
  virtual MXPStatus getValueForSettingKey(wb::ValuePtr* outValue, const char* key) = 0;
};

class WBDataModel : public QObject, public KeyValueObserving, public KeyValueValidating {
  Q_OBJECT
  Q_PROPERTY(WBBaseModel* base READ base NOTIFY baseChanged)
  Q_MOC_INCLUDE("document/models/wb_base_model.h")
  Q_PROPERTY(QObject* document READ document WRITE setDocument NOTIFY documentChanged)
  Q_PROPERTY(bool modelChanged READ modelChanged WRITE setModelChanged NOTIFY modelChangedChanged)
  Q_PROPERTY(bool dataLoaded READ dataLoaded WRITE setDataLoaded NOTIFY dataLoadedChanged)
  Q_PROPERTY(bool loadedOnceFlag READ loadedOnceFlag WRITE setLoadedOnceFlag NOTIFY loadedOnceFlagChanged)

 public:
  // The optional operations of the model protocol.
  enum class Operation { LoadDataFromDataSource };

  explicit WBDataModel(QObject* parent = nullptr);
  // Stops change tracking and lets go of the controller and the dictionary.
  ~WBDataModel() override;

  // --- The model protocol ---

  // Reads every value from setupController (and flatSettingsDict where the
  // model needs it); sent after every read of the device. Nothing here.
  virtual void loadData() {}
  // Writes the model's values into setupController; false here.
  virtual bool saveData() { return false; }
  // True when the values pass the model's own checks; true here.
  virtual bool valid() { return true; }
  // The problems valid found, in order (validation error dictionaries):
  // empty or null when valid; null here.
  virtual wb::Ref<wb::Array> errors() { return nullptr; }
  // Reloads only what lies behind the key path; nothing here.
  virtual void loadDataForKeyPath(const QString&) {}
  virtual bool implements(Operation) const { return false; }
  // Loads from `source` instead of the setup controller; only sent when
  // implements(LoadDataFromDataSource).
  virtual void loadDataFromDataSource(WBModelDataSource*) {}

  // --- Change tracking ---

  // Turns tracking on (once: a second call while it is on does nothing),
  // ignoring the given names and "modelChanged" / "self.modelChanged".
  void startObservingModelChangePropertiesWithIgnoreList(const QStringList& ignoredProperties);
  // Turns it off; harmless when it is off.
  void stopObservingModelChangeProperties();
  bool isTrackingChanges() const { return m_observedProperties.has_value(); }
  // The properties tracking follows now (empty while it is off).
  QStringList observedProperties() const { return m_observedProperties.value_or(QStringList()); }
  // dataLoaded and no one-shot suppression pending.
  bool canUpdateModelChanged() const { return m_dataLoaded && !m_ignoreModelChanged; }

  // --- Device values through setupController, as QVariants ---
  //
  // Reads answer an invalid QVariant for an absent value or a failure (its
  // status in `*status` when given; -6718 without a controller). A set by
  // settings key that answers -7790 applied the value (the controller then
  // refreshes the settings and the models reload): it answers 0 here.

  QVariant valueForBSSetting(uint32_t code, MXPStatus* status = nullptr) const;
  QVariant valueForSettingPath(const char* path, MXPStatus* status = nullptr) const;
  QVariant valueForSettingKey(const char* key, MXPStatus* status = nullptr) const;
  MXPStatus setValueForBSSetting(uint32_t code, const QVariant& value);
  MXPStatus setValueForSettingPath(const char* path, const QVariant& value);
  MXPStatus setValueForSettingKey(const char* key, const QVariant& value);

  // {"kValidationErrorKey_BSSetting": setting code text,
  //  "kValidationErrorKey_ErrFormat": error code text}.
  static wb::Ref<wb::Dictionary> createErrorForSetting(uint32_t errorCode, uint32_t settingCode);

  // --- Properties ---

  WBModelDelegate* delegate() const { return m_delegate; }
  void setDelegate(WBModelDelegate* delegate) { m_delegate = delegate; }  // not owned
  WBBaseModel* base() const;
  QObject* document() const { return m_document; }
  void setDocument(QObject* document);  // not owned
  const std::shared_ptr<WBSetupController>& setupController() const { return m_setupController; }
  void setSetupController(std::shared_ptr<WBSetupController> controller);
  // The document's flat settings dictionary (setting key -> value), shared.
  wb::Dictionary* flatSettingsDict() const { return m_flatSettingsDict.get(); }
  void setFlatSettingsDict(wb::Ref<wb::Dictionary> settings);
  bool modelChanged() const { return m_modelChanged; }
  void setModelChanged(bool changed);
  bool dataLoaded() const { return m_dataLoaded; }
  void setDataLoaded(bool loaded);
  bool loadedOnceFlag() const { return m_loadedOnceFlag; }
  void setLoadedOnceFlag(bool loaded);

  // KeyValueObserving: "dataIsLoaded" (the document's) sets dataLoaded; any
  // other path without a dot marks the model changed when tracking may
  // count it; every notification ends the one-shot suppression.
  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;
  // KeyValueValidating: accepts every value here.
  bool validateValueForKeyPath(QVariant* value, const QString& keyPath, WBError* error) override;

 signals:
  void baseChanged();
  void documentChanged();
  void setupControllerChanged();
  void flatSettingsDictChanged();
  // Emitted on every set, whatever the value: the document counts each.
  void modelChangedChanged();
  void dataLoadedChanged();
  void loadedOnceFlagChanged();

 protected:
  // Sends the delegate's optional operation when it implements it.
  void tellDelegate(WBModelDelegate::Operation operation);

  // One-shot: while set, the next tracked change does not count.
  bool m_ignoreModelChanged = false;
  QStringList m_ignoredProperties;
  std::optional<QStringList> m_observedProperties;  // present while tracking

 private:
  friend class WBBaseModel;
  void setBase(WBBaseModel* base);

  WBModelDelegate* m_delegate = nullptr;  // not owned: the pane controller
  QPointer<WBBaseModel> m_base;           // not owned: the document's container
  QPointer<QObject> m_document;           // not owned
  std::shared_ptr<WBSetupController> m_setupController;
  wb::Ref<wb::Dictionary> m_flatSettingsDict;
  bool m_modelChanged = false;
  bool m_dataLoaded = false;
  bool m_loadedOnceFlag = false;
};

// A model with checks: valid is validateModel without an array, errors a
// new array that validateModel fills (empty, not null, when all pass).
class WBValidatingModel : public WBDataModel {
  Q_OBJECT
 public:
  using WBDataModel::WBDataModel;
  // Appends one validation error dictionary per problem to `errors` when
  // it is given; true when there is none.
  virtual bool validateModel(wb::Array* errors) = 0;
  bool valid() override { return validateModel(nullptr); }
  wb::Ref<wb::Array> errors() override;
};
