/*
 * Stands in for a settings document by turning calls into plain strings that a test can compare.
 * Commands go into one list in call order, and each displayErrors call adds one list of setting
 * names. ValidationError and SettingsOf are counterparts: one puts a setting name into an error,
 * the other reads it back. The setup controller is kept, while setters with an empty body drop
 * their argument.
 */
#pragma once
// A settings document for the menu commands' tests and benchmark: it
// records the commands it receives and the validation errors it is asked to
// show, by their settings. Test code only; main thread.
#include "app/mainwindow/wb_document_services.h"
#include "device/bsref/bsref.h"
#include "host/values/value.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

inline wb::Ref<wb::Dictionary> ValidationError(const char* setting) {
  wb::Ref<wb::Dictionary> error = wb::Dictionary::create();
  error->set(kValidationErrorKey_BSSetting, wb::MakeString(setting));
  return error;
}

// Null gives an empty list. Every entry must be a dictionary with a string under
// kValidationErrorKey_BSSetting, as ValidationError makes it.
inline std::vector<std::string> SettingsOf(const wb::Array* errors) {
  std::vector<std::string> settings;
  for (size_t i = 0; errors != nullptr && i < errors->count(); ++i) {
    const wb::Value* setting = errors->at(i)->asDictionary()->get(kValidationErrorKey_BSSetting);
    settings.push_back(setting->asString()->str());
  }
  return settings;
}

// A settings document that records the commands it receives.
class RecordingDocument final : public WBDocumentInterface {
 public:
  void setSetupController(std::shared_ptr<WBSetupController> c) override { controller = std::move(c); }
  std::shared_ptr<WBSetupController> setupController() const override { return controller; }
  void setTopoViewController(QWidget*) override {}
  void setTopoObjectLayer(QObject*) override {}
  QObject* topoObjectLayer() const override { return nullptr; }
  void setSettingToShow(int32_t) override {}
  void setProblemToFix(uint32_t) override {}
  void setDisplayedAsASheet(bool) override {}
  void setIsRemoteOrConfigOther(bool) override {}
  void setIdentifier(const std::string&) override {}
  std::string identifier() const override { return "doc"; }
  void setShowRememberPasswordUI(bool) override {}
  void setIsUnconfigured(bool) override {}
  void setDelegate(WBDocumentDelegate*) override {}
  void setReadWriteStateWithName(int32_t, const QString&) override {}
  void loadDocument() override {}
  QWidget* windowForSheet() const override { return const_cast<QWidget*>(&window); }
  bool isDocumentEdited() const override { return edited; }
  void showDocument(QWidget*) override {}
  void saveToBase() override { commands.emplace_back("saveToBase"); }
  void restartBaseStation() override { commands.emplace_back("restartBaseStation"); }
  void restoreBaseStationToDefaults() override { commands.emplace_back("restoreBaseStationToDefaults"); }
  // Gives one error, "quick", on each call and records nothing itself; it reaches shownErrors only
  // when the caller passes it to displayErrors.
  wb::Ref<wb::Array> quickDocumentValidation() override {
    wb::Ref<wb::Array> errors = wb::Array::create();
    errors->append(ValidationError("quick"));
    return errors;
  }
  // Copies the names out, so the record stays readable after the array is gone; a null array still
  // adds an empty entry.
  void displayErrors(const wb::Array* errors) override { shownErrors.push_back(SettingsOf(errors)); }
  void saveSubviewEdits() override { commands.emplace_back("saveSubviewEdits"); }

  std::shared_ptr<WBSetupController> controller;
  // A real widget, so a QApplication must exist before a document is made.
  QWidget window;
  bool edited = false;
  std::vector<std::string> commands;
  std::vector<std::vector<std::string>> shownErrors;
};

