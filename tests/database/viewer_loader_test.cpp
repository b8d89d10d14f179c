// The viewer's loaders over files of hand-made rows: the chosen days, the
// drop between logging runs, null values, and the event steps replayed into
// an event list.
#include "event_list.h"
#include "viewer_data.h"
#include "viewer_test_support.h"

#include <QDate>
#include <algorithm>
#include <string>

namespace kv840::test {
namespace {

// Temperature column index. The next index, kTemp1 + 1, is a second temperature column in the
// tests below.
constexpr int kTemp1 = column::kTemperature;

// Keeps only the times of the points, in order, so a whole curve's times can be compared at once.
std::vector<double> times(const std::vector<ViewerPoint>& points) {
    std::vector<double> result;
    for (const ViewerPoint& p : points) {
        result.push_back(p.time);
    }
    return result;
}

// Rows on 3, 4 and 6 May 2010 (none on the 5th), including the first and the
// last second of the 4th and the first second of the 7th.
class ViewerPeriodTest : public ::testing::Test {
protected:
    void SetUp() override {
        file.add(ole(2010, 5, 3, 12, 0, 0), 3.0);
        file.add(ole(2010, 5, 4, 0, 0, 0), 40.0);
        file.add(ole(2010, 5, 4, 12, 0, 0), 41.0);
        file.add(ole(2010, 5, 4, 23, 59, 59), 42.0);
        file.add(ole(2010, 5, 6, 8, 0, 0), 6.0);
        file.add(ole(2010, 5, 7, 0, 0, 0), 7.0);
    }
    // Runs LoadSeries over the fixture and keeps only the values. Each fixture row has its own
    // value, so the values name the rows that were chosen. EXPECT rather than ASSERT still returns
    // whatever was loaded when the load fails.
    std::vector<double> load(QDate from, QDate to) {
        std::vector<ViewerPoint> points;
        const ViewerLoadResult result = LoadSeries(file.db(), kTemp1, from, to, points);
        EXPECT_TRUE(result.ok) << result.error.description.toStdString();
        std::vector<double> values;
        for (const ViewerPoint& p : points) {
            values.push_back(p.value);
        }
        return values;
    }
    ViewerFile file;
};

TEST_F(ViewerPeriodTest, ChosenDaysSelectTheirRowsFromMidnightToTheLastSecond) {
    // The 4th alone gives its midnight row and its 23:59:59 row, and nothing from the 3rd or the
    // 6th.
    EXPECT_EQ(load(QDate(2010, 5, 4), QDate(2010, 5, 4)), (std::vector<double>{40, 41, 42}));
    EXPECT_EQ(load(QDate(2010, 5, 4), QDate(2010, 5, 6)), (std::vector<double>{40, 41, 42, 6}));
    // A period through the 7th takes in the row at midnight starting the 7th.
    EXPECT_EQ(load(QDate(2010, 5, 3), QDate(2010, 5, 7)),
              (std::vector<double>{3, 40, 41, 42, 6, 7}));
}

TEST_F(ViewerPeriodTest, DaysWithoutRowsAndFromAfterToAreEmptyButNoFailure) {
    EXPECT_TRUE(load(QDate(2010, 5, 5), QDate(2010, 5, 5)).empty());
    EXPECT_TRUE(load(QDate(2011, 1, 1), QDate(2011, 1, 31)).empty());
    // A start after the end selects nothing, but it is not an error.
    EXPECT_TRUE(load(QDate(2010, 5, 6), QDate(2010, 5, 4)).empty());

    // Pre-filled so the check below shows that an empty period clears the steps.
    std::vector<ViewerEventStep> steps{{1, 0, 1.0}};
    EXPECT_TRUE(LoadErrorList(file.db(), QDate(2010, 5, 5), QDate(2010, 5, 5), steps).ok);
    EXPECT_TRUE(steps.empty());
    // An empty result raises no message.
    EXPECT_TRUE(file.messages().take().empty());
}

TEST_F(ViewerPeriodTest, InvalidDateLeavesItsSideOpen) {
    // With no start date the period runs from the first row up to the end of the 4th. With no end
    // date it runs from the 6th to the last row.
    EXPECT_EQ(load(QDate(), QDate(2010, 5, 4)), (std::vector<double>{3, 40, 41, 42}));
    EXPECT_EQ(load(QDate(2010, 5, 6), QDate()), (std::vector<double>{6, 7}));
    EXPECT_EQ(load(QDate(), QDate()).size(), 6u);
}

TEST_F(ViewerPeriodTest, ValuesThatLookLikeSqlStayValues) {
    // The period is bound, never spliced into the statement: the text of the
    // query is the same whatever the days, and holds no date at all.
    const std::string sql = viewerPeriodQuery(file.db(), {kTemp1});
    // The period enters only through the two placeholders ?1 and ?2.
    EXPECT_NE(sql.find("BETWEEN ?1 AND ?2"), std::string::npos) << sql;
    EXPECT_EQ(sql.find("2010"), std::string::npos) << sql;
}

TEST_F(ViewerPeriodTest, PeriodQueryReadsTheTimeIndexNotTheWholeTable) {
    RawDb raw(file.path());
    std::string plan;
    for (const auto& row :
         raw.rows("EXPLAIN QUERY PLAN " + viewerPeriodQuery(file.db(), {kTemp1}))) {
        plan += row.back() + "\n";
    }
    EXPECT_NE(plan.find("USING INDEX KV840_table_Time"), std::string::npos) << plan;
    // With no temporary B-tree, the time order comes from the index and not from a separate sort.
    EXPECT_EQ(plan.find("USE TEMP B-TREE"), std::string::npos) << plan; // no sort of its own
}

TEST_F(ViewerPeriodTest, EngineFailureIsReportedWithItsSourceAndTheEnginesText) {
    RawDb raw(file.path());
    // Renaming the table makes the loader's query fail inside SQLite.
    raw.exec("ALTER TABLE KV840_table RENAME TO other");
    std::vector<ViewerPoint> points;
    const ViewerLoadResult result = LoadSeries(file.db(), kTemp1, QDate(), QDate(), points);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error.source, QStringLiteral("SQLite"));
    EXPECT_TRUE(result.error.description.contains(QStringLiteral("no such table")))
        << result.error.description.toStdString();

