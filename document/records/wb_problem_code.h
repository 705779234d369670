#pragma once
// WBProblemCode: one problem a base station reports, as the Summary tab and
// the summary popover list it: its four-character code, its title and
// explanation from "WaveboxSettings" (the "tooNew" texts for a code the
// table does not know), whether the user may ignore it and whether it is
// ignored. Its save form is the parameter dictionary of the settings
// function that records the ignore state on the device. Main thread only.
#include "document/records/wb_subproperty.h"
#include "host/values/value.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

class WBProblemCode : public WBSubproperty {
  Q_OBJECT
  Q_PROPERTY(uint problemCode READ problemCode WRITE setProblemCode NOTIFY problemCodeChanged)
  Q_PROPERTY(QString localizedProblemCode READ localizedProblemCode WRITE setLocalizedProblemCode NOTIFY
                 localizedProblemCodeChanged)
  Q_PROPERTY(QString descriptiveText READ descriptiveText WRITE setDescriptiveText NOTIFY descriptiveTextChanged)
  Q_PROPERTY(bool ignored READ ignored WRITE setIgnored NOTIFY ignoredChanged)
  Q_PROPERTY(bool ignorable READ ignorable WRITE setIgnorable NOTIFY ignorableChanged)
  Q_PROPERTY(bool isUnknown READ isUnknown WRITE setIsUnknown NOTIFY isUnknownChanged)
  Q_PROPERTY(bool expanded READ expanded WRITE setExpanded NOTIFY expandedChanged)
  Q_PROPERTY(bool changing READ changing WRITE setChanging NOTIFY changingChanged)
  // Observers of "changing" also hear every change of "ignored".
  Q_CLASSINFO("keyPathsForValuesAffectingChanging", "self.ignored")

 public:
  explicit WBProblemCode(QObject* parent = nullptr);
  ~WBProblemCode() override;

  uint32_t problemCode() const { return m_problemCode; }
  // Stores the code and looks up its title and explanation; either text
  // missing from the table marks the problem unknown.
  void setProblemCode(uint32_t code);
  QString localizedProblemCode() const { return m_localizedProblemCode; }
  void setLocalizedProblemCode(const QString& text);
  QString descriptiveText() const { return m_descriptiveText; }
  void setDescriptiveText(const QString& text);
  bool ignored() const { return m_ignored; }
  // A new value is announced, stored and ends a change under way
  // (`changing` false); the same value does nothing at all.
  void setIgnored(bool ignored);
  bool ignorable() const { return m_ignorable; }
  void setIgnorable(bool ignorable);
  bool isUnknown() const { return m_isUnknown; }
  void setIsUnknown(bool unknown);
  bool expanded() const { return m_expanded; }
  void setExpanded(bool expanded);
  bool changing() const { return m_changing; }
  void setChanging(bool changing);
  // The receiver of the problem's action and the action (not owned).
  QObject* target() const { return m_target; }
  void setTarget(QObject* target) { m_target = target; }
  const char* action() const { return m_action; }
  void setAction(const char* action) { m_action = action; }

  // {"kSettingsCallbackParamKey_FunctionSelector": "problemCodes",
  //  "kSettingsCallbackParamKey_MetaDataRecord": {"kMetaDataKey_ProblemDesc":
  //  the code's four characters, "kMetaDataKey_ProblemIgnored": ignored}}.
  wb::Ref<wb::Dictionary> saveParamDict() const;

 signals:
  void problemCodeChanged();
  void localizedProblemCodeChanged();
  void descriptiveTextChanged();
  void ignoredChanged();
  void ignorableChanged();
  void isUnknownChanged();
  void expandedChanged();
  void changingChanged();

 private:
  uint32_t m_problemCode = 0;
  QString m_localizedProblemCode;
  QString m_descriptiveText;
  bool m_ignored = false;
  bool m_ignorable = false;
  bool m_isUnknown = false;
  bool m_expanded = false;
  bool m_changing = false;
  QPointer<QObject> m_target;
  const char* m_action = nullptr;  // a selector name, static text
};
