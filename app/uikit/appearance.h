#pragma once
// The program's dark appearance: the Fusion style with a dark palette.
class QApplication;

void UIKit_ApplyDarkAppearance(QApplication* application);
