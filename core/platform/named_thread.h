#pragma once
// Starting a detached worker thread that carries a name (shown by debuggers
// and in /proc), as selector-string threads do. Any thread may call.
#include "host/status.h"

#include <functional>
#include <string>

// Starts `work` on a new detached thread named `name` (the system keeps the
// first 15 bytes). Returns 0, or -6728 when the thread cannot be started.
MXPStatus NamedThread_Detach(const std::string& name, std::function<void()> work);
