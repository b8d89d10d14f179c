// The graph settings dialog's decisions: values from and to the record, Default, the width
// rule, Save and the question at Exit.
#include "app_settings.h"
#include "graph_settings_rules.h"
#include "language.h"
#include "text_rows.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using kv840::GraphColour;
using kv840::GraphSettingsDlgModel;
using kv840::GraphSettingsValues;
using kv840::rgbColour;

namespace {

// Fixture giving each test its own settings file and autostart directory inside a fresh temporary
// directory, with English chosen so prompt texts can be compared as literal strings.
class GraphSettingsRules : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a valid temporary directory every path set below would point nowhere, so the
        // test stops here.
        ASSERT_TRUE(dir.isValid());
        settings.setFilePath(dir.filePath(QStringLiteral("settings.ini")));
        settings.setAutostartDirectory(dir.filePath(QStringLiteral("autostart")));
        // The prompt texts checked later are the English rows; any other language would change
        // them.
        language.chooseLanguage(kv840::kLanguageEnglish);
    }

    // Reads the settings file as it is on disk; a file that cannot be opened yields an empty
    // array, so a later contains() check fails instead of throwing.
    QByteArray file() const {
        QFile f(settings.filePath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    CAppSettings settings;
    CLanguage language;
};

} // namespace

TEST_F(GraphSettingsRules, DefaultsAreTheDescribedAppearance) {
    GraphSettingsValues expected;
    expected.colours = {rgbColour(0, 32, 0),    rgbColour(0, 192, 192),  rgbColour(192, 192, 192),
                        rgbColour(0, 255, 0),   rgbColour(81, 108, 238), rgbColour(221, 230, 68),
                        rgbColour(241, 35, 77), rgbColour(0, 204, 204),  rgbColour(245, 28, 251)};
    expected.width = 1;
    expected.gridX = 1;
    expected.gridY = 1;
    expected.points = 0;
    // These nine colours, a width of 1, both grids on and markers off are the values Default must
    // restore.
    EXPECT_EQ(GraphSettingsValues::defaults(), expected);
}

TEST_F(GraphSettingsRules, AppearanceFollowsTheRecord) {
    // The graph's own defaults are the record's: a graph nobody configured looks as shipped.
    settings.setDefaults();
    EXPECT_EQ(kv840::graphAppearanceOf(settings), kv840::GraphAppearance{});

    // Each record field feeds one appearance field: height gives the line width, enablex the
    // vertical grid and enablep the markers, while enabley keeps its default.
    settings.db_grp_height = 4;
    settings.db_grp_enablex = 0;
    settings.db_grp_enablep = 1;
    settings.db_grp_color_bk = rgbColour(1, 2, 3);
    settings.db_grp_color_text = rgbColour(4, 5, 6);
    settings.db_grp_color_line = rgbColour(7, 8, 9);
    // A stored colour with bits above blue set draws as its colour alone.
    settings.db_grp_color_cursor = static_cast<int32_t>(0xff00ff00u);
    const kv840::GraphAppearance look = kv840::graphAppearanceOf(settings);
    EXPECT_EQ(look.lineWidth, 4);
    EXPECT_FALSE(look.verticalGrid);
    EXPECT_TRUE(look.horizontalGrid);
    EXPECT_TRUE(look.markers);
    // rgbColour packs red into the low byte, so rgbColour(1, 2, 3) reads back as 0x030201.
    EXPECT_EQ(look.background, 0x030201u);
    EXPECT_EQ(look.text, 0x060504u);
    EXPECT_EQ(look.lines, 0x090807u);
    // Only the low three bytes of 0xff00ff00 are kept, which leaves 0x00ff00.
    EXPECT_EQ(look.cursor, 0x00ff00u);
}

TEST_F(GraphSettingsRules, ValuesComeFromAndGoToTheirKeys) {
    settings.db_grp_color_cursor = rgbColour(1, 2, 3);
    settings.db_grp_color_4 = rgbColour(4, 5, 6);
    settings.db_grp_height = 3;
    settings.db_grp_enabley = 0;
    settings.db_grp_enablep = 1;
    // fromSettings reads every value from its key; gridX reads 1 because enablex was not touched
    // in this test.
    GraphSettingsValues v = GraphSettingsValues::fromSettings(settings);
    EXPECT_EQ(v.colour(GraphColour::Cursor), rgbColour(1, 2, 3));
    EXPECT_EQ(v.colour(GraphColour::Series4), rgbColour(4, 5, 6));
    EXPECT_EQ(v.width, 3);
    EXPECT_EQ(v.gridX, 1);
    EXPECT_EQ(v.gridY, 0);
    EXPECT_EQ(v.points, 1);

    v.colour(GraphColour::Background) = rgbColour(9, 9, 9);
    v.colour(GraphColour::Series1) = rgbColour(7, 7, 7);
    v.width = 4;
    v.gridX = 0;
    // applyTo writes each value to its own key; fields not changed here keep the values they were
    // read with.
    v.applyTo(settings);
    EXPECT_EQ(settings.db_grp_color_bk, rgbColour(9, 9, 9));
    EXPECT_EQ(settings.db_grp_color_1, rgbColour(7, 7, 7));
    EXPECT_EQ(settings.db_grp_height, 4);
    EXPECT_EQ(settings.db_grp_enablex, 0);
    EXPECT_EQ(settings.m_bModified, 0); // only Save marks the record
}

