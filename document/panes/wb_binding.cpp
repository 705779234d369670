/*
 * Keeps one widget property and one model key path in step in both directions. bind() checks its
 * arguments, drops an earlier binding of the same property and creates a child object of the
 * widget, which connects to the widget's signal, observes the key path and shows the model's value
 * at once. Changes in the model arrive at observeValueForKeyPath() and go on to updateWidget();
 * changes in the widget arrive at widgetChanged() and go on to commit(), which validates before it
 * sets. m_updatingWidget marks the binding's own writes so that they are not taken for edits.
 */
#include "document/panes/wb_binding.h"

#include "core/log/log.h"

#include <QComboBox>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QWidget>

WB_LOG_CATEGORY_DEFINE(pane_binding, "pane_binding", kLogLevelNotice, 0);

namespace {

// Signals looked up by name at run time come as a QMetaMethod, and connect() then wants the slot
// in the same form. The signature must be a normalized one of a WBBinding slot; otherwise the
// index is -1 and the method invalid.
QMetaMethod _Slot(const char* signature) {
  const QMetaObject* meta = &WBBinding::staticMetaObject;
  return meta->method(meta->indexOfSlot(signature));
}

}  // namespace

WBBinding* WBBinding::bind(QWidget* widget, const char* property, QObject* model, const QString& keyPath,
                           const WBBindingOptions& options) {
  if (!widget || !property || !model || keyPath.isEmpty()) {
    WB_LOG(pane_binding, kLogLevelError, "### bind: missing widget, property, model or key path\n");
    return nullptr;
  }
  // The tag is not a real Qt property, so a combo box skips the property check below; on another
  // widget the name goes through that check.
  const bool selectedTag = qstrcmp(property, kWBBinding_SelectedTag) == 0 && qobject_cast<QComboBox*>(widget);
  if (!selectedTag && widget->metaObject()->indexOfProperty(property) < 0) {
    WB_LOG(pane_binding, kLogLevelError, "### bind: %s has no property %s\n", widget->metaObject()->className(),
           property);
    return nullptr;
  }
  WBValueTransformerRef transformer;
  if (!options.valueTransformerName.isEmpty()) {
    transformer = ValueTransformer_ForName(options.valueTransformerName);
    if (!transformer) {
      WB_LOG(pane_binding, kLogLevelError, "### bind: no value transformer named %s\n",
             qPrintable(options.valueTransformerName));
      return nullptr;
    }
  }
  // Comes after the checks, so a bind() that fails leaves an earlier binding of the property
  // working.
  unbind(widget, property);
  return new WBBinding(widget, property, model, keyPath, std::move(transformer), options.continuouslyUpdatesValue);
}

void WBBinding::unbind(QWidget* widget, const char* property) { delete bindingFor(widget, property); }

WBBinding* WBBinding::bindingFor(const QWidget* widget, const char* property) {
  if (!widget || !property) return nullptr;
  for (WBBinding* binding : widget->findChildren<WBBinding*>(QString(), Qt::FindDirectChildrenOnly)) {
    if (binding->m_property == property) return binding;
  }
  return nullptr;
}

WBBinding::WBBinding(QWidget* widget, const char* property, QObject* model, const QString& keyPath,
                     WBValueTransformerRef transformer, bool continuous)
    : QObject(widget),
      m_widget(widget),
      m_property(property),
      m_model(model),
      m_keyPath(keyPath),
      m_transformer(std::move(transformer)) {
  const QMetaObject* meta = widget->metaObject();
  const int commitSignal = meta->indexOfSignal("editingFinished()");
  const QMetaProperty bound = meta->property(meta->indexOfProperty(property));
  // At most one signal is connected. A line edit's "text" takes editingFinished() when not
  // continuous and the property's notify signal when continuous; a check box has no
  // editingFinished() and takes the notify signal either way.
  if (isSelectedTag()) {
    connect(static_cast<QComboBox*>(widget), &QComboBox::currentIndexChanged, this, &WBBinding::widgetChanged);
  } else if (!continuous && commitSignal >= 0) {
    connect(widget, meta->method(commitSignal), this, _Slot("widgetChanged()"));
  } else if (bound.hasNotifySignal()) {
    connect(widget, bound.notifySignal(), this, _Slot("widgetChanged()"));
  }
  KeyValue_AddObserver(model, this, keyPath, kKeyValueObservingOption_New);
  updateWidget();
}

