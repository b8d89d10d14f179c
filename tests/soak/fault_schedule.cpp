/*
 * Holds the soak-run fault schedule: display names for fault kinds, two repeating cycles built as
 * lists of phases (kind, length, whether the link should be seen as lost), and applyPhase, which
 * puts a Simulator into the state for one kind. applyPhase clears every fault setting before it
 * sets the new one, so a phase never inherits an earlier phase's faults. Loss-phase lengths are
 * derived from the caller's lost-link time.
 */
#include "fault_schedule.h"

namespace kv840::soak {

using std::chrono::seconds;

// Returns "?" for any value that matches none of the listed kinds.
const char* faultName(FaultKind kind) {
    switch (kind) {
    case FaultKind::None:
        return "clean";
    case FaultKind::Drop:
        return "dropped answers";
    case FaultKind::LateAnswer:
        return "late answers";
    case FaultKind::SlowAnswer:
        return "slow answers";
    case FaultKind::CorruptCrc:
        return "corrupted CRC";
    case FaultKind::Exception:
        return "exceptions";
    case FaultKind::WrongAddress:
        return "wrong address";
    case FaultKind::Silence:
        return "silence";
    case FaultKind::TcpDrop:
        return "TCP drops";
    case FaultKind::Mixed:
        return "mixed";
    case FaultKind::Reconnect:
        return "reconnect";
    }
    return "?";
}

std::vector<Phase> longCycle(seconds lostLinkTime) {
    // Loss phases run well past the lost-link time: the one-second clock
    // counts whole seconds of a failed link state, and a loaded machine is
    // slow to get there.
    const seconds loss = 2 * lostLinkTime + seconds(2);
    return {
        {FaultKind::None, seconds(15)},        {FaultKind::Drop, seconds(20)},
        {FaultKind::None, seconds(5)},         {FaultKind::LateAnswer, seconds(20)},
        {FaultKind::CorruptCrc, seconds(20)},  {FaultKind::None, seconds(5)},
        {FaultKind::Exception, loss, true},    {FaultKind::None, seconds(15)},
        {FaultKind::SlowAnswer, seconds(10)},  {FaultKind::Silence, loss, true},
        {FaultKind::None, seconds(15)},        {FaultKind::TcpDrop, seconds(20)},
        {FaultKind::WrongAddress, seconds(2)}, {FaultKind::None, seconds(5)},
        {FaultKind::Mixed, seconds(20)},       {FaultKind::None, seconds(5)},
        {FaultKind::Reconnect, seconds(0)},    {FaultKind::None, seconds(10)},
    };
}

// The short cycle lasts the lost-link time plus 14 s, for example 19 s for 5 s. Only its silence
// phase is marked as a link-loss phase.
std::vector<Phase> shortCycle(seconds lostLinkTime) {
    return {
        {FaultKind::None, seconds(1)},
        {FaultKind::Mixed, seconds(2)},
        {FaultKind::TcpDrop, seconds(2)},
        // Margin for a test run that keeps both cores busy.
        {FaultKind::Silence, lostLinkTime + seconds(5), true},
        {FaultKind::None, seconds(4)},
    };
}

// Resets drops, hold-back, delay, CRC corruption, forced exception, answer address, silence and
// TCP closes, then applies the settings for the given kind.
void applyPhase(kv840sim::Simulator& sim, FaultKind kind, std::chrono::milliseconds answerTimeout) {
    using std::chrono::milliseconds;
    sim.setDropEvery(0);
    sim.setHoldBack(milliseconds(0));
    sim.setAnswerDelay(milliseconds(0));
    sim.setCorruptCrcEvery(0);
    sim.setForcedException(0);
    sim.setAnswerAddress(std::nullopt);
    sim.setSilent(false);
    sim.setCloseTcpEvery(0);
    // Late answers arrive while the panel is already waiting for the next
    // request's answer: the case where one answer could be taken for another.
    const milliseconds late = answerTimeout + answerTimeout / 2;
    // For example, a 1000 ms answer timeout gives late answers held for 1500 ms and slow answers
    // delayed by 500 ms.
    switch (kind) {
    // Clean phases and reconnect phases keep the simulator exactly as just reset.
    case FaultKind::None:
    case FaultKind::Reconnect:
        break;
    case FaultKind::Drop:
        sim.setDropEvery(5);
        break;
    case FaultKind::LateAnswer:
        sim.setHoldBack(late, 4, true);
        break;
    case FaultKind::SlowAnswer:
        sim.setAnswerDelay(answerTimeout / 2);
        break;
    case FaultKind::CorruptCrc:
        sim.setCorruptCrcEvery(6);
        break;
    case FaultKind::Exception:
        sim.setForcedException(4);
        break;
    case FaultKind::WrongAddress:
        sim.setAnswerAddress(7);
        break;
    case FaultKind::Silence:
        sim.setSilent(true);
        break;
    case FaultKind::TcpDrop:
        sim.setCloseTcpEvery(40);
        break;
    // Combines four periodic faults: drop every 7th request, hold every 11th answer, corrupt every
    // 13th CRC and close the TCP connection every 97th request.
    case FaultKind::Mixed:
        sim.setDropEvery(7);
        sim.setHoldBack(late, 11, true);
        sim.setCorruptCrcEvery(13);
        sim.setCloseTcpEvery(97);
        break;
    }
}

} // namespace kv840::soak
