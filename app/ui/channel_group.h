// One channel of the main window: caption, temperature bar, trend strip, value
// display and the LOAD RELAY and FAULT lamps, laid out after the design of
// 333 x 174 dialog units and growing with the window (the bar and the strip
// take the extra height, the strip and the lamps the extra width).
#pragma once

#include "channel_refresh.h"
#include "dialog_units.h"
#include "text_source.h"

#include <QFrame>

class CAppSettings;
class CGraphLegend;
class CTemperatureBar;
class CXLabel;
class CXLed;

namespace kv840 {

class ChannelGroup : public QFrame {
    Q_OBJECT

public:
    // `channel` is 1..4; the controls get the object names of the window's
    // template ("ctl1009" + channel - 1 for the bar, and so on).
    ChannelGroup(int channel, const kv840::DialogUnits& units, QWidget* parent = nullptr);

    int channel() const { return m_channel; }

    // The fixed properties: colours, fonts, texts, the range from the settings
    // and the idle state (value 0, setpoint 0, "OFF", lamps off).
    void setup(const CAppSettings& settings, const kv840::TextSource& texts);
    // Scale ends from the settings: the bar takes them only when the minimum is
    // not above the maximum, the strip whenever they differ from its own.
    void setRange(int minimum, int maximum);
    // What one refresh decided for this channel.
    void apply(const kv840::ChannelView& view);
    void setCaption(const QString& text);
    void startTrend();
    void stopTrend();

    CTemperatureBar* bar() const { return m_bar; }
    CGraphLegend* trend() const { return m_trend; }
    CXLabel* valueDisplay() const { return m_value; }
    CXLabel* caption() const { return m_caption; }
    CXLed* faultLamp() const { return m_fault; }
    CXLed* loadRelayLamp() const { return m_relay; }

signals:
    void barDoubleClicked(int channel);

private:
    void buildLayout(const kv840::DialogUnits& units);

    int m_channel;
    CXLabel* m_caption = nullptr;
    CTemperatureBar* m_bar = nullptr;
    CGraphLegend* m_trend = nullptr;
    CXLabel* m_value = nullptr;
    CXLed* m_relay = nullptr;
    CXLed* m_fault = nullptr;
};

} // namespace kv840
