/*
 * Builds and drives one channel panel: a caption, temperature bar, trend strip, value label and
 * two lamps placed in a grid whose sizes come from dialog units. The constructor creates the
 * widgets once; setup() then gives them colours, fonts, texts, the range from the settings and the
 * idle state, and apply() pushes each refresh's ChannelView into them. All widgets are children of
 * the frame, so Qt deletes them with it, and later calls only change their state. A double click
 * on the bar is re-emitted with this group's channel number.
 */
#include "channel_group.h"

#include "app_settings.h"
#include "temperature_bar.h"
#include "trend_strip.h"
#include "xlabel.h"
#include "xled.h"

#include <QGridLayout>
#include <QHBoxLayout>

namespace {

using kv840::colourFromRef;

// Template of a channel group, in dialog units.
constexpr int kCaptionHeightDu = 10;
constexpr int kBarWidthDu = 33;
constexpr int kTrendWidthDu = 287;
constexpr int kTrendHeightDu = 126;
constexpr int kValueWidthDu = 81;
constexpr int kLampWidthDu = 98;
constexpr int kLampHeightDu = 23;
constexpr int kMarginDu = 3;

// Template control ids of channel 1; channels 2..4 follow on.
constexpr int kBarId = 1009;
constexpr int kValueId = 1013;
constexpr int kCaptionId = 1018;
constexpr int kTrendId = 1022;
constexpr int kFaultId = 1026;
constexpr int kRelayId = 1030;

constexpr int kValuePoints = 15;
constexpr int kCaptionPoints = 10;
constexpr int kFaultPoints = 15;
constexpr int kRelayPoints = 10;

constexpr QColor kCaptionBackground{0, 0, 150};
constexpr QColor kCaptionText{230, 230, 230};
constexpr QColor kFaultOff{106, 40, 42};
constexpr QColor kFaultOn{255, 40, 42};
constexpr QColor kRelayOff{0, 100, 0};
constexpr QColor kRelayOn{0, 200, 0};
constexpr QColor kLampTextOff{180, 180, 180};
constexpr QColor kLampTextOn{255, 255, 0};

// Ids run on per channel, so channel must be 1-based: kBarId 1009 with channel 1 gives "ctl1009",
// and with channel 3 gives "ctl1011".
QString controlName(int firstId, int channel) {
    return QStringLiteral("ctl%1").arg(firstId + channel - 1);
}

// Each case first checks the lamp's current state, so a refresh that repeats the same state makes
// no call and causes no redraw. Off only calls setOn(false). On clears blinking before lighting
// the lamp.
void applyLamp(CXLed& lamp, kv840::Lamp state) {
    switch (state) {
    case kv840::Lamp::Off:
        if (lamp.isOn()) {
            lamp.setOn(false);
        }
        break;
    case kv840::Lamp::On:
        if (lamp.isBlinking()) {
            lamp.setBlinking(false);
        }
        if (!lamp.isOn()) {
            lamp.setOn(true);
        }
        break;
    case kv840::Lamp::Blinking:
        // Started only when it was not blinking, so the phase runs on undisturbed.
        if (!lamp.isBlinking()) {
            lamp.setBlinking(true);
        }
        break;
    }
}

} // namespace

