#pragma once
// What the DHCP reservation and port-mapping sheets' tests share: a current
// settings document with a window to put sheets on and a base model whose
// network model reads a scripted device (10.0.1.2 to 10.0.1.200), and the
// user's typing and clicks on a sheet shown active. Test code only.
#include "app/uikit/custom_controls.h"  // complete for the sheets' array controller
#include "app/uikit/uikit_test_support.h"
#include "device/bsref/bsref.h"
#include "document/models/wb_base_model.h"
#include "document/models/wb_network_model.h"
#include "document/sheets/sheet_document.h"
#include "document/sheets/wb_sheet_view_controller.h"
#include "testing/document_setup/fake_setup_controller.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

class NetworkSheetDocument : public QObject, public WBSheetDocument {
  Q_OBJECT
  Q_PROPERTY(WBBaseModel* baseModel READ baseModel CONSTANT)
 public:
  NetworkSheetDocument() {
    SheetDocument_SetCurrentDocumentLookup([this]() -> WBSheetDocument* { return this; });
    window.resize(640, 480);
  }
  ~NetworkSheetDocument() override { SheetDocument_SetCurrentDocumentLookup({}); }
  WBBaseModel* baseModel() const { return const_cast<WBBaseModel*>(&m_baseModel); }
  QWidget* windowForSheet() const override { return const_cast<QWidget*>(&window); }
  void dismissSheetOrCloseWindowAndCommitChanges(bool) override {}
  QWidget window;

 private:
  WBBaseModel m_baseModel;
};

class NetworkSheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fake->setValueForCode('bsRM', wb::MakeNumber(0));
    fake->setValueForCode('dhBg', wb::MakeString("10.0.1.2"));
    fake->setValueForCode('dhEn', wb::MakeString("10.0.1.200"));
    fake->setValueForCode('dhLe', wb::MakeNumber(86400));
    auto record = wb::Dictionary::create();
    record->set("syVs", wb::MakeString("7.9.1"));
    record->set("syWV", wb::MakeNumber(120));
    ASSERT_EQ(BSCreateWithRecord(&handle, record.get()), kMXPStatus_NoError);
    fake->setDeviceHandle(handle);
    model.setSetupController(fake);
    model.setDocument(&document);
    document.baseModel()->setNetwork(&model);
    ASSERT_TRUE(ShowActive(&document.window));
  }
  void TearDown() override {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    fake->setDeviceHandle(nullptr);
    BSRelease(handle);
  }
  void load() {
    model.setLoadedOnceFlag(false);
    model.loadData();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Types into the field as the user does: the sheet active, the field focused.
  static void Type(QLineEdit* field, const QString& text, bool replace = true) {
    QWidget* window = field->window();
    if (!window->isActiveWindow()) {
      window->show();
      ASSERT_TRUE(ShowActive(window));
    }
    field->setFocus();
    if (replace) field->selectAll();
    QTest::keyClicks(field, text);
  }
  static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  std::shared_ptr<FakeSetupController> fake = FakeSetupController::create();
  BSRef handle = nullptr;
  NetworkSheetDocument document;
  WBNetworkModel model;
};
