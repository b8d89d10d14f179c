// The load management window: switches each channel's load relay on or off
// and sets a PID channel's output power, one Modbus write per command, while
// the device allows remote load control. Beside it a program-logic group that
// is shown but stays disabled.
//
// A top-level window beside the main window, never blocking it. The writes
// run on a worker thread (LoadWriter); the window marks the load management
// worker slot open for as long as it lives.
#pragma once

#include "load_writer.h"
#include "panel_core.h"
#include "prompts.h"
#include "register_access.h"

#include <QDialog>
#include <array>
#include <memory>

class CCoolButton;
class CNumEdit;
class CXLabel;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QTextEdit;

namespace kv840::params {
class PowerSpin;
}

class CDialogManualControl : public QDialog {
    Q_OBJECT

public:
    static constexpr int kChannels = kv840::device::kChannelCount;

    // Start values of the power boxes come from `core`'s poll table; the
    // program-logic settings are reset (and saved) here. Writes go to
    // `registers`; messages go through `prompts` (message boxes over this
    // window when null). Everything passed in outlives the window. A window
    // of its own, without a parent, so that its messages lock it alone; whoever
    // opens it destroys it (the main window's dialog windows do).
    explicit CDialogManualControl(
        kv840::PanelCore& core,
        kv840::params::RegisterAccess& registers = kv840::params::LumIoRegisters::instance(),
        kv840::Prompts* prompts = nullptr);
    // Takes no further write attempt and waits for the one under way.
    ~CDialogManualControl() override;

    // The commands of a channel's buttons (channel 1..4).
    void OnSwitchOn(int channel);
    void OnSwitchOff(int channel);
    void OnSetPower(int channel);

    // The channel's power value: the last valid number of its box.
    int32_t powerValue(int channel) const;
    // A write is under way or waiting.
    bool isWriting() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct ChannelRow {
        CCoolButton* on = nullptr;
        CCoolButton* off = nullptr;
        QLabel* label = nullptr;
        CNumEdit* power = nullptr;
        kv840::params::PowerSpin* spin = nullptr;
        CCoolButton* set = nullptr;
    };

    void buildControls();
    void setTexts();
    void setColours();
    void connectSignals();
    void startValues();
    void powerTextChanged(int channel);
    void step(int channel, int delta);
    void write(int channel, int32_t value);
    void showRangeMessage();
    ChannelRow& row(int channel) { return m_rows[static_cast<std::size_t>(channel - 1)]; }

    kv840::PanelCore& m_core;
    std::unique_ptr<kv840::Prompts> m_ownPrompts;
    kv840::Prompts& m_prompts;
    std::unique_ptr<kv840::params::LoadWriter> m_writer;

    std::array<int32_t, kChannels> m_power{};
    // Start values refused before the window was shown; their messages come
    // once it is on screen.
    int m_pendingRangeMessages = 0;
    bool m_shown = false;

    std::array<ChannelRow, kChannels> m_rows{};
    QGroupBox* m_twoPositionGroup = nullptr; // 1061
    QGroupBox* m_pidGroup = nullptr;         // 1062
    QCheckBox* m_manual = nullptr;           // 1079
    QCheckBox* m_logic = nullptr;            // 1080
    QLabel* m_logicPrompt = nullptr;         // 1087
    QComboBox* m_programs = nullptr;         // 1083
    QTextEdit* m_info = nullptr;             // 1082
    CCoolButton* m_start = nullptr;          // 1084
    CCoolButton* m_stop = nullptr;           // 1085
    CXLabel* m_state = nullptr;              // 1086
    QPushButton* m_close = nullptr;          // 1056
};

// The main window's factory for button 1055: a new top-level window without
// a parent (not yet shown), writing through lum_io.
QWidget* makeLoadManagementWindow(kv840::PanelCore& core);
