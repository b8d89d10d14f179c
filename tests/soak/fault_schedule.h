// The faults a long run puts the link through, one phase after another in a
// repeating cycle. Each phase starts from a clean simulator and sets its own
// fault; "reconnect" is the operator disconnecting and connecting again.
#pragma once

#include "kv840sim/simulator.h"

#include <chrono>
#include <string>
#include <vector>

namespace kv840::soak {

enum class FaultKind {
    None,
    Drop,         // every n-th request unanswered
    LateAnswer,   // every n-th answer held back beyond the answer time-out
    SlowAnswer,   // every answer delayed, still inside the time-out
    CorruptCrc,   // every n-th answer with a broken CRC
    Exception,    // every request answered with a Modbus exception
    WrongAddress, // answers sent as another device
    Silence,      // no answers at all
    TcpDrop,      // the TCP connection dropped after every n-th request
    Mixed,        // drops, late answers and broken CRCs together
    Reconnect,    // disconnect and connect again
};

const char* faultName(FaultKind kind);

struct Phase {
    FaultKind kind = FaultKind::None;
    std::chrono::seconds length{0};
    // Whether the phase lasts long enough without answers for the panel to
    // show the link as lost.
    bool linkLoss = false;
};

// The cycle of a long run (about three minutes) and of a short one (under
// half a minute, for a smoke run). Both hold a phase of total silence and
// one of exceptions longer than `lostLinkTime`, so link loss and recovery
// are seen in every cycle.
std::vector<Phase> longCycle(std::chrono::seconds lostLinkTime);
std::vector<Phase> shortCycle(std::chrono::seconds lostLinkTime);

// Clears every fault, then sets the phase's own. `answerTimeout` is the
// panel's answer time-out, which late answers exceed and slow ones stay under.
void applyPhase(kv840sim::Simulator& sim, FaultKind kind, std::chrono::milliseconds answerTimeout);

} // namespace kv840::soak
