// The signals that stop a headless run: the first SIGINT or SIGTERM asks for a stop, which the
// main loop carries out as Stop does; a second one ends the process at once. SIGHUP only sets
// a flag (the group command reloads its file on it).
#pragma once

// Installs the handlers; call once, before threads start.
void InstallStopSignals();
// Whether a SIGINT or SIGTERM has arrived.
bool StopRequested();
// Whether a SIGHUP arrived since the last call.
bool TakeReloadRequest();
