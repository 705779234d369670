/*
 * Checks that the handle forms are plain pass-throughs: on one handle with its own model, each
 * result is compared with that of the model form or with a known value. The handle is then
 * released and a null handle is tried on a few functions.
 */
#include "device/bsref/bsref_dhcp_portmap.h"

#include "device/bsref/bsref_internal.h"

#include <gtest/gtest.h>

namespace {

// The handle forms answer what the model forms answer for the handle's
// model, and a missing handle as a missing model.
TEST(BSRefDHCPPortMap, HandleFormsAnswerForTheHandlesModel) {
  BSRef ref = nullptr;
  ASSERT_EQ(BSRefCreate(kBSRefFlag_OwnsModel, &ref), kMXPStatus_NoError);
  BaseStation* model = ref->model;
  model->AddFeature(MXPCode("DRes"));
  ASSERT_EQ(model->SetPropertyString("dhBg", "10.0.1.2", eWhichValue_Original), kMXPStatus_NoError);
  ASSERT_EQ(model->SetPropertyString("dhEn", "10.0.1.9", eWhichValue_Original), kMXPStatus_NoError);

  uint32_t viaHandle = 0, viaModel = 0;
  EXPECT_EQ(BSSettings_GetFirstUnreservedDHCPAddress(ref, &viaHandle),
            BSSettings_GetFirstUnreservedDHCPAddress(model, &viaModel));
  EXPECT_EQ(viaHandle, viaModel);
  EXPECT_EQ(BSSettings_FindFirstUnreservedAddress(ref, nullptr, &viaHandle), kMXPStatus_NoError);
  EXPECT_EQ(viaHandle, 0x0A000102u);
  int index = 7;
  EXPECT_FALSE(BSSettings_IndexOfReservationForAddress(ref, wb::MakeString("10.0.1.3").get(), &index));
  const wb::Ref<wb::String> network = wb::MakeString("192.168.5.1");
  // Both calls work on the same model, so the second one meets whatever the first has left there.
  EXPECT_EQ(BSSettings_RebaseDHCPReservations(ref, network.get()),
            BSSettings_RebaseDHCPReservations(model, network.get()));
  EXPECT_EQ(BSSettings_RebaseFirewallHosts(ref, network.get()),
            BSSettings_RebaseFirewallHosts(model, network.get()));
  EXPECT_EQ(BSSettings_RebaseDMZHost(ref, network.get()), BSSettings_RebaseDMZHost(model, network.get()));
  const char* key = nullptr;
  EXPECT_EQ(BSSettings_CheckUDPPortConflict(ref, "5353", &key), BSSettings_CheckUDPPortConflict(model, "5353", &key));
  EXPECT_EQ(BSSettings_CheckTCPPortConflict(ref, "80", &key), BSSettings_CheckTCPPortConflict(model, "80", &key));
  EXPECT_EQ(BSSettings_CheckPortConflictWithPortMappings(ref, -1, "80", nullptr),
            BSSettings_CheckPortConflictWithPortMappings(model, -1, "80", nullptr));
  // The handle owns the model, so the model pointer must not be used after this.
  BSRelease(ref);

  const BSRef none = nullptr;
  // The status for a missing model differs by function: the rebasing answers
  // kMXPStatus_BadArgument, these two do not.
  EXPECT_EQ(BSSettings_GetFirstUnreservedDHCPAddress(none, &viaHandle), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(BSSettings_CheckUDPPortConflict(none, "80", nullptr), kMXPStatus_MissingOrWrongType);
  EXPECT_EQ(BSSettings_RebaseDMZHost(none, network.get()), kMXPStatus_BadArgument);
  EXPECT_FALSE(BSSettings_IndexOfReservationForAddress(none, network.get(), &index));
}

}  // namespace
