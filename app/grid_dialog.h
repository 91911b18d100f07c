#pragma once
// File > Make WASP Grid from Plan...: how many segments or what tiles, the
// channel apart or not, and the shapefile to write. The fields hold text;
// request() turns them into what the grid maker takes, or says why not.
#include <QDialog>
#include <cstddef>
#include <QString>
#include <functional>

#include "grid/grid_maker.h"

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace vantrel {

class GridDialog : public QDialog {
    Q_OBJECT
public:
    // area: the plan's area, shown; cells: its real cells, for the hint of
    // how many each segment would hold. choose_output asks where to write
    // (empty: keep the field as it is).
    GridDialog(const QString& area, std::size_t cells, std::function<QString()> choose_output,
               QWidget* parent = nullptr);

    // The request's options and output from the fields; empty text when they
    // can be used, else the sentence that says what to change.
    QString fill(GridRequest& request) const;

    QRadioButton* segments_choice;
    QLineEdit* segments_field;
    QRadioButton* cell_count_choice;
    QLineEdit* cell_count_field;
    QRadioButton* tiles_choice;
    QLineEdit* tile_size_field;
    QComboBox* tile_shape_combo;
    QCheckBox* channel_checkbox;
    QLineEdit* channel_depth_field;
    QLineEdit* channel_segments_field;
    QLineEdit* output_field;
    QPushButton* output_button;
    QLabel* problem_label;
    QDialogButtonBox* buttons;

private:
    void update_fields();
    void try_accept();
};

}  // namespace vantrel
