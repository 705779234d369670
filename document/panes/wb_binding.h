#pragma once
// Bindings of pane controls to their models: a widget property (a field's
// "text", a check box's "checked", a pop-up's "currentIndex") follows a key
// path from a model object, through a value transformer registered by name
// when one is given, and the user's edit goes back to the model: on every
// change when the binding updates continuously, else when the control
// commits (its editingFinished signal; a control without one commits on
// every change). Before an edit reaches the model the model's key-value
// validation may refuse it (the control then shows the model's value again
// and valueRefused is emitted) or correct it. A transformer without a
// reverse makes the binding one-way.
//
// A pop-up (QComboBox) also binds "selectedTag": the item data (Qt::UserRole)
// of its selected item, which the models set to the allowed value an item
// stands for; a tag no item has selects nothing. A pane that rebuilds the
// items calls updateWidget() afterwards.
//
// A binding is a child of its widget and ends with it, or with unbind().
// Main thread only.
#include "app/uikit/value_transformers.h"
#include "document/models/key_value_coding.h"
#include "document/models/key_value_observing.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

class QWidget;

inline constexpr char kWBBinding_SelectedTag[] = "selectedTag";

struct WBBindingOptions {
  // A name ValueTransformer_ForName knows; empty for the value unchanged.
  QString valueTransformerName;
  bool continuouslyUpdatesValue = false;
};

class WBBinding : public QObject, public KeyValueObserving {
  Q_OBJECT
 public:
  // Binds the widget's property; an earlier binding of the same property
  // goes. The widget shows the model's value at once. Null (with a line
  // logged) for a missing widget, model or property, or an unknown
  // transformer name.
  static WBBinding* bind(QWidget* widget, const char* property, QObject* model, const QString& keyPath,
                         const WBBindingOptions& options = {});
  static void unbind(QWidget* widget, const char* property);
  static WBBinding* bindingFor(const QWidget* widget, const char* property);

  ~WBBinding() override;

  // Shows the model's value in the widget.
  void updateWidget();
  // Hands the widget's value to the model; false when the binding is
  // one-way, the model refused it, or the key path could not be set.
  bool commit();

  const QString& keyPath() const { return m_keyPath; }
  QObject* model() const { return m_model.data(); }
  // The reason of the last refusal.
  const WBError& lastError() const { return m_lastError; }

  void observeValueForKeyPath(const QString& keyPath, QObject* object, const KeyValueChange& change,
                              void* context) override;

 signals:
  void valueRefused(const QString& description);

 private slots:
  void widgetChanged();

 private:
  WBBinding(QWidget* widget, const char* property, QObject* model, const QString& keyPath,
            WBValueTransformerRef transformer, bool continuous);
  // The bound value of the widget, and its update; "selectedTag" of a
  // pop-up goes through its items.
  QVariant widgetValue() const;
  void setWidgetValue(const QVariant& value);
  bool isSelectedTag() const;

  QWidget* m_widget;  // the parent
  QByteArray m_property;
  QPointer<QObject> m_model;
  QString m_keyPath;
  WBValueTransformerRef m_transformer;
  bool m_updatingWidget = false;
  WBError m_lastError;
};
