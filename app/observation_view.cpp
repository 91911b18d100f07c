/*
 * Fills a QTableWidget from an ObservationTable. Row and column counts and the headers come from
 * the whole table, but cell text is set only for the first rows, each cell's text coming from
 * shown_value.
 */
#include "app/observation_view.h"

#include <QStringList>
#include <QTableWidget>
#include <algorithm>
#include <climits>

namespace vantrel {

void show_observations(QTableWidget* view, const ObservationTable& table)
{
    // A view holds at most INT_MAX rows; a file that long would not fit in memory first.
    const int rows = static_cast<int>(std::min<std::size_t>(table.rows, INT_MAX));
    const int columns = static_cast<int>(std::min<std::size_t>(table.columns.size(), INT_MAX));
    QStringList names;
    for (const CsvColumn& column : table.columns) names << QString::fromStdString(column.name());

    // Updates stay off while the counts and cells change, and are turned back on only once every
    // cell is set.
    view->setUpdatesEnabled(false);
    view->setRowCount(0);  // drops the earlier cells
    view->setColumnCount(columns);
    view->setHorizontalHeaderLabels(names);
    view->setRowCount(rows);
    // Worked out once for the table, so every cell below is shown with the same setting.
    const bool whole_as_real = shows_whole_numbers_as_reals(table);
    for (int row = 0; row < std::min(rows, kObservationRowsWithContent); ++row) {
        for (int column = 0; column < columns; ++column) {
            const std::string text =
                shown_value(table.columns[static_cast<std::size_t>(column)], static_cast<std::size_t>(row), whole_as_real);
            auto* item = new QTableWidgetItem(QString::fromStdString(text));
            item->setFlags(item->flags() & ~Qt::ItemIsEditable);
            view->setItem(row, column, item);
        }
    }
    view->setUpdatesEnabled(true);
}

}  // namespace vantrel