namespace kv840 {

// buildLayout must run before the connect, because m_bar stays null until it has run.
ChannelGroup::ChannelGroup(int channel, const kv840::DialogUnits& units, QWidget* parent)
    : QFrame(parent), m_channel(channel) {
    setObjectName(QStringLiteral("channelGroup%1").arg(channel));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(1);
    buildLayout(units);
    connect(m_bar, &CTemperatureBar::doubleClicked, this,
            [this] { emit barDoubleClicked(m_channel); });
}

// Row 0 holds the caption across both columns. The bar spans rows 1 and 2 of column 0. The strip
// is in row 1 and the lamp row in row 2 of column 1. Only row 1 and column 1 stretch, so extra
// height goes to the bar and strip, and extra width to the strip and lamps.
void ChannelGroup::buildLayout(const kv840::DialogUnits& units) {
    m_caption = new CXLabel(this);
    m_caption->setObjectName(controlName(kCaptionId, m_channel));
    m_bar = new CTemperatureBar(this);
    m_bar->setObjectName(controlName(kBarId, m_channel));
    m_trend = new CGraphLegend(this);
    m_trend->setObjectName(controlName(kTrendId, m_channel));
    m_value = new CXLabel(this);
    m_value->setObjectName(controlName(kValueId, m_channel));
    m_relay = new CXLed(this);
    m_relay->setObjectName(controlName(kRelayId, m_channel));
    m_fault = new CXLed(this);
    m_fault->setObjectName(controlName(kFaultId, m_channel));

    // The x and y conversions of units turn template dialog units into pixels for the window's
    // font.
    m_bar->setFixedWidth(units.x(kBarWidthDu));
    m_trend->setMinimumSize(units.size(kTrendWidthDu, kTrendHeightDu));
    m_trend->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_bar->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_value->setMinimumSize(units.size(kValueWidthDu, kLampHeightDu));
    m_relay->setMinimumSize(units.size(kLampWidthDu, kLampHeightDu));
    m_fault->setMinimumSize(units.size(kLampWidthDu, kLampHeightDu));
    // The value display and both lamps keep the template height but may share extra width.
    for (QWidget* w : {static_cast<QWidget*>(m_value), static_cast<QWidget*>(m_relay),
                       static_cast<QWidget*>(m_fault)}) {
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        w->setFixedHeight(units.y(kLampHeightDu));
    }

    auto* lamps = new QHBoxLayout;
    lamps->setSpacing(units.x(kMarginDu));
    // The stretch factors are the template widths, so extra width is shared 81:98:98 between
    // value, relay and fault.
    lamps->addWidget(m_value, kValueWidthDu);
    lamps->addWidget(m_relay, kLampWidthDu);
    lamps->addWidget(m_fault, kLampWidthDu);

    auto* grid = new QGridLayout(this);
    const int margin = units.x(kMarginDu);
    grid->setContentsMargins(margin, margin, margin, margin);
    grid->setHorizontalSpacing(margin);
    grid->setVerticalSpacing(units.y(kMarginDu));
    grid->addWidget(m_caption, 0, 0, 1, 2);
    grid->addWidget(m_bar, 1, 0, 2, 1);
    grid->addWidget(m_trend, 1, 1);
    grid->addLayout(lamps, 2, 1);
    grid->setRowStretch(1, 1);
    grid->setColumnStretch(1, 1);

    // The caption's bold text needs a little more than the template's ten units.
    m_caption->SetFontSize(kCaptionPoints);
    // Takes the larger of ten units in pixels and the font height plus 4: with 16 px against a 15
    // px font, 15 + 4 = 19 wins.
    m_caption->setFixedHeight(
        std::max(units.y(kCaptionHeightDu), m_caption->fontMetrics().height() + 4));
}

// The channel number picks the caption row and the range pair, so m_channel must be 1..4, or the
// four-element arrays below are indexed out of bounds. Each call also resets the value, setpoint
// and lamps to idle.
void ChannelGroup::setup(const CAppSettings& settings, const kv840::TextSource& texts) {
    const QColor background = colourFromRef(static_cast<uint32_t>(settings.gdi_color_bk));
    const QColor text = colourFromRef(static_cast<uint32_t>(settings.gdi_color_text));

    m_caption->SetFontSize(kCaptionPoints);
    m_caption->setBackgroundColour(kCaptionBackground);
    m_caption->setTextColour(kCaptionText);
    // Caption rows are consecutive from kChannel1, so channel 2 reads row kChannel1 + 1.
    setCaption(texts.text(kv840::row::kChannel1 + m_channel - 1));

    m_bar->setBackgroundColour(background);
    m_bar->setScaleColour(text);
    m_bar->setValue(0.0f);
    m_bar->setSetpoint(0.0f);

    m_value->SetFontSize(kValuePoints);
    m_value->setBackgroundColour(colourFromRef(static_cast<uint32_t>(settings.gdi_color_bk_value)));
    m_value->setTextColour(colourFromRef(static_cast<uint32_t>(settings.gdi_color_text_value)));
    m_value->setSuffix(texts.text(kv840::row::kUnit));
    // The unit suffix stays hidden while the display shows the OFF text. apply() shows it when a
    // view sets unitShown.
    m_value->setSuffixOff(true);
    m_value->setText(texts.text(kv840::row::kOff));

    m_trend->setTraceColour(CGraphLegend::kTraceColour);
    m_trend->setScaleColour(CGraphLegend::kScaleColour);
    m_trend->setBackgroundColour(CGraphLegend::kBackgroundColour);
    m_trend->setCrosshairColour(CGraphLegend::kCrosshairColour);
    m_trend->setSetpointColour(CGraphLegend::kSetpointColour);
    m_trend->setMinutesAcross(10);
    m_trend->setSetpoint(0.0f);

    // Index m_channel - 1 picks the pair, so channel 3 takes range_min_3 and range_max_3.
    const int minima[] = {settings.range_min_1, settings.range_min_2, settings.range_min_3,
                          settings.range_min_4};
    const int maxima[] = {settings.range_max_1, settings.range_max_2, settings.range_max_3,
                          settings.range_max_4};
    setRange(minima[m_channel - 1], maxima[m_channel - 1]);

    m_fault->setColours(kFaultOff, kFaultOn, kLampTextOff, kLampTextOn);
    m_fault->SetFontSize(kFaultPoints);
    m_fault->setCaption(texts.text(kv840::row::kFault));
    m_fault->setOn(false);
    m_relay->setColours(kRelayOff, kRelayOn, kLampTextOff, kLampTextOn);
    m_relay->SetFontSize(kRelayPoints);
    m_relay->setCaption(texts.text(kv840::row::kLoadRelay));
    m_relay->setOn(false);
}

// Ints are compared with the strip's floats by exact equality, so an unchanged pair makes no
// redraw. With minimum 50 and maximum 20, the bar keeps its old scale while the strip takes
// 50..20.
void ChannelGroup::setRange(int minimum, int maximum) {
    if (minimum <= maximum) {
        m_bar->setRange(static_cast<float>(minimum), static_cast<float>(maximum));
    }
    if (m_trend->minimum() != static_cast<float>(minimum) ||
        m_trend->maximum() != static_cast<float>(maximum)) {
        // The strip draws a span of zero as an empty scale, so it takes any pair.
        m_trend->setRange(static_cast<float>(minimum), static_cast<float>(maximum));
        m_trend->update();
    }
}

// A view without a setpoint leaves the last one in place. The strip is redrawn only when the
// setpoint changed or was hidden, while the bar gets it on every call. Each call appends exactly
// one trend point.
void ChannelGroup::apply(const kv840::ChannelView& view) {
    if (view.setpoint) {
        const auto setpoint = static_cast<float>(*view.setpoint);
        if (!m_trend->setpointShown() || m_trend->setpoint() != setpoint) {
            m_trend->setSetpoint(setpoint);
            m_trend->setSetpointShown(true);
            m_trend->update();
        }
        m_bar->setSetpoint(setpoint);
    }
    m_bar->setValue(static_cast<float>(view.barValue));
    m_trend->AddValue(static_cast<float>(view.trendPoint));

    m_value->setText(view.valueText);
    // A view with unitShown false hides the unit suffix.
    m_value->setSuffixOff(!view.unitShown);
    m_value->setBackgroundColour(colourFromRef(view.valueBackground));
    m_value->setTextColour(colourFromRef(view.valueTextColour));
    m_caption->setText(view.caption);

    applyLamp(*m_fault, view.faultLamp);
    applyLamp(*m_relay, view.loadRelayLamp);
}

void ChannelGroup::setCaption(const QString& text) {
    m_caption->setText(text);
}

void ChannelGroup::startTrend() {
    m_trend->StartTrend();
}

void ChannelGroup::stopTrend() {
    m_trend->StopTrend();
}

} // namespace kv840
