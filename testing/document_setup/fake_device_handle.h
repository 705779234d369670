#pragma once
// A device handle for the document's tests whose models ask the device model
// itself about capabilities and applicability: made over a plain product
// record with the capabilities given, handed to a scripted controller while
// it lives, released after. Test code only; main thread.
#include "device/bsref/bsref.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

class FakeDeviceHandle {
 public:
  FakeDeviceHandle(std::shared_ptr<FakeSetupController> controller, std::initializer_list<MXPPropertyCode> features)
      : m_controller(std::move(controller)) {
    auto record = wb::Dictionary::create();
    record->set("syWV", wb::MakeNumber(120));
    record->set("syVs", wb::MakeString("7.9.1"));
    EXPECT_EQ(BSCreateWithRecord(&m_ref, record.get()), kMXPStatus_NoError);
    for (MXPPropertyCode feature : features) BSAddFeature(m_ref, feature);
    if (m_controller) m_controller->setDeviceHandle(m_ref);
  }
  ~FakeDeviceHandle() {
    if (m_controller && m_controller->bsRef() == m_ref) m_controller->setDeviceHandle(nullptr);
    BSRelease(m_ref);
  }
  FakeDeviceHandle(const FakeDeviceHandle&) = delete;
  FakeDeviceHandle& operator=(const FakeDeviceHandle&) = delete;
  BSRef ref() const { return m_ref; }

 private:
  std::shared_ptr<FakeSetupController> m_controller;
  BSRef m_ref = nullptr;
};
