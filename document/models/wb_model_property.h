#pragma once
// The accessors of a plain stored property of a model or record: the getter,
// and a setter that stores the value and emits `<getter>Changed` (every set
// is announced, as key-value observation expects). The Q_PROPERTY line and
// the signal stay in the class, where moc reads them.
#define WB_MODEL_PROPERTY(type, getter, setter) \
  type getter() const { return m_##getter; }     \
  void setter(type value) {                      \
    m_##getter = value;                          \
    emit getter##Changed();                      \
  }