    // A closed database makes the event loader fail too.
    file.db().Close();
    std::vector<ViewerEventStep> steps;
    EXPECT_FALSE(LoadErrorList(file.db(), QDate(), QDate(), steps).ok);
}

TEST(ViewerSeriesTest, LoggingRunsDropToZeroAndNullValuesAreNotDrawn) {
    ViewerFile file;
    const double t0 = ole(2010, 5, 4, 8, 0, 0);
    const double t1 = ole(2010, 5, 4, 8, 0, 1);
    const double t2 = ole(2010, 5, 4, 8, 0, 2);
    const double t3 = ole(2010, 5, 4, 14, 0, 0);
    const double t4 = ole(2010, 5, 4, 14, 0, 1);
    // The fourth argument marks a run start. On the file's first row it adds no drop, because no
    // earlier row exists.
    file.add(t0, 20.0, 0, true); // first row of the file: no drop before it
    file.add(t1, 21.0);
    file.add(t2, std::nullopt); // sensor fault: logged as null
    file.add(t3, 30.0, 0, true);
    file.add(t4, std::nullopt, 0, false);

    std::vector<ViewerPoint> points;
    ASSERT_TRUE(LoadSeries(file.db(), kTemp1, QDate(2010, 5, 4), QDate(2010, 5, 4), points).ok);
    // The curve falls to zero at the last row before the second run (whose
    // value was null) and rises from zero where the run starts.
    ASSERT_EQ(times(points), (std::vector<double>{t0, t1, t2, t3, t3}));
    const std::vector<double> expected{20, 21, 0, 0, 30};
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].value, expected[i]) << "point " << i;
    }
}

