#pragma once
// The newest configuration of a change log as a settings dictionary that
// the configuration import accepts: the "Unchanged" values, the "Current"
// value of each "Changed" entry (secure entries hold none and stay out), and
// the "VANTO-CONFIG" header key with an empty value. A legacy log (version
// below 2) gives its top-level record, a version-2 log its first one. Any
// thread; the log is only read.
#include "host/values/value.h"

// A new dictionary; empty when the log holds no usable record, nullptr only
// when it cannot be created.
wb::Ref<wb::Dictionary> ConfigChangeLog_CopyCurrentValues(const wb::Dictionary& log);