// One typed width text, the width the model must then hold, and the text the box must show in its
// place.
struct WidthCase {
    const char* text;
    int32_t width;
    const char* shown; // nullptr: the box keeps what was typed
};

class WidthBox : public GraphSettingsRules, public ::testing::WithParamInterface<WidthCase> {};

TEST_P(WidthBox, EmptyOrZeroShowsOne) {
    const WidthCase& c = GetParam();
    GraphSettingsDlgModel model(settings, language);
    // Trace: "" and "00" parse to 0, so the width becomes 1 and the box is told to show "1"; "007"
    // parses to 7, which is accepted, so the box keeps what was typed.
    const std::optional<QString> shown = model.widthEdited(QString::fromLatin1(c.text));
    EXPECT_EQ(model.values().width, c.width);
    // Every edit counts as unsaved, including one whose text is replaced.
    EXPECT_TRUE(model.modified());
    if (c.shown) {
        ASSERT_TRUE(shown.has_value());
        EXPECT_EQ(*shown, QString::fromLatin1(c.shown));
    } else {
        EXPECT_FALSE(shown.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(Texts, WidthBox,
                         ::testing::Values(WidthCase{"", 1, "1"}, WidthCase{"0", 1, "1"},
                                           WidthCase{"00", 1, "1"}, WidthCase{"3", 3, nullptr},
                                           WidthCase{"12", 12, nullptr},
                                           WidthCase{"007", 7, nullptr}));

TEST_F(GraphSettingsRules, DefaultMarksModifiedAndSaveWritesTheFile) {
    settings.db_grp_color_2 = rgbColour(1, 1, 1);
    settings.db_grp_enablep = 1;
    GraphSettingsDlgModel model(settings, language);
    // A freshly opened dialog has nothing unsaved, so Exit closes without a question.
    EXPECT_FALSE(model.modified());
    EXPECT_FALSE(model.exitQuestion().has_value());
    // reset is the Default button: it loads the defaults into the dialog model only, not into the
    // record.
    model.reset();
    EXPECT_TRUE(model.modified());
    EXPECT_EQ(model.values(), GraphSettingsValues::defaults());
    EXPECT_EQ(settings.db_grp_color_2, rgbColour(1, 1, 1)); // nothing saved yet

    // With unsaved changes, Exit asks a Yes/No warning question whose default answer is No.
    const kv840::Prompt exit = *model.exitQuestion();
    EXPECT_EQ(exit.textRow, kv840::row::kSettingsConfirmExit);
    EXPECT_EQ(exit.captionRow, kv840::row::kDatabaseTitle);
    EXPECT_EQ(exit.text,
              QStringLiteral("Some settings are not saved! To confirm the exit, click OK."));
    EXPECT_EQ(exit.caption, QStringLiteral("Database KV-840"));
    EXPECT_EQ(exit.buttons, kv840::PromptButtons::YesNo);
    EXPECT_EQ(exit.defaultAnswer, kv840::PromptAnswer::No);
    EXPECT_EQ(exit.icon, kv840::MessageIcon::Warning);

    // Save applies the values to the record, writes the file, clears the modified mark and returns
    // an information prompt.
    const kv840::Prompt saved = model.save();
    EXPECT_EQ(saved.textRow, kv840::row::kSettingsSaved);
    EXPECT_EQ(saved.text, QStringLiteral("All settings saved."));
    EXPECT_EQ(saved.captionRow, kv840::row::kDatabaseTitle);
    EXPECT_EQ(saved.icon, kv840::MessageIcon::Information);
    EXPECT_FALSE(model.modified());
    EXPECT_FALSE(model.exitQuestion().has_value()); // Save then Exit: no question
    // The default colour has replaced the 1,1,1 set before the dialog opened, and the markers flag
    // is back to 0.
    EXPECT_EQ(settings.db_grp_color_2, rgbColour(221, 230, 68));
    EXPECT_EQ(settings.db_grp_enablep, 0);
    EXPECT_EQ(settings.m_bModified, 0);
    const QByteArray written = file();
    // The file stores a colour as comma-separated components and a cleared flag as the word False.
    EXPECT_TRUE(written.contains("db_grp_color_2=221,230,68")) << written.toStdString();
    EXPECT_TRUE(written.contains("db_grp_enablep=False")) << written.toStdString();
}

TEST_F(GraphSettingsRules, FailedSaveSaysSoAndStaysModified) {
    // A settings file below a plain file cannot be written, not even by root.
    QFile blocker(dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // The new settings path lies beneath a regular file, so the directory for it cannot be made.
    settings.setFilePath(dir.filePath(QStringLiteral("plain/settings.ini")));
    GraphSettingsDlgModel model(settings, language);
    // Marks the dialog modified without any edit, so the test can see whether a failed Save clears
    // the mark.
    model.setModified();
    const kv840::Prompt failed = model.save();
    EXPECT_EQ(failed.icon, kv840::MessageIcon::Error);
    EXPECT_NE(failed.textRow, kv840::row::kSettingsSaved);
    EXPECT_TRUE(failed.text.startsWith(QStringLiteral("Unable to save the settings file.")))
        << failed.text.toStdString();
    // A failed Save leaves the mark set, so Exit still asks before closing.
    EXPECT_TRUE(model.modified());
    EXPECT_TRUE(model.exitQuestion().has_value());
}