TEST(ViewerSeriesTest, OnePassGivesEverySeriesAndTheEventsAsSeparateLoadsDo) {
    ViewerFile file;
    for (int i = 0; i < 40; ++i) {
        // temp1 is null at rows 5, 18 and 31, and temp2 is null on every third row. Runs start at
        // rows 0, 17 and 34. The mask (i / 4) % 3 * 4 cycles through 0, 4 and 8, changing every
        // fourth row, so the events have steps.
        const bool gap = i % 13 == 5;
        file.add({QStringLiteral("Time"), QStringLiteral("Event"), QStringLiteral("temp1"),
                  QStringLiteral("temp2"), QStringLiteral("lumora_error")},
                 {ole(2010, 5, 4, 8, i, 0),
                  i % 17 == 0 ? DBValue(QStringLiteral("EVENT_START")) : DBValue(QString()),
                  gap ? DBValue() : DBValue(20.0 + i), i % 3 == 0 ? DBValue() : DBValue(int64_t{i}),
                  DBValue(int64_t{(i / 4) % 3 * 4})});
    }
    // kTemp1 appears twice to show that a repeated column gives a second, identical series.
    const std::vector<int> columns{kTemp1, kTemp1 + 1, kTemp1};
    std::vector<std::vector<ViewerPoint>> series;
    std::vector<ViewerEventStep> steps;
    ASSERT_TRUE(
        LoadPeriod(file.db(), columns, QDate(2010, 5, 4), QDate(2010, 5, 4), series, &steps).ok);
    ASSERT_EQ(series.size(), 3u);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        std::vector<ViewerPoint> alone;
        ASSERT_TRUE(
            LoadSeries(file.db(), columns[i], QDate(2010, 5, 4), QDate(2010, 5, 4), alone).ok);
        ASSERT_EQ(series[i].size(), alone.size()) << "series " << i;
        for (std::size_t p = 0; p < alone.size(); ++p) {
            EXPECT_EQ(series[i][p].time, alone[p].time);
            EXPECT_EQ(series[i][p].value, alone[p].value);
        }
    }
    // temp2's 14 nulls against temp1's 3 leave temp2 with fewer points. The run-start drops add
    // the same number of points to both.
    EXPECT_GT(series[0].size(), series[1].size()); // the columns differ, so the test does
    std::vector<ViewerEventStep> alone;
    ASSERT_TRUE(LoadErrorList(file.db(), QDate(2010, 5, 4), QDate(2010, 5, 4), alone).ok);
    ASSERT_EQ(steps.size(), alone.size());
    EXPECT_FALSE(steps.empty());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].raised, alone[i].raised);
        EXPECT_EQ(steps[i].ended, alone[i].ended);
        EXPECT_EQ(steps[i].time, alone[i].time);
    }
}

TEST(ViewerSeriesTest, IntegerAndRealCountAsTheirValueOtherTypesAsZeroNullTimeAddsNothing) {
    ViewerFile file;
    RawDb raw(file.path());
    // Written from outside the program, as an old or foreign file might hold them.
    raw.exec("INSERT INTO KV840_table (Time, device_status) VALUES (40302.5, 7), (40302.6, 2.5), "
             "(40302.7, 'warm'), (NULL, 99), ('yesterday', 98), (40302.8, x'01')");
    std::vector<ViewerPoint> points;
    ASSERT_TRUE(LoadSeries(file.db(), column::kDeviceStatus, QDate(), QDate(), points).ok);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0].value, 7.0);
    EXPECT_EQ(points[1].value, 2.5);
    EXPECT_EQ(points[2].value, 0.0);
    EXPECT_EQ(points[3].value, 0.0);
    EXPECT_EQ(points[3].time, 40302.8);
}

TEST(ViewerSeriesTest, ColumnsThatAreNoMeasurementAreRefused) {
    ViewerFile file;
    std::vector<ViewerPoint> points;
    EXPECT_FALSE(LoadSeries(file.db(), column::kTime, QDate(), QDate(), points).ok);
    EXPECT_FALSE(LoadSeries(file.db(), column::kCount, QDate(), QDate(), points).ok);
}

// The points and steps of a period worked out the plain way: every row of the period query
// read through a statement, one column at a time. The loaders must give exactly these.
struct PlainLoad {
    // One point list per requested column, in the order the columns were asked for.
    std::vector<std::vector<ViewerPoint>> series;
    std::vector<ViewerEventStep> steps;
};

