/*
 * Stores a record's valid flag, errors and ignore flag, signalling on each store even when the
 * value is the same, and copies a record through its meta-object, so that a subclass needs no
 * copying code of its own.
 */
#include "document/records/wb_subproperty.h"

#include "core/log/log.h"

#include <QMetaProperty>

WB_LOG_CATEGORY_DEFINE(subproperty, "subproperty", kLogLevelNotice, 0);

WBSubproperty::WBSubproperty(QObject* parent) : WBDataModel(parent) {}

WBSubproperty::~WBSubproperty() { WB_LOG(subproperty, kLogLevelTrace, "%s\n", __func__); }

void WBSubproperty::setValid(bool valid) {
  m_valid = valid;
  emit validChanged();
}

void WBSubproperty::setErrors(wb::Ref<wb::Array> errors) {
  m_errors = std::move(errors);
  emit errorsChanged();
}

void WBSubproperty::setIgnoreModelChanged(bool ignore) {
  m_ignoreModelChanged = ignore;
  emit ignoreModelChangedChanged();
}

std::unique_ptr<WBSubproperty> WBSubproperty::copySubproperty() const {
  WB_LOG(subproperty, kLogLevelTrace, "%s\n", __func__);
  const QMetaObject* meta = metaObject();
  QObject* made = meta->newInstance();
  // The second try serves a class whose constructor insists on a parent argument.
  if (!made) made = meta->newInstance(Q_ARG(QObject*, nullptr));
  std::unique_ptr<WBSubproperty> copied(qobject_cast<WBSubproperty*>(made));
  if (!copied) {
    delete made;
    WB_LOG(subproperty, kLogLevelNotice, "### %s has no invokable constructor; no copy made\n", meta->className());
    return nullptr;
  }
  // The copy's data does not count as loaded yet, so copying the values
  // does not mark it changed.
  for (int i = WBSubproperty::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
    // Property indexes count inherited ones first, so the loop starts past the base's; a record
    // declaring name and port takes two passes.
    const QMetaProperty property = meta->property(i);
    if (property.isWritable() && property.isStored()) property.write(copied.get(), property.read(this));
  }
  copied->setValid(m_valid);
  copied->setErrors(m_errors);
  // A one-shot still pending on the source would otherwise swallow the copy's first edit.
  copied->setIgnoreModelChanged(false);
  copied->setDataLoaded(dataLoaded());
  return copied;
}
