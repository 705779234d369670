#pragma once
// The interface definitions of the step pages by name: each builds its
// widgets into a holder. Main thread only.
#include <string>

class QWidget;

// Builds the form named `nibName` into `holder`; false for an unknown name.
bool StepByStepForms_SetUp(const std::string& nibName, QWidget* holder);