// The reference load reads result column 0 as the time and column 1 as a run-start flag. Column 2
// is the event mask from kProgramEvents, placed first in the selection. Column 3 + i is the i-th
// requested column.
PlainLoad plainLoad(CMeasurementDB& db, const std::vector<int>& columns, ViewerDateRange range) {
    PlainLoad load;
    load.series.resize(columns.size());
    std::vector<int> selected{column::kProgramEvents};
    selected.insert(selected.end(), columns.begin(), columns.end());
    DBStatement query(db.connection(), viewerPeriodQuery(db, selected));
    EXPECT_TRUE(query.ok() && query.bind(1, range.from) && query.bind(2, range.to));
    double previousTime = 0.0;
    uint32_t previousMask = 0;
    while (query.step() == DBStatement::Step::Row) {
        const double time = query.columnDouble(0);
        // A run start counts only after an earlier row, so the first row in time order never adds
        // a drop.
        const bool runStart = previousTime > 0.0 && query.columnInt(1) != 0;
        for (std::size_t i = 0; i < columns.size(); ++i) {
            // A drop adds a zero at the previous row's time and a zero at this row's time, before
            // this row's own value.
            if (runStart) {
                load.series[i].push_back({previousTime, 0.0});
                load.series[i].push_back({time, 0.0});
            }
            const int result = 3 + static_cast<int>(i);
            const int type = query.columnType(result);
            // Integer and real cells give their value and NULL gives no point. Any other type,
            // such as text or blob, gives a point at zero.
            if (type == SQLITE_FLOAT || type == SQLITE_INTEGER) {
                load.series[i].push_back({time, query.columnDouble(result)});
            } else if (type != SQLITE_NULL) {
                load.series[i].push_back({time, 0.0});
            }
        }
        previousTime = time;
        // A null mask leaves previousMask as it was, so it adds no step. Example: going from 4 to
        // 6, changed is 2, raised is 2 and ended is 0. Going from 6 to 2, changed is 4, raised is
        // 0 and ended is 4.
        if (!query.isNull(2)) {
            const auto mask = static_cast<uint32_t>(query.columnInt(2));
            if (const uint32_t changed = mask ^ previousMask; changed != 0) {
                load.steps.push_back({changed & mask, changed & previousMask, time});
            }
            previousMask = mask;
        }
    }
    return load;
}

