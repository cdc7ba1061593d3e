// Runs a call that may block (a keyring answer, a prompt of another program)
// on a thread of its own while the user-interface thread waits in a local
// event loop: timers, painting and queued calls go on, user input waits until
// the call is back. From any other thread the call simply runs there.
#pragma once

#include <functional>

namespace platform {

void WaitOffThread(const std::function<void()>& call);

}  // namespace platform
