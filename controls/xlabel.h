#pragma once

#include "label_layout.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

// Text label with its own colours, font size and alignment, and an optional suffix (a unit)
// appended to the text. Line breaks may be written "\r\n" or "\n".
class CXLabel : public QWidget {
    Q_OBJECT

public:
    explicit CXLabel(QWidget* parent = nullptr);
    explicit CXLabel(const QString& text, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text);
    QString suffix() const { return m_suffix; }
    void setSuffix(const QString& suffix);
    bool suffixOff() const { return m_suffixOff; }
    // When set, the suffix is not shown (the value display hides its unit for "OFF").
    void setSuffixOff(bool off);
    // What is drawn: the text, then the suffix unless it is switched off.
    QString displayText() const;

    QColor textColour() const { return m_textColour; }
    void setTextColour(const QColor& c);
    QColor backgroundColour() const { return m_backgroundColour; }
    // Setting an own background colour also switches the system background off.
    void setBackgroundColour(const QColor& c);
    bool systemBackground() const { return m_systemBackground; }
    void setSystemBackground(bool on);

    // Alignment bits of kv840::label_align (centre 1, right 2, vertical centre 4, bottom 8).
    int alignment() const { return m_alignment; }
    void setAlignment(int bits);

    // Same face, given point size, bold.
    void SetFontSize(int points);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawBackground(QPainter& p);
    void drawText(QPainter& p);

    QString m_text;
    QString m_suffix;
    bool m_suffixOff = false;
    QColor m_textColour;
    QColor m_backgroundColour;
    bool m_systemBackground = true;
    int m_alignment = kv840::label_align::kDefault;
    QImage m_frame;
};