TEST(ViewerSeriesTest, LoadsGiveThePointsAndStepsOfAPlainScanOfTheRows) {
    ViewerFile file;
    RawDb raw(file.path());
    // Rows as the logger writes them (two runs; a sensor fault; the link lost, with the
    // device's values null and the mask carrying it), then rows from outside the program:
    // text, blob and integer values, a text mask, times out of rowid order and equal times.
    const uint32_t lost = event::kNoCommunication;
    std::string rows;
    for (int i = 0; i < 60; ++i) {
        // Rows 20 to 25 have the link lost: every value there is NULL and the mask carries the
        // lost bit.
        const bool linkLost = i >= 20 && i < 26;
        const std::string value = [&](double v) {
            return linkLost ? std::string("NULL") : std::to_string(v);
        }(20.0 + i * 0.5);
        rows += (rows.empty() ? "" : ", ") + std::string("(") +
                std::to_string(ole(2010, 5, 4, 8, i, 0)) + ", '" +
                (i == 0 || i == 40 ? "EVENT_START" : "") + "', " +
                (i == 12 || i == 13 ? std::string("NULL") : value) + ", " + value + ", " + value +
                ", " + value + ", " + value + ", " +
                std::to_string((i % 7 == 3 ? 4u : 0u) | (linkLost ? lost : 0u)) + ")";
    }
    raw.exec("INSERT INTO KV840_table (Time, Event, temp1, temp2, temp3, temp4, sp1, "
             "lumora_error) VALUES " +
             rows);
    // The 60 logged rows run from 8:00 to 8:59. The later rows come after them in rowid but lie at
    // 7:30, 9:30 and midnight of the 5th. Two of them share the 9:30 time.
    const double late = ole(2010, 5, 4, 9, 30, 0);
    const double early = ole(2010, 5, 4, 7, 30, 0);
    raw.exec("INSERT INTO KV840_table (Time, Event, temp1, temp2, sp1, lumora_error) VALUES (" +
             std::to_string(late) + ", '', 'warm', x'01', 7, '12'), (" + std::to_string(early) +
             ", 'EVENT_START', 5, 6, 7, NULL), (" + std::to_string(late) +
             ", 'EVENT_START', 8, 9, 10, 1), ('yesterday', '', 1, 1, 1, 1), (NULL, '', 2, 2, "
             "2, 2), (" +
             std::to_string(ole(2010, 5, 5, 0, 0, 0)) + ", '', 3, 3, 3, 3)");

    const std::vector<int> columns{column::kTemperature, column::kTemperature + 1,
                                   column::kTemperature + 2, column::kTemperature + 3,
                                   column::kSetpoint};
    // The periods are both sides open, the 4th, a bare range from 8:10 to 8:45 in day fractions,
    // and an open-ended period from the 6th that holds no logged day.
    const ViewerDateRange ranges[] = {viewerDateRange(QDate(), QDate()),
                                      viewerDateRange(QDate(2010, 5, 4), QDate(2010, 5, 4)),
                                      {ole(2010, 5, 4, 8, 10, 0), ole(2010, 5, 4, 8, 45, 0)},
                                      viewerDateRange(QDate(2010, 5, 6), QDate())};
    for (const ViewerDateRange& range : ranges) {
        SCOPED_TRACE(std::to_string(range.from) + " .. " + std::to_string(range.to));
        const PlainLoad expected = plainLoad(file.db(), columns, range);
        std::vector<std::vector<ViewerPoint>> series;
        std::vector<ViewerEventStep> steps;
        ASSERT_TRUE(LoadPeriod(file.db(), columns, range, series, &steps).ok);
        ASSERT_EQ(series.size(), columns.size());
        for (std::size_t i = 0; i < columns.size(); ++i) {
            ASSERT_EQ(series[i].size(), expected.series[i].size()) << "series " << i;
            for (std::size_t p = 0; p < series[i].size(); ++p) {
                EXPECT_EQ(series[i][p].time, expected.series[i][p].time) << i << ":" << p;
                EXPECT_EQ(series[i][p].value, expected.series[i][p].value) << i << ":" << p;
            }
        }
        ASSERT_EQ(steps.size(), expected.steps.size());
        for (std::size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].raised, expected.steps[i].raised) << "step " << i;
            EXPECT_EQ(steps[i].ended, expected.steps[i].ended) << "step " << i;
            EXPECT_EQ(steps[i].time, expected.steps[i].time) << "step " << i;
        }
    }
    // The fixture holds what it is meant to: the day has the drops of three run starts (the
    // first row in time order has none), fewer points where values were null, and the lost
    // link's steps.
    const PlainLoad day =
        plainLoad(file.db(), columns, viewerDateRange(QDate(2010, 5, 4), QDate(2010, 5, 4)));
    // sp1 has the same nulls as temp1 except rows 12 and 13, and the other extra rows give both of
    // them a point. So temp1 ends up exactly two points short.
    EXPECT_EQ(day.series[0].size() + 2, day.series[4].size());
    // sp1 holds no zero value of its own, so its zeros are the three run starts' two drop points
    // each.
    EXPECT_EQ(std::count_if(day.series[4].begin(), day.series[4].end(),
                            [](const ViewerPoint& p) { return p.value == 0.0; }),
              6);
    EXPECT_TRUE(std::any_of(day.steps.begin(), day.steps.end(),
                            [lost](const ViewerEventStep& s) { return s.raised == lost; }));
}

// The event list the viewer shows after replaying the steps of a load.
struct ReplayedList {
    explicit ReplayedList(const std::vector<ViewerEventStep>& steps) {
        // Registered before the replay, so reported holds the last row count the list announced.
        // It stays -1 if none was announced.
        list.setRowCountListener([this](int count) { reported = count; });
        applyEventSteps(list, steps);
    }
    // Declared before list, so its texts exist when list is built from them.
    EnglishTexts english;
    CListErrors list{english.texts, SystemClock::instance()};
    int reported = -1;
};

