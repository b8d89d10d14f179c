// The generated day of history: the oven's line leaves its setpoint's and comes back on
// a ramp, and the day's events are a few, each raised once.
#include "db_test_support.h"
#include "demo_history.h"
#include "measurement_db.h"

#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <map>

namespace kv840 {
namespace {

struct Row {
    double time; // OLE days
    double oven;
    double ovenSetpoint;
    uint32_t events;
};

std::vector<Row> generateDay(const QString& path) {
    test::EnglishTexts english;
    test::RecordingMessages messages;
    {
        CMeasurementDB db(english.texts, messages);
        EXPECT_TRUE(db.SetPath(path));
        EXPECT_EQ(db.Open(true), db::kOk);
        EXPECT_EQ(db.OpenTable(true), db::kOk);
        DemoHistoryOptions options;
        options.end = toOleDate({2026, 12, 16, 23, 59, 50});
        options.stepSeconds = 5;
        const DemoHistoryResult result = writeDemoHistory(db, options);
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        db.Close();
    }
    std::vector<Row> rows;
    test::RawDb raw(path);
    for (const auto& r :
         raw.rows("select Time, temp1, sp1, lumora_error from KV840_table order by Time")) {
        rows.push_back({std::stod(r[0]), std::stod(r[1]), std::stod(r[2]),
                        static_cast<uint32_t>(std::stoul(r[3]))});
    }
    return rows;
}

TEST(DemoHistoryTest, OvenRampsAndTheDayHasAFewEvents) {
    QTemporaryDir dir;
    const std::vector<Row> rows = generateDay(QDir(dir.path()).filePath("day.mdb"));
    ASSERT_GT(rows.size(), 10000U);

    // Minutes the oven spends more than 5 degrees away from its setpoint in one stretch:
    // the heat-up from cold, and the cooling and climb back around the setpoint turned down.
    std::vector<double> stretches;
    double from = -1;
    for (const Row& r : rows) {
        const bool away = std::abs(r.oven - r.ovenSetpoint) > 5;
        if (away && from < 0) {
            from = r.time;
        } else if (!away && from >= 0) {
            stretches.push_back((r.time - from) * 24 * 60);
            from = -1;
        }
    }
    ASSERT_GE(stretches.size(), 3U);
    EXPECT_GT(stretches[0], 20) << "heat-up from cold";
    std::sort(stretches.begin(), stretches.end(), std::greater<>());
    EXPECT_GT(stretches[0], 60) << "setpoint turned down, then back up";
    EXPECT_GT(stretches[1], 20);
    EXPECT_LT(stretches[2], 20) << "and close to its setpoint the rest of the day";
    // The climbs are ramps, not steps: no row jumps by a tenth of the scale.
    for (size_t i = 1; i < rows.size(); ++i) {
        EXPECT_LT(std::abs(rows[i].oven - rows[i - 1].oven), 15) << "row " << i;
    }

    // Each bit raised: the oven's exceeded setpoint (1 << 3) when it was turned down, the
    // tank's short circuit (1 << 4), the freezer's breakage (1 << 8), once each; and the
    // tank's brushes of its setpoint stay rare.
    std::map<int, int> raised;
    uint32_t previous = 0;
    for (const Row& r : rows) {
        for (int bit = 0; bit < 14; ++bit) {
            if ((r.events & ~previous) >> bit & 1U) {
                ++raised[bit];
            }
        }
        previous = r.events;
    }
    EXPECT_EQ(raised[3], 1);
    EXPECT_EQ(raised[4], 1);
    EXPECT_EQ(raised[8], 1);
    EXPECT_LE(raised[6], 6);
    int total = 0;
    for (const auto& [bit, count] : raised) {
        total += count;
    }
    EXPECT_LE(total, 9);
}

} // namespace
} // namespace kv840
