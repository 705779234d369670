// Until the password sheet and the confirmation sheets land beside the document.
#include "document/window/wb_document.h"

// Answers the document's password and confirmation hooks without any sheet: the password callbacks
// return 0 and do nothing else, and showUpdateConfirmation goes straight to the commit by passing
// true to dismissSheetOrCloseWindowAndCommitChanges.
MXPStatus WBDocument::callbackAskCancel() { return 0; }
bool WBDocument::implements(AssistantCallbackUIDelegate::Operation operation) const {
  return operation == AssistantCallbackUIDelegate::Operation::AskUserForPassword;
}
MXPStatus WBDocument::callbackAskUserForPasswordParamForController(int32_t, const wb::String*,
                                                                   AssistantCallbackController*) {
  return 0;
}
void WBDocument::passwordSheetEnded(int, const QString&, bool, AssistantCallbackController*) {}
void WBDocument::showUpdateConfirmation() { dismissSheetOrCloseWindowAndCommitChanges(true); }
