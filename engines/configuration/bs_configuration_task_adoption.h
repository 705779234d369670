#pragma once
// Adopting a disk task the device is already running, after a read: when the
// device reports a task in progress and the context has no disk task, task
// state 6 with the task's code and report 27 (new task false). Runs on the
// context's serial queue.
#include "engines/configuration/bs_configuration.h"

void _BSConfiguration_CheckForProperTaskState(BSConfigurationContextRef context);
