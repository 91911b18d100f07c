/*
 * Collects how a 2D flow area is cut into WASP segments: an interior segment count, a cell count
 * per segment, or regular square or hexagon tiles, chosen by three exclusive radio buttons. It
 * also collects an optional channel and floodplain split and the shapefile to write. The
 * constructor builds and wires the widgets, and update_fields enables only the fields the current
 * choice reads. fill checks the fields in order on a copy of the request, returns the first
 * problem as a sentence, and writes the copy back only when every check passes. try_accept runs
 * fill on a scratch request, shows its message and closes the dialog only when that message is
 * empty.
 */
#include "app/grid_dialog.h"

#include <cmath>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "support/text_numbers.h"

namespace vantrel {

namespace {

// Trims and parses the text, and treats anything unparsable or below 1 as absent. Callers can
// therefore cast the result to size_t without checking it again: "0" and "-3" both give nothing.
std::optional<long long> whole_of(const QLineEdit* field)
{
    const auto value = parse_whole(field->text().trimmed().toStdString());
    if (!value || *value < 1) return std::nullopt;
    return value;
}

// Accepts only a finite length above zero. The negated test `!(*value > 0.0)` also rejects NaN,
// and isfinite rejects infinities, so "0", "-2" and "inf" all give nothing.
std::optional<double> length_of(const QLineEdit* field)
{
    const auto value = parse_real(field->text().trimmed().toStdString());
    if (!value || !(*value > 0.0) || !std::isfinite(*value)) return std::nullopt;
    return value;
}

}  // namespace

GridDialog::GridDialog(const QString& area, std::size_t cells, std::function<QString()> choose_output,
                       QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Make WASP Grid from Plan"));
    setObjectName(QStringLiteral("GridDialog"));
    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Groups the %1 cells of 2D flow area \"%2\" into WASP segments of whole cells. The cells "
                       "beside each boundary line form a strip of their own, which a run takes out of the segment "
                       "table as the world outside.")
            .arg(cells)
            .arg(area),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    auto* how = new QGroupBox(QStringLiteral("Segments"), this);
    auto* grid = new QGridLayout(how);
    segments_choice = new QRadioButton(QStringLiteral("Interior segments:"), how);
    segments_field = new QLineEdit(QStringLiteral("50"), how);
    cell_count_choice = new QRadioButton(QStringLiteral("Cells per segment:"), how);
    // The hint matches the default of 50 interior segments by rounding the cell count over 50 up:
    // 1234 cells gives (1234 + 49) / 50 = 25 cells per segment. Below 50 cells the hint is 1.
    cell_count_field = new QLineEdit(QString::number(cells >= 50 ? (cells + 49) / 50 : 1), how);
    tiles_choice = new QRadioButton(QStringLiteral("Regular tiles of size:"), how);
    tile_size_field = new QLineEdit(how);
    tile_size_field->setPlaceholderText(QStringLiteral("in the plan's length unit"));
    tile_shape_combo = new QComboBox(how);
    tile_shape_combo->addItems({QStringLiteral("square"), QStringLiteral("hexagon")});
    // The group makes the three choices exclusive, and its click signal refreshes which fields are
    // enabled.
    auto* choices = new QButtonGroup(this);
    for (QRadioButton* b : {segments_choice, cell_count_choice, tiles_choice}) choices->addButton(b);
    // Checked before the final update_fields call, so the first enabled state follows this choice.
    segments_choice->setChecked(true);
    grid->addWidget(segments_choice, 0, 0);
    grid->addWidget(segments_field, 0, 1);
    grid->addWidget(cell_count_choice, 1, 0);
    grid->addWidget(cell_count_field, 1, 1);
    grid->addWidget(tiles_choice, 2, 0);
    grid->addWidget(tile_size_field, 2, 1);
    grid->addWidget(tile_shape_combo, 2, 2);
    layout->addWidget(how);

    auto* channel = new QGroupBox(QStringLiteral("Channel and floodplain"), this);
    auto* form = new QFormLayout(channel);
    channel_checkbox = new QCheckBox(QStringLiteral("Keep the channel apart: no segment mixes it with the floodplain"),
                                     channel);
    channel_depth_field = new QLineEdit(channel);
    channel_depth_field->setPlaceholderText(QStringLiteral("in the plan's length unit"));
    channel_depth_field->setToolTip(
        QStringLiteral("Cells whose largest depth over the run (water surface less minimum elevation) reaches this "
                       "depth are the channel."));
    channel_segments_field = new QLineEdit(channel);
    channel_segments_field->setPlaceholderText(QStringLiteral("by the cell areas"));
    channel_segments_field->setToolTip(
        QStringLiteral("How many of the interior segments go to the channel; empty shares them by the cell areas."));
    form->addRow(channel_checkbox);
    form->addRow(QStringLiteral("Channel: largest depth reaches"), channel_depth_field);
    form->addRow(QStringLiteral("Channel segments:"), channel_segments_field);
    layout->addWidget(channel);

    auto* out = new QHBoxLayout;
    out->addWidget(new QLabel(QStringLiteral("Grid shapefile:"), this));
    output_field = new QLineEdit(this);
    output_button = new QPushButton(QStringLiteral("Browse..."), this);
    out->addWidget(output_field, 1);
    out->addWidget(output_button);
    layout->addLayout(out);

