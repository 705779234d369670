#pragma once
// The program's folders in the user's home: application support under
// $XDG_DATA_HOME, caches under $XDG_CACHE_HOME and preferences under
// $XDG_CONFIG_HOME, each in the program's own folder. A folder is created with
// owner-only permissions when first asked for. Any thread may call; the paths
// follow the environment of the moment of the call.
#include "host/status.h"

#include <string>

namespace wb {

// The folder of the program inside each base folder.
inline constexpr char kAppFolders_ProgramFolderName[] = "wavebox-utility";

enum class AppFolder {
  ApplicationSupport,  // $XDG_DATA_HOME, by default ~/.local/share
  Caches,              // $XDG_CACHE_HOME, by default ~/.cache
  Preferences,         // $XDG_CONFIG_HOME, by default ~/.config
};

// The absolute path of the program's folder (no trailing '/'), created with
// mode 0700 (and any missing parent with 0700) when it does not exist yet.
// Fails with kMXPStatus_BadPath when no home folder is known, with
// kMXPStatus_WrongKind when something other than a folder has the name, and
// with the system's error number when a folder cannot be made.
MXPStatus AppFolders_CopyPath(AppFolder folder, std::string* outPath);

// The path alone, neither checked nor created; empty when no home is known.
std::string AppFolders_PathWithoutCreating(AppFolder folder);

}  // namespace wb
