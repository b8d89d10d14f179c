// Logs of regular rows, written quickly in one transaction, for the tests of loading what the
// graph shows: long enough to need summaries, with what makes a line hard to draw (logging
// runs that start after a pause, a sensor without values for a while, event masks changing).
#pragma once

#include "db_test_support.h"
#include "graph_model.h"
#include "measurement_db.h"
#include "viewer_view.h"

#include <QString>
#include <cmath>
#include <cstdint>
#include <sqlite3.h>

namespace kv840::test {

struct LogShape {
    double start = 45000.0; // OLE date of the first row: 15 March 2023, midnight
    int64_t rows = 10000;
    int periodSeconds = 1;
    // Made by a logger opening the file; false: a file from elsewhere without them.
    bool summaries = true;
};

// The table columns the logs fill: the first two temperatures and the first setpoint.
inline constexpr int kLogColumns[] = {column::kTemperature, column::kTemperature + 1,
                                      column::kTemperature + 4};

// Writes the rows of `shape` into a new log at `path`.
inline void writeLog(const QString& path, const LogShape& shape) {
    {
        EnglishTexts english;
        RecordingMessages messages;
        CMeasurementDB writer(english.texts, messages);
        ASSERT_TRUE(writer.SetPath(path));
        ASSERT_EQ(writer.Open(true), db::kOk);
        ASSERT_EQ(writer.OpenTable(true), db::kOk);
    }
    {
        RawDb raw(path);
        raw.exec("BEGIN");
        sqlite3_stmt* insert = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw.handle(),
                                     "INSERT INTO KV840_table (Time, Event, lumora_error, temp1,"
                                     " temp2, sp1) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                                     -1, &insert, nullptr),
                  SQLITE_OK);
        double seconds = 0.0;
        for (int64_t i = 0; i < shape.rows; ++i) {
            // A pause of ten minutes, then a new logging run.
            const bool runStart = i == 0 || i % 70001 == 0;
            if (runStart && i > 0) {
                seconds += 600.0;
            }
            seconds += shape.periodSeconds;
            sqlite3_bind_double(insert, 1, shape.start + seconds / 86400.0);
            if (runStart) {
                sqlite3_bind_text(insert, 2, "EVENT_START", -1, SQLITE_STATIC);
            } else {
                sqlite3_bind_text(insert, 2, "", -1, SQLITE_STATIC);
            }
            sqlite3_bind_int64(insert, 3, (int64_t{1} << ((i / 9001) % 5)) | ((i / 40000) % 2));
            const double wave = std::sin(static_cast<double>(i) / 1800.0);
            const double noise = static_cast<double>((i * 7919) % 13) / 10.0;
            // The first sensor is broken for a while every so often.
            if (i % 50021 < 300) {
                sqlite3_bind_null(insert, 4);
            } else {
                sqlite3_bind_double(insert, 4, 20.0 + 10.0 * wave + noise);
            }
            // One spike early on sets the value scale of every span that holds it.
            sqlite3_bind_double(insert, 5,
                                i == shape.rows / 7 ? 60.0 : -5.0 + 3.0 * wave * wave - noise);
            sqlite3_bind_int64(insert, 6, 25 + (i / 20000) % 3);
            ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        raw.exec("COMMIT");
        if (!shape.summaries) {
            raw.exec("DROP TABLE KV840_summary_minute; DROP TABLE KV840_summary_hour;"
                     " DROP TABLE KV840_summary_info; PRAGMA journal_mode=DELETE");
        }
    }
    if (shape.summaries) {
        // A logger opening the file summarises the rows it did not write.
        EnglishTexts english;
        RecordingMessages messages;
        CMeasurementDB writer(english.texts, messages);
        ASSERT_TRUE(writer.SetPath(path));
        ASSERT_EQ(writer.Open(false), db::kOk);
        ASSERT_EQ(writer.OpenTable(true), db::kOk);
    }
}

// A graph model of `width` x `height` pixels over [from, to] with `series` empty series, laid
// out as a render would; zoomed in `zoomIn` steps and scrolled right `scroll` steps.
inline void setUpGraph(GraphModel& model, int width, int height, double from, double to, int series,
                       int zoomIn = 0, int scroll = 0) {
    for (int s = 0; s < series; ++s) {
        model.AddSeries(0x40c040u + 0x303000u * static_cast<uint32_t>(s));
    }
    model.SetTimeRange(from, to);
    model.setClientSize(width, height);
    model.render();
    for (int i = 0; i < zoomIn; ++i) {
        model.ZoomIn(); // no canvas: each step takes the scale of the render below
        model.render();
    }
    for (int i = 0; i < scroll; ++i) {
        model.ScrollRight();
        model.render();
    }
}

} // namespace kv840::test
