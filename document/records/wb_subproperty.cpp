#include "document/records/wb_subproperty.h"

#include "core/log/log.h"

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
