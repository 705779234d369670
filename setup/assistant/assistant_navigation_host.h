#pragma once
// What the assistant's question and prompt pages ask of the view controller
// that hosts them: setting a navigation button by its title key. The
// assistant's view controller implements it. Main thread only.
#include <QString>

class AssistantNavigationHost {
 public:
  virtual ~AssistantNavigationHost() = default;
  // The title key ("kNext", "kDone", ...) decides the button's action.
  virtual void setRightNavigationButtonEnableHide(const QString& titleKey, bool enable, bool hide) = 0;
};
