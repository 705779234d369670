/*
 * Back references are kept by self-observation: the constructor watches the container's own eight
 * key paths, a setter only stores its pointer and emits its signal, and the resulting notification
 * makes observeValueForKeyPath move `base` from the old model to the new one. A write by key path
 * takes the same route, so both give the same result. The destructor ends the observations before
 * it clears the remaining bases itself.
 */
#include "document/models/wb_base_model.h"

#include "core/log/log.h"
#include "document/models/key_value_coding.h"

#include <array>

WB_LOG_CATEGORY_DEFINE(model_base, "model_base", kLogLevelNotice, 0);

namespace {
constexpr std::array<const char*, 8> kModelKeyPaths = {
    "self.summary",       "self.general", "self.internet", "self.wireless",
    "self.accessControl", "self.network", "self.disks",    "self.sonacast",
};
}  // namespace

WBBaseModel::WBBaseModel(QObject* parent) : QObject(parent) {
  for (const char* keyPath : kModelKeyPaths) {
    KeyValue_AddObserver(this, this, QString::fromLatin1(keyPath),
                         kKeyValueObservingOption_New | kKeyValueObservingOption_Old);
  }
}

WBBaseModel::~WBBaseModel() {
  KeyValue_RemoveAllObservations(this);
  for (WBDataModel* model : models()) {
    // A model that another container has taken over since keeps that container's base; empty panes
    // and destroyed models are already left out by models().
    if (model->base() == this) model->setBase(nullptr);
  }
}

#define WB_BASE_MODEL_SETTER(SETTER, MEMBER, SIGNAL) \
  void WBBaseModel::SETTER(WBDataModel* model) {     \
    MEMBER = model;                                  \
    emit SIGNAL();                                   \
  }
WB_BASE_MODEL_SETTER(setSummary, m_summary, summaryChanged)
WB_BASE_MODEL_SETTER(setGeneral, m_general, generalChanged)
WB_BASE_MODEL_SETTER(setInternet, m_internet, internetChanged)
WB_BASE_MODEL_SETTER(setWireless, m_wireless, wirelessChanged)
WB_BASE_MODEL_SETTER(setAccessControl, m_accessControl, accessControlChanged)
WB_BASE_MODEL_SETTER(setNetwork, m_network, networkChanged)
WB_BASE_MODEL_SETTER(setDisks, m_disks, disksChanged)
WB_BASE_MODEL_SETTER(setSonacast, m_sonacast, sonacastChanged)
#undef WB_BASE_MODEL_SETTER

QList<WBDataModel*> WBBaseModel::models() const {
  QList<WBDataModel*> present;
  for (WBDataModel* model :
       {summary(), general(), internet(), wireless(), accessControl(), network(), disks(), sonacast()}) {
    if (model) present.append(model);
  }
  return present;
}

void WBBaseModel::observeValueForKeyPath(const QString& keyPath, QObject*, const KeyValueChange& change, void*) {
  WB_LOG(model_base, kLogLevelTrace, "%s %s\n", __func__, qPrintable(keyPath));
  // A null placeholder counts as no model.
  auto* before = qobject_cast<WBDataModel*>(KeyValue_ObjectOfValue(change.oldValue));
  auto* after = qobject_cast<WBDataModel*>(KeyValue_ObjectOfValue(change.newValue));
  // Setting the held model again, or null over null, must not clear a base and set it back, which
  // would emit baseChanged twice for nothing.
  if (before == after) return;
  if (before && before->base() == this) before->setBase(nullptr);
  if (after) after->setBase(this);
}