TEST(ViewerEventsTest, MaskChangesBecomeRaisedAndEndedBitsAtTheirRows) {
    ViewerFile file;
    // The five masks are one second apart. The first is 0 and equals the starting mask, so it adds
    // no step.
    const std::vector<int64_t> masks{0, 4, 6, 2, 0};
    std::vector<double> at;
    for (std::size_t i = 0; i < masks.size(); ++i) {
        at.push_back(ole(2010, 5, 4, 10, 0, static_cast<int>(i)));
        file.add(at.back(), 1.0, masks[i]);
    }
    file.add(ole(2010, 5, 4, 10, 1, 0), 1.0, std::nullopt); // a null mask changes nothing

    std::vector<ViewerEventStep> steps;
    ASSERT_TRUE(LoadErrorList(file.db(), QDate(2010, 5, 4), QDate(2010, 5, 4), steps).ok);
    ASSERT_EQ(steps.size(), 4u);
    // 0 to 4 raises 4, 4 to 6 raises 2, 6 to 2 ends 4, and 2 to 0 ends 2.
    const ViewerEventStep expected[] = {{4, 0, at[1]}, {2, 0, at[2]}, {0, 4, at[3]}, {0, 2, at[4]}};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(steps[i].raised, expected[i].raised) << "step " << i;
        EXPECT_EQ(steps[i].ended, expected[i].ended) << "step " << i;
        EXPECT_EQ(steps[i].time, expected[i].time) << "step " << i;
    }

    ReplayedList replay(steps);
    // Each raised bit becomes one row, and both have ended, so nothing remains active.
    ASSERT_EQ(replay.list.rowCount(), 2);
    EXPECT_EQ(replay.reported, 2);
    EXPECT_EQ(replay.list.activeMask(), 0u);
    // Past rows by time of raising: the bit of 4 first, then the bit of 2.
    EXPECT_EQ(replay.list.rows()[0].code, 4);
    EXPECT_EQ(replay.list.rows()[0].time, at[1]);
    EXPECT_EQ(replay.list.rows()[1].code, 2);
    EXPECT_EQ(replay.list.rows()[1].active, 0);
}

TEST(ViewerEventsTest, EventActiveAtTheEndOfThePeriodShowsAsPast) {
    ViewerFile file;
    file.add(ole(2010, 5, 4, 10, 0, 0), 1.0, 0);
    file.add(ole(2010, 5, 4, 10, 0, 1), 1.0, 8);
    file.add(ole(2010, 5, 4, 10, 0, 2), 1.0, 8);
    std::vector<ViewerEventStep> steps;
    ASSERT_TRUE(LoadErrorList(file.db(), QDate(), QDate(), steps).ok);
    // The repeated mask 8 on the third row changes nothing, so the only step is the raise.
    ASSERT_EQ(steps.size(), 1u);

    ReplayedList replay(steps);
    ASSERT_EQ(replay.list.rowCount(), 1);
    EXPECT_EQ(replay.list.rows()[0].code, 8);
    EXPECT_EQ(replay.list.rows()[0].active, 0);
    EXPECT_EQ(replay.list.activeMask(), 0u);
}

TEST(ViewerEventsTest, MoreEventsThanTheListHoldsKeepTheNewest) {
    std::vector<ViewerEventStep> steps;
    // 150 raise-and-end pairs of bit 8, a day apart, each ending half a day after it is raised.
    for (int i = 0; i < 150; ++i) {
        steps.push_back({8, 0, 40000.0 + i});
        steps.push_back({0, 8, 40000.0 + i + 0.5});
    }
    ReplayedList replay(steps);
    ASSERT_EQ(replay.list.rowCount(), static_cast<int>(CListErrors::kCapacity));
    EXPECT_EQ(replay.reported, static_cast<int>(CListErrors::kCapacity));
    // The oldest kept row was raised at 40050 and the newest at 40149, so the earliest pairs were
    // dropped.
    EXPECT_EQ(replay.list.rows().front().time, 40050.0);
    EXPECT_EQ(replay.list.rows().back().time, 40149.0);

    // A new replay replaces what the list held.
    applyEventSteps(replay.list, {{2, 0, 1.0}});
    EXPECT_EQ(replay.list.rowCount(), 1);
}

} // namespace
} // namespace kv840::test
