/*
 * Works out where the program keeps its data, caches and preferences, and makes those folders on
 * request. A rule for each AppFolder names the variable to read and the fallback below the home
 * folder. The path is first built as plain text; only AppFolders_CopyPath then walks it and
 * touches the disk. Nothing is cached between calls.
 */
#include "host/folders/app_folders.h"

#include "host/hostlog/host_log.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace wb {

namespace {

struct FolderRule {
  const char* variable;
  const char* homeRelativeDefault;
  const char* name;  // for failure lines
};

}  // namespace

static const FolderRule& _AppFolders_Rule(AppFolder folder) {
  // Indexed by the enumerator's value, so the rows must keep the order of AppFolder: Caches is 1
  // and picks the XDG_CACHE_HOME row.
  static const FolderRule rules[] = {
      {"XDG_DATA_HOME", ".local/share", "application support"},
      {"XDG_CACHE_HOME", ".cache", "caches"},
      {"XDG_CONFIG_HOME", ".config", "preferences"},
  };
  return rules[static_cast<int>(folder)];
}

static std::string _AppFolders_Home() {
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return home;
  // Holds the strings that entry points to, so it must live until pw_dir has been copied into the
  // returned string.
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/') {
    return found->pw_dir;
  }
  return {};
}

// Makes every missing folder of an absolute path, each with mode 0700.
static MXPStatus _AppFolders_MakeFolders(const std::string& path) {
  // The search starts at 1 to skip the root slash. "/a/b" gives "/a", then "/a/b" once slash is
  // npos and substr takes the whole path.
  for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    struct stat info {};
    if (::stat(part.c_str(), &info) == 0) {
      if (!S_ISDIR(info.st_mode)) return kMXPStatus_WrongKind;
    } else if (errno != ENOENT) {
      // EEXIST is no failure: another thread or process may have made the folder since the stat.
      return errno;
    } else if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      return errno;
    }
    if (slash == std::string::npos) return kMXPStatus_NoError;
  }
}

std::string AppFolders_PathWithoutCreating(AppFolder folder) {
  const FolderRule& rule = _AppFolders_Rule(folder);
  // A relative base path is invalid and ignored, as an unset one is.
  const char* base = std::getenv(rule.variable);
  std::string path;
  if (base && base[0] == '/') {
    path = base;
  } else {
    const std::string home = _AppFolders_Home();
    if (home.empty()) return {};
    path = home + "/" + rule.homeRelativeDefault;
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // A base of "/" keeps its one slash and gives "/wavebox-utility"; "/x//" has become "/x" and
  // gives "/x/wavebox-utility".
  if (path != "/") path += '/';
  return path + kAppFolders_ProgramFolderName;
}

MXPStatus AppFolders_CopyPath(AppFolder folder, std::string* outPath) {
  const FolderRule& rule = _AppFolders_Rule(folder);
  std::string path = AppFolders_PathWithoutCreating(folder);
  if (path.empty()) {
    HostLog_Failure("app folders: no home folder for the %s folder", rule.name);
    return kMXPStatus_BadPath;
  }
  MXPStatus status = _AppFolders_MakeFolders(path);
  // Leaves before outPath is written, so a failed call keeps the caller's string as it was.
  if (status != kMXPStatus_NoError) {
    HostLog_Failure("app folders: cannot make the %s folder %s: %d", rule.name, path.c_str(), status);
    return status;
  }
  *outPath = std::move(path);
  return kMXPStatus_NoError;
}

}  // namespace wb