WBBinding::~WBBinding() { KeyValue_RemoveAllObservations(this); }

bool WBBinding::isSelectedTag() const {
  return m_property == kWBBinding_SelectedTag && qobject_cast<QComboBox*>(m_widget);
}

QVariant WBBinding::widgetValue() const {
  if (!isSelectedTag()) return m_widget->property(m_property.constData());
  const auto* popUp = static_cast<const QComboBox*>(m_widget);
  // No selection reads as an invalid value, the counterpart of setWidgetValue(), where an invalid
  // value selects index -1.
  return popUp->currentIndex() < 0 ? QVariant() : popUp->currentData();
}

void WBBinding::setWidgetValue(const QVariant& value) {
  // The widget emits its change signal while the value is being set. Without the flag
  // widgetChanged() would commit the value just shown back to the model.
  m_updatingWidget = true;
  if (isSelectedTag()) {
    auto* popUp = static_cast<QComboBox*>(m_widget);
    popUp->setCurrentIndex(value.isValid() ? popUp->findData(value) : -1);
  } else {
    m_widget->setProperty(m_property.constData(), value);
  }
  m_updatingWidget = false;
}

void WBBinding::updateWidget() {
  // The guarded pointer turns null when the model is destroyed before the widget, which then keeps
  // what it last showed.
  if (!m_model) return;
  QVariant value = KeyValue_ValueForKeyPath(m_model, m_keyPath);
  if (m_transformer) value = m_transformer->transformedValue(value);
  if (!isSelectedTag()) {
    const QMetaObject* meta = m_widget->metaObject();
    const QMetaProperty bound = meta->property(meta->indexOfProperty(m_property.constData()));
    // No value shows as the control's empty one.
    if (!value.isValid() || !value.canConvert(bound.metaType())) value = QVariant(bound.metaType());
  }
  // The same value again would move a field's cursor while the user types.
  if (widgetValue() == value) return;
  setWidgetValue(value);
}

bool WBBinding::commit() {
  if (!m_model) return false;
  if (m_transformer && !m_transformer->allowsReverseTransformation()) return false;
  QVariant value = widgetValue();
  if (m_transformer) value = m_transformer->reverseTransformedValue(value);
  // Validation may rewrite the value in place, and the copy tells whether it did. A field showing
  // "  CELLAR " may offer "  cellar " and get back "cellar": the two differ, so the field is
  // refreshed to "CELLAR".
  const QVariant offered = value;
  WBError error;
  if (!KeyValue_ValidateValueForKeyPath(m_model, m_keyPath, &value, &error)) {
    m_lastError = error;
    WB_LOG(pane_binding, kLogLevelInfo, "refused value for %s: %s\n", qPrintable(m_keyPath),
           qPrintable(error.description));
    // The widget is restored and m_lastError set before the signal goes out, so a receiver finds
    // both up to date.
    updateWidget();
    emit valueRefused(error.description);
    return false;
  }
  if (!KeyValue_SetValueForKeyPath(m_model, m_keyPath, value)) {
    WB_LOG(pane_binding, kLogLevelError, "### commit: cannot set %s\n", qPrintable(m_keyPath));
    return false;
  }
  if (value != offered) updateWidget();
  return true;
}

void WBBinding::widgetChanged() {
  if (!m_updatingWidget) commit();
}

void WBBinding::observeValueForKeyPath(const QString&, QObject*, const KeyValueChange&, void*) { updateWidget(); }
