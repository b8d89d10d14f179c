/*
 * Converts the graph settings between the settings record and a plain value struct, and holds the
 * graph settings dialog's decisions. A table of member pointers to the nine colour fields lets
 * fromSettings, defaults and applyTo loop over the colours. defaults takes each field's default
 * from the shared settings-key table. The model copies the record when it is built and edits only
 * that copy. Only save writes the copy back, and it clears the modified flag only when the file
 * write succeeds.
 */
#include "graph_settings_rules.h"

#include "app_settings.h"
#include "autorun.h"
#include "language.h"
#include "settings_dlg_rules.h"
#include "text_rows.h"

namespace kv840 {

namespace {

using Field = int32_t CAppSettings::*;

// The order must match GraphColour: colour(c) indexes colours by the enum, and the loops pair
// entry i of this table with colours[i].
constexpr Field kColourFields[kGraphColourCount] = {
    &CAppSettings::db_grp_color_bk,   &CAppSettings::db_grp_color_text,
    &CAppSettings::db_grp_color_line, &CAppSettings::db_grp_color_cursor,
    &CAppSettings::db_grp_color_1,    &CAppSettings::db_grp_color_2,
    &CAppSettings::db_grp_color_3,    &CAppSettings::db_grp_color_4,
    &CAppSettings::db_grp_color_5,
};

// The default of a field, from the one table of settings keys.
int32_t defaultOf(Field field) {
    // Matches by member pointer, so the key table stays the one place that holds defaults.
    for (const SettingKey& key : settingKeys()) {
        // Text keys are skipped, so only an integer key's intField is compared.
        if (key.kind != SettingKind::Text && key.intField == field) {
            return key.intDefault;
        }
    }
    // A field with no integer key in the table defaults to 0.
    return 0;
}

} // namespace

GraphAppearance graphAppearanceOf(const CAppSettings& s) {
    const auto colour = [](std::int32_t ref) {
        // Keeps the low 24 bits, e.g. 0x01ff8000 gives 0xff8000, and -1 gives 0xffffff.
        return static_cast<std::uint32_t>(ref) & 0xffffffu;
    };
    GraphAppearance a;
    a.lineWidth = s.db_grp_height;
    a.verticalGrid = s.db_grp_enablex != 0;
    a.horizontalGrid = s.db_grp_enabley != 0;
    a.markers = s.db_grp_enablep != 0;
    a.background = colour(s.db_grp_color_bk);
    a.text = colour(s.db_grp_color_text);
    a.lines = colour(s.db_grp_color_line);
    a.cursor = colour(s.db_grp_color_cursor);
    return a;
}

GraphSettingsValues GraphSettingsValues::fromSettings(const CAppSettings& s) {
    GraphSettingsValues v;
    for (int i = 0; i < kGraphColourCount; ++i) {
        v.colours[static_cast<std::size_t>(i)] = s.*kColourFields[i];
    }
    v.width = s.db_grp_height;
    v.gridX = s.db_grp_enablex;
    v.gridY = s.db_grp_enabley;
    v.points = s.db_grp_enablep;
    return v;
}

GraphSettingsValues GraphSettingsValues::defaults() {
    GraphSettingsValues v;
    for (int i = 0; i < kGraphColourCount; ++i) {
        v.colours[static_cast<std::size_t>(i)] = defaultOf(kColourFields[i]);
    }
    v.width = defaultOf(&CAppSettings::db_grp_height);
    v.gridX = defaultOf(&CAppSettings::db_grp_enablex);
    v.gridY = defaultOf(&CAppSettings::db_grp_enabley);
    v.points = defaultOf(&CAppSettings::db_grp_enablep);
    return v;
}

void GraphSettingsValues::applyTo(CAppSettings& s) const {
    for (int i = 0; i < kGraphColourCount; ++i) {
        s.*kColourFields[i] = colours[static_cast<std::size_t>(i)];
    }
    s.db_grp_height = width;
    s.db_grp_enablex = gridX;
    s.db_grp_enabley = gridY;
    s.db_grp_enablep = points;
}

GraphSettingsDlgModel::GraphSettingsDlgModel(CAppSettings& settings, const CLanguage& language)
    : m_settings(settings), m_language(language),
      m_values(GraphSettingsValues::fromSettings(settings)) {}

std::optional<QString> GraphSettingsDlgModel::widthEdited(QStringView text) {
    // Any edit counts as a change, even one that leaves the same number.
    m_modified = true;
    m_values.width = numberFromDigits(text);
    // A width of 0 becomes 1, and the box is told to show "1" so the box and the stored value
    // agree.
    if (m_values.width == 0) {
        m_values.width = 1;
        return QStringLiteral("1");
    }
    return std::nullopt;
}

void GraphSettingsDlgModel::reset() {
    m_values = GraphSettingsValues::defaults();
    m_modified = true;
}

Prompt GraphSettingsDlgModel::save() {
    // applyTo leaves the record's flag alone, so the next line sets it before SaveSettings writes
    // the record.
    m_values.applyTo(m_settings);
    m_settings.m_bModified = 1;
    if (m_settings.SaveSettings() != 0) {
        // Saying "All settings saved." here would hide that nothing reached the file.
        Prompt failed;
        failed.captionRow = row::kErrorCaption;
        failed.caption = m_language.text(row::kErrorCaption);
        failed.text = cannotSaveSettingsText(m_language, m_settings.lastError());
        failed.icon = MessageIcon::Error;
        return failed;
    }
    // Cleared only after a successful write, so a failed save still brings up the exit question.
    m_modified = false;
    return prompt(row::kSettingsSaved, MessageIcon::Information, PromptButtons::Ok,
                  PromptAnswer::Ok);
}

std::optional<Prompt> GraphSettingsDlgModel::exitQuestion() const {
    if (!m_modified) {
        return std::nullopt;
    }
    // The preselected answer is No.
    return prompt(row::kSettingsConfirmExit, MessageIcon::Warning, PromptButtons::YesNo,
                  PromptAnswer::No);
}

Prompt GraphSettingsDlgModel::prompt(int textRow, MessageIcon icon, PromptButtons buttons,
                                     PromptAnswer defaultAnswer) const {
    return rowPrompt(m_language, textRow, row::kDatabaseTitle, icon, buttons, defaultAnswer);
}

} // namespace kv840
