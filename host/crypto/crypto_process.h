#pragma once
// The crypto library's process-wide state. A program calls
// CryptoProcess_KeepStateUntilExit() first thing in main(), before anything
// else touches the library: its state then stays until the process is gone
// instead of being freed by an exit handler, so that a transfer or a login
// still running on a worker thread when the program returns (a firmware
// download while the user quits) never runs over freed tables.
void CryptoProcess_KeepStateUntilExit();
