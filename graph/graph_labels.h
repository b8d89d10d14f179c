// Texts of the graph's labels and read-out, and where they stand. No Qt here.
#pragma once

#include "graph_layout.h"

#include <string>

namespace kv840 {

/// Calendar fields of an OLE Automation date; every field is -1 when the date lies outside
/// the years 100 .. 9999 (or is not a number).
struct DateFields {
    int year = -1;
    int month = -1;
    int day = -1;
    int hour = -1;
    int minute = -1;
    int second = -1;
    friend bool operator==(const DateFields&, const DateFields&) = default;
};

/// Days since 30 December 1899; the fraction is the time of day, taken as it stands for
/// negative dates too. Rounded to the nearest second.
DateFields oleDateFields(double date);

/// The OLE Automation date of a calendar moment (for hosts and tests); the inverse of
/// oleDateFields() for dates from 1900 on.
double oleDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

/// A value axis label: "%.1f" above 9 in magnitude, "%.3f" otherwise.
std::string valueLabel(double value);
/// The label at the zero line, with its trailing space.
inline constexpr char kZeroLabel[] = "0.0 ";

/// The two lines of a time axis label: "hh:mm:ss" and "d.m.yyyy".
struct TimeLabel {
    std::string time;
    std::string date;
};
TimeLabel timeLabel(double date);

/// The two lines of the cursor read-out.
struct ReadoutText {
    std::string time;  ///< "X: hh:mm:ss d.m.yyyy"
    std::string value; ///< "Y: %.1f"
};
ReadoutText readoutText(double date, double value);

/// A rectangle of text or of the read-out box: left, top, width, height.
struct TextBox {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const TextBox&, const TextBox&) = default;
};

/// A value label measured `width` x `height`: right edge `gap` left of L, centred on `y`,
/// moved down to T or up to B - height when it would stick out.
TextBox valueLabelBox(int y, int width, int height, const PlotArea& plot, int gap);

/// A time label measured `width` x `height`: top `gap` below B, centred on `x`, but starting
/// at L or ending at R when it would pass either.
TextBox timeLabelBox(int x, int width, int height, const PlotArea& plot, int gap);

/// The read-out box beside the cursor at (`x`, `y`) for texts `textWidth` wide (the wider
/// line) and `textHeight` high (both lines): right of the cursor unless that comes too close
/// to R, below it unless that reaches B.
TextBox readoutBox(int x, int y, int textWidth, int textHeight, const PlotArea& plot);

/// Texts stand this far in from the read-out box's left and top edges.
inline constexpr int kReadoutPadding = 3;

} // namespace kv840
