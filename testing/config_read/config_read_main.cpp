// wavebox-config-read: reads a simulated base station started by hand
// (wavebox-basestation-sim) through the configuration engine, as the
// program reads a device whose stored password is wrong: the read tries the
// stored password, then the one the keychain holds for the device, then the
// one the user types. For a reviewer to watch each step:
//   wavebox-basestation-sim --password PW &
//   WB_SIM_PORT=N wavebox-config-read [--keychain TEXT] [--typed TEXT] [--no-save]
// WB_SIM_ADDRESS (loopback only, default 127.0.0.1) names the simulator's
// address. The keychain is an in-memory one that holds TEXT (default:
// another wrong password) under the device's MAC address; without --typed
// the password is read from standard input, a line per question (an empty
// line gives up; --typed is offered once). Every
// question and progress report is printed with its passwords masked, then
// the read's status and what the keychain holds afterwards.
#include "core/keychain/keychain_wrapper.h"
#include "core/log/printf_engine.h"
#include "device/bsref/bs_device_services.h"
#include "engines/assistant/assistant_redaction.h"
#include "engines/assistant/bs_assistant_progress.h"
#include "engines/configuration/bs_configuration.h"
#include "engines/configuration/bs_configuration_read.h"
#include "host/keychain/keychain_backend.h"
#include "host/keychain/keychain_fake.h"
#include "testing/assistant_script/scripted_assistant.h"
#include "testing/basestation_sim/basestation_sim_target.h"
#include "testing/basestation_sim/simulated_device.h"
#include "testing/network_world/network_world.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

namespace {

using wb::Dictionary;
using wb::Ref;

constexpr char kStoredPassword[] = "stored-but-wrong";
constexpr char kDefaultKeychainPassword[] = "keychain-but-wrong";

struct Options {
  std::string keychain = kDefaultKeychainPassword;
  std::string typed;  // empty: read from standard input
  bool save = true;
};

bool _ParseOptions(int argc, char** argv, Options* options) {
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (option == "--no-save") {
      options->save = false;
    } else if ((option == "--keychain" || option == "--typed") && i + 1 < argc) {
      (option == "--keychain" ? options->keychain : options->typed) = argv[++i];
    } else {
      return false;
    }
  }
  return true;
}

std::string _Describe(const wb::Value* value, uint32_t redaction) {
  if (!value) return "(none)";
  wb::ValuePtr masked = AssistantRedaction_CopyForLog(value, redaction);
  char* text = nullptr;
  if (ASPrintFExt(&text, "%@", masked.get()) < 0 || !text) return "(unprintable)";
  std::string described = text;
  std::free(text);
  return described;
}

const char* _QuestionName(eAssistantCallback selector) {
  switch (selector) {
    case eAssistantCallback_AskUserForPassword: return "ask the user for the device password";
    case eAssistantCallback_GetKeychainPassword: return "keychain look-up";
    case eAssistantCallback_SetKeychainPassword: return "keychain store";
    default: return "question";
  }
}

const char* _ReportName(uint32_t selector) {
  switch (selector) {
    case eBSConfigurationProgressSelector_ReadStart: return "read start";
    case eBSConfigurationProgressSelector_ReadComplete: return "read complete";
    case eBSConfigurationProgressSelector_BusyStateChanged: return "busy state";
    default: return "report";
  }
}

// Prints what reached the interface since the last call; true once the read's end was reported.
bool _PrintNewEvents(ScriptedAssistant& script, size_t* printed) {
  const std::vector<ScriptedAssistant::Event> events = script.events();
  const std::vector<ScriptedAssistant::Question> questions = script.questions();
  const std::vector<ScriptedAssistant::Report> reports = script.reports();
  bool ended = false;
  for (; *printed < events.size(); ++*printed) {
    const ScriptedAssistant::Event& event = events[*printed];
    if (event.kind == ScriptedAssistant::Event::Kind::Question) {
      const ScriptedAssistant::Question& q = questions[event.index];
      std::printf("question %d (%s): %s\n", q.selector, _QuestionName(q.selector),
                  _Describe(q.params.get(), AssistantRedaction_OptionsForQuestion(q.selector)).c_str());
    } else {
      const ScriptedAssistant::Report& r = reports[event.index];
      std::printf("report %u (%s), status %d: %s\n", r.selector, _ReportName(r.selector), r.status,
                  _Describe(r.params.get(), kAssistantRedaction_Default).c_str());
      ended = ended || r.selector == eBSConfigurationProgressSelector_ReadComplete;
    }
  }
  std::fflush(stdout);
  return ended;
}

