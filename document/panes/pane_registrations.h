#pragma once
// Registers every built pane with the pane registry: one line per pane, in
// tab order. Called once at launch by the document layer's registration.
void Panes_RegisterAll();