    problem_label = new QLabel(this);
    problem_label->setWordWrap(true);
    problem_label->setStyleSheet(QStringLiteral("color: #b00020"));
    layout->addWidget(problem_label);
    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Make Grid"));
    layout->addWidget(buttons);

    // buttonClicked comes from clicks, not from setChecked. A choice checked from code therefore
    // does not refresh the fields by itself.
    connect(choices, QOverload<QAbstractButton*>::of(&QButtonGroup::buttonClicked), this, [this] { update_fields(); });
    connect(channel_checkbox, &QCheckBox::toggled, this, [this] { update_fields(); });
    // choose_output is copied into the handler. An empty function or an empty path it returns
    // leaves the field unchanged.
    connect(output_button, &QPushButton::clicked, this, [this, choose_output] {
        const QString chosen = choose_output ? choose_output() : QString();
        if (!chosen.isEmpty()) output_field->setText(chosen);
    });
    // OK does not close the dialog directly; try_accept validates the fields first.
    connect(buttons, &QDialogButtonBox::accepted, this, &GridDialog::try_accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Runs once every widget exists, so the initial enabled states match the default choice.
    update_fields();
}

// Mirrors the fields fill reads. Tile size and shape are enabled only for tiles, and the channel
// depth only when the box is checked outside tiles. The channel segment count also needs the
// interior segment choice, because it divides that count.
void GridDialog::update_fields()
{
    const bool tiles = tiles_choice->isChecked();
    segments_field->setEnabled(segments_choice->isChecked());
    cell_count_field->setEnabled(cell_count_choice->isChecked());
    tile_size_field->setEnabled(tiles);
    tile_shape_combo->setEnabled(tiles);
    // Tiles do not follow the channel.
    channel_checkbox->setEnabled(!tiles);
    // The checkbox may stay checked while disabled; in tiles mode it is ignored here, as it is in
    // fill.
    const bool channel = !tiles && channel_checkbox->isChecked();
    channel_depth_field->setEnabled(channel);
    channel_segments_field->setEnabled(channel && segments_choice->isChecked());
}

QString GridDialog::fill(GridRequest& request) const
{
    // Working on a copy leaves the caller's request untouched on any refusal. Options and
    // cells_per_segment are reset so values from another mode or an earlier fill do not carry
    // over.
    GridRequest r = request;
    r.options = GridOptions{};
    r.cells_per_segment.reset();
    if (segments_choice->isChecked()) {
        const auto n = whole_of(segments_field);
        if (!n) return QStringLiteral("Give the number of interior segments as a whole number of at least 1.");
        r.options.segments = static_cast<std::size_t>(*n);
    } else if (cell_count_choice->isChecked()) {
        const auto k = whole_of(cell_count_field);
        if (!k) return QStringLiteral("Give the cells per segment as a whole number of at least 1.");
        r.cells_per_segment = static_cast<std::size_t>(*k);
    } else {
        r.options.tile_size = length_of(tile_size_field);
        if (!r.options.tile_size) return QStringLiteral("Give the tile size as a positive length.");
        r.options.shape = tile_shape_combo->currentIndex() == 1 ? TileShape::Hexagon : TileShape::Square;
    }
    // The same condition as update_fields: a checked channel box counts only outside tiles mode.
    if (!tiles_choice->isChecked() && channel_checkbox->isChecked()) {
        r.options.channel_depth = length_of(channel_depth_field);
        if (!r.options.channel_depth) return QStringLiteral("Give the channel depth as a positive depth.");
        // An empty field leaves channel_segments unset, which the field's tooltip describes as
        // sharing the segments by cell area. In cells-per-segment mode the field is not read at
        // all.
        if (segments_choice->isChecked() && !channel_segments_field->text().trimmed().isEmpty()) {
            const auto m = whole_of(channel_segments_field);
            // At least one segment must stay for the floodplain. With 50 interior segments, 1 to
            // 49 pass and 50 is refused.
            if (!m || static_cast<std::size_t>(*m) >= r.options.segments)
                return QStringLiteral("Give the channel segments as a whole number of at least 1 and fewer than the "
                                      "interior segments, or leave the field empty.");
            r.options.channel_segments = static_cast<std::size_t>(*m);
        }
    }
    QString output = output_field->text().trimmed();
    if (output.isEmpty()) return QStringLiteral("Choose the grid shapefile to write.");
    // The suffix test ignores case: "grid" becomes "grid.shp", and "Grid.SHP" stays as typed.
    if (!output.endsWith(QStringLiteral(".shp"), Qt::CaseInsensitive)) output += QStringLiteral(".shp");
    r.output = output.toStdString();
    // Reached only after every check passed, so the request changes all at once or not at all.
    request = r;
    return QString();
}

// An empty problem text also clears a message left in the label by an earlier attempt.
void GridDialog::try_accept()
{
    GridRequest scratch;
    const QString problem = fill(scratch);
    problem_label->setText(problem);
    if (problem.isEmpty()) accept();
}

}  // namespace vantrel
