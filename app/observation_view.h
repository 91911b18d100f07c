#pragma once
// The observation table in the "WASP Boundaries" tab: every row and column
// counted, content in the first rows only, so a large file shows at once.
#include "observations/observation_table.h"

class QTableWidget;

namespace vantrel {

inline constexpr int kObservationRowsWithContent = 100;

// Replaces what view shows: its row and column counts become the table's,
// the column names its headers, and the first kObservationRowsWithContent
// rows receive the text of their values; later rows stay empty. The cells
// are read-only: an edit would never reach the database.
void show_observations(QTableWidget* view, const ObservationTable& table);

}  // namespace vantrel
