#pragma once
// The folder a test executable keeps everything of its run in: its user
// folders and its TMPDIR, so that the per-test folders its tests make end up
// inside it too. The run holds a lock on the folder while it runs; a later run
// removes the folders whose lock nobody holds any more (a run killed before
// its own clean-up), whatever process-id namespace either runs in.
#include <string>

namespace wb::testing_support {

struct TestRunFolder {
  std::string path;  // "<parent>/wb-test-<pid>-XXXXXX"; empty when none was made
  int lock = -1;     // held while the run goes on
};

// Makes a new run folder under `parent` and takes its lock. False (and
// `out->path` empty) when the folder cannot be made.
bool TestRunFolder_Create(const std::string& parent, TestRunFolder* out);

// Removes the folder with everything in it, and lets go of its lock.
void TestRunFolder_Remove(TestRunFolder* folder);

// Removes the run folders under `parent` of runs that ended without removing
// theirs; leaves those of runs still going.
void TestRunFolder_RemoveEnded(const std::string& parent);

}  // namespace wb::testing_support
