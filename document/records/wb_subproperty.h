#pragma once
// WBSubproperty: the base of every record a pane model keeps in a list or as
// a group of advanced options (disks, accounts, timed access entries, port
// mappings, the option sets of the Internet, Wireless and Network models).
//
// A record tracks its changes exactly as a pane model does (the tracking of
// WBDataModel, which it inherits): each property declared by the record's
// own class and not ignored marks it changed once its data counts as
// loaded. Unlike a pane model, a record does not follow the document's
// "dataIsLoaded": its owner (the model that loaded it, or the pane that
// restored a copy) sets dataLoaded. A subclass starts tracking in its
// constructor; the base's teardown stops it.
//
// The base is always valid, reports no errors and saves nothing; subclasses
// answer from their own checks.
//
// Main thread only.
#include "document/models/wb_data_model.h"

#include <QStringList>

#include <memory>

// What an Internet option set leaves out of its change tracking: the sheet's
// own state, not device values.
inline const QStringList kWBInternetOptionsIgnoredProperties = {QStringLiteral("resizeSheet"),
                                                               QStringLiteral("adjustingSeveralProperties")};

class WBSubproperty : public WBDataModel {
  Q_OBJECT
  Q_PROPERTY(bool valid READ isValid WRITE setValid NOTIFY validChanged)
  Q_PROPERTY(bool _ignoreModelChanged READ ignoreModelChanged WRITE setIgnoreModelChanged NOTIFY
                 ignoreModelChangedChanged)
  Q_PROPERTY(bool _dataLoaded READ dataLoaded WRITE setDataLoaded NOTIFY dataLoadedChanged)

 public:
  explicit WBSubproperty(QObject* parent = nullptr);
  ~WBSubproperty() override;

  // True here, whatever setValid stored; subclasses answer from their checks.
  virtual bool isValid() { return true; }
  bool valid() final { return isValid(); }
  // Stores the flag for subclasses that keep one.
  void setValid(bool valid);
  bool storedValid() const { return m_valid; }

  // Nothing here; subclasses build their errors (or answer storedErrors).
  wb::Ref<wb::Array> errors() override { return nullptr; }
  void setErrors(wb::Ref<wb::Array> errors);
  const wb::Ref<wb::Array>& storedErrors() const { return m_errors; }

  // One-shot: while set, the next tracked change does not count; every
  // observation notification clears it.
  bool ignoreModelChanged() const { return m_ignoreModelChanged; }
  void setIgnoreModelChanged(bool ignore);

  // A new record of the same class with this one's values, as the entry
  // sheets copy an entry (to edit it, or to put it back on Cancel). Here:
  // every writable stored property its own classes declare (below
  // WBSubproperty), the stored valid flag and errors, then its _dataLoaded
  // flag; the copy is not changed and has no parent. The class is made
  // through its Q_INVOKABLE constructor (a parent argument with a default,
  // or none); a class without one, or one with a typed copy() of its own,
  // overrides this (`return copy();`). Null, with a line logged, when the
  // class cannot be made.
  virtual std::unique_ptr<WBSubproperty> copySubproperty() const;

 signals:
  void validChanged();
  void errorsChanged();
  void ignoreModelChangedChanged();

 private:
  bool m_valid = true;
  wb::Ref<wb::Array> m_errors;
};
