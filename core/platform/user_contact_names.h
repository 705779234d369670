#pragma once
// The names on the user's own contact card (given name, family name,
// nickname), loaded once per process on a worker thread and read afterwards
// without a lock. The names come from the account's full name in the user
// database. Returned names are borrowed: valid until UserContactNames_Release.
#include "host/status.h"

#include <string>

// Loads the names. 0 when loaded (or already loaded; a user without a full
// name loads as all absent); -6703 on the main thread, because the look-up
// may block; -6709 while another thread is loading.
MXPStatus UserContactNames_Load();

// True when any of the three names exists; each asked-for name that exists is
// written (absent ones as nullptr). False, with nothing written, when none is
// asked for or nothing is loaded.
bool UserContactNames_Get(const std::string** outGivenName, const std::string** outFamilyName,
                          const std::string** outNickname);

// At application exit: forgets the names and clears the loaded flag.
void UserContactNames_Release();
