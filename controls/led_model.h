#pragma once

#include <chrono>

// Lamp state of CXLed: lit, blinking and the phase the blink timer flips.

namespace kv840 {

class LedState {
public:
    static constexpr std::chrono::milliseconds kBlinkPeriod{400};

    bool on() const { return m_on; }
    bool blinking() const { return m_blinking; }
    bool phase() const { return m_phase; }

    void setOn(bool on) { m_on = on; }
    void setBlinking(bool blinking) { m_blinking = blinking; }
    // One blink timer period has passed.
    void tick() { m_phase = !m_phase; }

    // Lit colours show while on and steady, or on and blinking in the lit phase.
    bool lit() const { return m_on && (!m_blinking || m_phase); }

private:
    bool m_on = false;
    bool m_blinking = false;
    bool m_phase = false;
};

} // namespace kv840
