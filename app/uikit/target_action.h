#pragma once
// Target and selector pairs, as the windows store them to call later: a
// target object and one of its methods. Nothing is called when either is
// missing, or once the target is gone (targets are not retained). Main thread.
#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

class QWidget;

// The end selector of a sheet or an alert: (sheet, return code, context).
class SheetDidEnd {
 public:
  SheetDidEnd() = default;
  // A null target or a null selector makes an empty pair.
  template <class T>
  static SheetDidEnd make(T* target, void (T::*selector)(QWidget*, int, void*)) {
    SheetDidEnd end;
    if (target && selector) {
      end.m_target = target;
      end.m_call = [target, selector](QWidget* sheet, int code, void* context) { (target->*selector)(sheet, code, context); };
    }
    return end;
  }
  bool isSet() const { return m_call != nullptr; }
  void send(QWidget* sheet, int returnCode, void* context) const {
    if (m_call && m_target) m_call(sheet, returnCode, context);
  }

 private:
  QPointer<QObject> m_target;
  std::function<void(QWidget*, int, void*)> m_call;
};

// A control's action: the selector is sent with one argument, the object
// the control remembers.
class ControlAction {
 public:
  ControlAction() = default;
  template <class T>
  static ControlAction make(T* target, void (T::*selector)(const QVariant&)) {
    ControlAction action;
    if (target && selector) {
      action.m_target = target;
      action.m_call = [target, selector](const QVariant& object) { (target->*selector)(object); };
    }
    return action;
  }
  bool isSet() const { return m_call != nullptr; }
  void send(const QVariant& object) const {
    if (m_call && m_target) m_call(object);
  }

 private:
  QPointer<QObject> m_target;
  std::function<void(const QVariant&)> m_call;
};
