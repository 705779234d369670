#pragma once
// The settings document's texts from the program's string tables
// ("WaveboxSettings", "WaveboxUtilityDeskel", "SetupRecommendations"), as
// Qt strings; a key without an entry answers itself. Any thread.
#include <QString>

QString DocumentText_Settings(const char* key);
QString DocumentText_Deskel(const char* key);
QString DocumentText_Recommendations(const char* key);
// A table's format with its one "%@" filled with `name` (taken as it stands).
QString DocumentText_Fill(const QString& format, const QString& name);