// Question 13: the option's password once, or a line of standard input
// each time (an empty line or the end of input gives up); the last one is
// kept for the summary.
MXPStatus _AnswerTypedPassword(ScriptedAssistant& script, const Options& options, size_t* printed,
                               std::string* typed, AssistantCallbackContextRef question) {
  _PrintNewEvents(script, printed);
  const bool first = typed->empty();
  if (!options.typed.empty()) {
    if (!first) return kMXPStatus_Cancelled;  // the typed password was refused
    *typed = options.typed;
  } else {
    std::printf("device password (empty to give up): ");
    std::fflush(stdout);
    if (!std::getline(std::cin, *typed) || typed->empty()) return kMXPStatus_Cancelled;
  }
  auto answer = Dictionary::create();
  answer->set(kBSAssistantCallback_String, wb::MakeString(*typed));
  return script.answer(question, kMXPStatus_NoError, answer.get());
}

MXPStatus _AnswerKeychain(ScriptedAssistant& script, eAssistantCallback selector,
                          AssistantCallbackContextRef question) {
  Ref<Dictionary> params = BSAssistant_CallbackCopyParams(question);
  auto answer = Dictionary::create();
  // The in-memory keychain answers at once, so the main thread may ask it.
  const MXPStatus status =
      params ? wb::testing::AnswerKeychainQuestion(selector, *params, answer.get()) : kMXPStatus_BadArgument;
  return script.answer(question, status, answer.get());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Options options;
  if (!_ParseOptions(argc, argv, &options)) {
    std::fprintf(stderr, "usage: WB_SIM_PORT=N %s [--keychain TEXT] [--typed TEXT] [--no-save]\n", argv[0]);
    return 2;
  }
  std::string error;
  std::optional<wb::testing::SimTarget> target = wb::testing::SimTargetFromEnvironment(&error);
  if (!target) {
    std::fprintf(stderr, "%s\n", error.empty() ? "WB_SIM_PORT names no simulator started by hand" : error.c_str());
    return 2;
  }
  BSDeviceServices_Register();
  wb::KeychainFake keychain;
  wb::KeychainBackend_Install(&keychain);
  const wb::testing::SimBrowseRecordFields fields;
  if (auto wrapper = KeychainWrapper::keychainWrapperWithMACAddress(fields.wanMAC.c_str())) {
    wrapper->addGenericPasswordWithLabelAndDescription(options.keychain, fields.name, "base station password");
  }

  BSConfigurationContextRef context = nullptr;
  MXPStatus status = BSConfiguration_Create(&context);
  ScriptedAssistant script;
  size_t printed = 0;
  std::string typed;
  if (status == kMXPStatus_NoError) status = script.attach(BSConfiguration_GetAssistantContext(context));
  script.replace(eAssistantCallback_AskUserForPassword, ScriptedAssistant::Act([&](AssistantCallbackContextRef q) {
                   return _AnswerTypedPassword(script, options, &printed, &typed, q);
                 }));
  // Look-ups go through the interface; the engine stores a typed password itself.
  for (eAssistantCallback selector : {eAssistantCallback_GetKeychainPassword, eAssistantCallback_SetKeychainPassword}) {
    script.replace(selector, ScriptedAssistant::Act([&script, selector](AssistantCallbackContextRef q) {
                     return _AnswerKeychain(script, selector, q);
                   }));
  }
  if (status == kMXPStatus_NoError) status = BSConfiguration_SetSaveBasePasswordToKeychain(context, options.save);
  if (status == kMXPStatus_NoError) {
    Ref<Dictionary> record = wb::testing::SimDevice_CopyBrowseRecord(target->address, fields);
    status = BSConfiguration_SetTargetBase(context, record.get());
  }
  BSRef ref = nullptr;
  if (status == kMXPStatus_NoError) status = BSConfiguration_GetTargetBSRef(context, &ref);
  if (status == kMXPStatus_NoError) status = BSSetPropertyCFOrig(ref, "bsDP", wb::MakeString(kStoredPassword).get());
  if (status == kMXPStatus_NoError) status = BSConfiguration_ReadPropertiesAsync(context, nullptr);
  if (status != kMXPStatus_NoError) {
    std::fprintf(stderr, "the read could not start: %d\n", status);
  } else {
    std::printf("reading %s with a wrong stored password\n", target->address.c_str());
    while (!_PrintNewEvents(script, &printed)) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    status = script.reports().back().status;
    std::printf("read status: %d\n", status);
    for (const wb::KeychainFake::Item& item : keychain.copyItems()) {
      const std::string_view held = item.data.text();
      const char* what = held == options.keychain ? "the password it held before"
                         : held == typed      ? "the typed password"
                                              : "another password";
      std::printf("keychain item %s: %s\n", item.attributes.account.value_or("").c_str(), what);
    }
  }
  BSConfiguration_Release(context);
  wb::KeychainBackend_Install(nullptr);
  return status == kMXPStatus_NoError ? 0 : 1;
}
