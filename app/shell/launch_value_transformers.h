#pragma once
// The value transformers the program registers by name at launch, before
// any form is loaded, so that the panes' bindings find them in the registry
// of app/uikit/value_transformers.h. The transformer classes live with the
// panes (document/); each joins the table here as its class lands. Main
// thread only.

// Registers one fresh transformer under each launch name whose class exists:
// "WBLocalizingSettingTransformer" and "WBLocalizingDeskelTransformer" (the
// localizing transformer over the tables "WaveboxSettings" and
// "WaveboxUtilityDeskel"), "WBDiskFreeSpaceTransformer",
// "InternalExternalDiskIconFromBool" and "IgnoredValueToGemImage".
void WBApplication_RegisterValueTransformers();
