#pragma once
// A settings handle over a device fixture, loaded and prepared as a read
// leaves it; nullptr when the fixture does not load. Released with BSRelease.
#include "device/bsref/bsref.h"
#include "device/bsref/bsref_internal.h"
#include "testing/fixtures/basestation_fixture_model.h"

inline BSRef LoadedFixtureHandle(const char* fixture) {
  BSRef ref = nullptr;
  if (BSRefCreate(kBSRefFlag_OwnsModel, &ref) != kMXPStatus_NoError) return nullptr;
  if (wb::testing::LoadFixtureIntoModel(fixture, ref->model, true, nullptr) != kMXPStatus_NoError) {
    BSRelease(ref);
    return nullptr;
  }
  return ref;
}
