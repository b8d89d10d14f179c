/*
 * Builds the shared objects in declaration order, so the text adapter and the live state exist
 * before the event list and the connection reference them.
 */
#include "panel_core.h"

namespace kv840 {

PanelCore::PanelCore(CAppSettings& settings, const CLanguage& language, DeviceLink* link,
                     Clock& clock)
    : m_settings(settings), m_language(language), m_texts(language), m_clock(clock),
      m_events(m_texts, clock),
      m_connection(settings, m_texts, m_live, m_workers, nullptr, link, clock) {}

PanelCore::~PanelCore() = default;

} // namespace kv840
