#pragma once
// Registers the document layer's side of the application delegate's menu
// commands (app/mainwindow/wb_document_command_services.h) and installs the
// application delegate as the one the confirmation sheets answer. Called
// once by WBDocumentServices_RegisterDocumentLayer. Main thread only.

void DocumentCommandServices_Register();
