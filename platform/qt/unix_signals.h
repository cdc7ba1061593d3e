// SIGTERM, SIGINT and SIGHUP end the program through Qt's normal exit path,
// so that the exit-time writes happen.
#pragma once

namespace platform {

// Installs the handlers; a caught signal makes QCoreApplication::quit() run
// from the event loop (all nested loops end as well) and marks the exit as
// unattended (platform::SetUnattended).
void RouteTerminationSignalsToQuit();

}  // namespace platform
