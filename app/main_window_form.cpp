/*
 * Builds the main window's widgets and layouts in code, then gives them their texts. setupUi
 * creates the actions, the two tabs and the File menu. It puts the scrolling conversion form and
 * the always-visible action pane with its log into a vertical splitter on the first tab, and a
 * four-column observation table on the second. retranslateUi then sets every visible text and
 * default field value, so it must run after setupUi has created each widget it touches. The
 * helpers give each widget they make a 12-point font and the shared path-box and chooser shapes.
 */
#include "app/main_window_form.h"

#include <algorithm>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSplitter>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace vantrel {

namespace {

// Grey fill shared by every path box.
const char* const kPathBoxStyle = "background-color: rgb(222, 222, 222);";

// A font with only its family and point size set; every other attribute keeps QFont's default.
QFont arial(int points)
{
    QFont font;
    font.setFamily(QStringLiteral("Arial"));
    font.setPointSize(points);
    return font;
}

// Creates W as a child of parent, so Qt deletes it together with its parent. The object name is
// set only when one is given, and every widget made here gets 12 points.
template <typename W>
W* make(QWidget* parent, const char* name = nullptr)
{
    W* widget = new W(parent);
    if (name) widget->setObjectName(QString::fromLatin1(name));
    widget->setFont(arial(12));
    return widget;
}

// A path box: grey, read-only, as high as the button beside it.
QTextEdit* path_box(QWidget* parent, const char* name, bool framed)
{
    auto* box = make<QTextEdit>(parent, name);
    // Ignored vertically, so the text edit's own size hint, which is taller than one line, does
    // not set the row's height.
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    box->setStyleSheet(QString::fromLatin1(kPathBoxStyle));
    // Read-only: the paths are put in by code, as restore_project does with setPlainText.
    box->setReadOnly(true);
    // One line of path fits the button's height without a scroll bar, frame or not.
    box->document()->setDocumentMargin(2);
    if (framed) {
        box->setFrameShape(QFrame::Panel);
        box->setFrameShadow(QFrame::Sunken);
    } else {
        box->setFrameShape(QFrame::NoFrame);
    }
    return box;
}

QPushButton* chooser_button(QWidget* parent, const char* name)
{
    auto* button = make<QPushButton>(parent, name);
    // Expanding sideways so the button takes its stretch share of the row's width.
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return button;
}

// Two widgets side by side with stretch factors that share the spare width. Example: stretches 40
// and 100 give the button about 2 parts in 7 and the box 5.
QHBoxLayout* row(QWidget* left, int left_stretch, QWidget* right, int right_stretch)
{
    auto* layout = new QHBoxLayout();
    layout->addWidget(left, left_stretch);
    layout->addWidget(right, right_stretch);
    return layout;
}

// A line edit whose text is centred, used for the short numeric settings.
QLineEdit* centred_field(QWidget* parent, const char* name = nullptr)
{
    auto* field = make<QLineEdit>(parent, name);
    field->setAlignment(Qt::AlignCenter);
    return field;
}

}  // namespace

void Ui_MainWindow::setupUi(QMainWindow* window)
{
    // An existing object name is kept; only a window without a name gets this one.
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("HEC-RAS 2D to WASP Vantrel"));
    // Initial size in pixels. The menu bar below is given the same width.
    window->resize(1404, 928);

    // The actions are parented to the window, which owns them. Their texts come from
    // retranslateUi.
    open_action = new QAction(window);
    open_action->setObjectName(QStringLiteral("actionOpen"));
    open_action->setFont(arial(8));
    save_action = new QAction(window);
    save_action->setObjectName(QStringLiteral("actionSave"));
    exit_action = new QAction(window);
    exit_action->setObjectName(QStringLiteral("actionExit"));
    make_cell_shapefile_action = new QAction(window);
    make_cell_shapefile_action->setObjectName(QStringLiteral("actionMakeCellShapefile"));

    central_widget = new QWidget(window);
    central_widget->setObjectName(QStringLiteral("centralwidget"));
    auto* central_layout = new QVBoxLayout(central_widget);
    central_layout->setContentsMargins(5, 5, 5, 5);
    central_layout->setSpacing(5);

    tabs = new QTabWidget(central_widget);
    tabs->setObjectName(QStringLiteral("tabWidget"));
    tabs->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tabs->setFont(arial(10));
    central_layout->addWidget(tabs);

    // Tab 1: the upper block of choosers, a 10-pixel gap, the lower block.
    conversion_tab = new QWidget();
    conversion_tab->setObjectName(QStringLiteral("tab"));
    auto* conversion_tab_layout = new QVBoxLayout(conversion_tab);
    conversion_tab_layout->setContentsMargins(5, 5, 5, 5);
    conversion_tab_layout->setSpacing(5);

    auto* upper = new QVBoxLayout();
    // A 20-pixel top margin above the first chooser row.
    upper->setContentsMargins(0, 20, 0, 0);
    cell_shapefile_button = chooser_button(conversion_tab, "HECRASGRID");
    cell_shapefile_path_box = path_box(conversion_tab, "HECGRIDTEXT", false);
    // Each chooser row gives the button a stretch of 40 and the path box 100.
    upper->addLayout(row(cell_shapefile_button, 40, cell_shapefile_path_box, 100));
    wasp_grid_button = chooser_button(conversion_tab, "WASPGRID");
    wasp_grid_path_box = path_box(conversion_tab, "WASPGRIDTEXT", false);
    upper->addLayout(row(wasp_grid_button, 40, wasp_grid_path_box, 100));
    plan_button = chooser_button(conversion_tab, "HECRASPLAN");
    plan_path_box = path_box(conversion_tab, "HECRAS2DPLAN", false);
    flow_area_combo = make<QComboBox>(conversion_tab, "flow_area_combo");
    flow_area_combo->setToolTip(QCoreApplication::translate("MainWindow", "2D flow area converted"));
    QHBoxLayout* plan_row = row(plan_button, 40, plan_path_box, 100);
    // The flow area combo takes a stretch of 25 beside the plan's 40 and 100.
    plan_row->addWidget(flow_area_combo, 25);
    upper->addLayout(plan_row);
    upper->addLayout(new QHBoxLayout());
    output_folder_button = chooser_button(conversion_tab, "VANTRELOUTPUT");
    output_folder_path_box = path_box(conversion_tab, "VANTRELOUTPUTTEXT", true);
    upper->addLayout(row(output_folder_button, 40, output_folder_path_box, 100));
    conversion_tab_layout->addLayout(upper);
    conversion_tab_layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));

    auto* lower = new QVBoxLayout();
    lower->setContentsMargins(5, 0, 0, 0);

    // Left column: settings rows, label beside field.
    // The columns' own row spacing, not the 12 pixels between the columns
    // they would inherit: a laptop screen needs the height.
    auto* left = new QVBoxLayout();
    // Sets this column's own spacing between rows.
    left->setSpacing(6);
    unit_label = make<QLabel>(conversion_tab, "HECRASUNIT");
    unit_combo = make<QComboBox>(conversion_tab, "UNITCOMBO");
    // Two blank items, so that indexes 0 and 1 exist when retranslateUi calls setItemText on them.
    unit_combo->addItem(QString());
    unit_combo->addItem(QString());
    left->addLayout(row(unit_label, 8, unit_combo, 5));
    minimum_depth_label = make<QLabel>(conversion_tab);
    minimum_depth_field = centred_field(conversion_tab);
    left->addLayout(row(minimum_depth_label, 8, minimum_depth_field, 5));
    minimum_volume_label = make<QLabel>(conversion_tab);
    minimum_volume_field = centred_field(conversion_tab);
    left->addLayout(row(minimum_volume_label, 8, minimum_volume_field, 5));
    layer_count_label = make<QLabel>(conversion_tab);
    layer_count_combo = make<QComboBox>(conversion_tab);
    // As with the unit combo, two blank items whose texts retranslateUi sets.
    layer_count_combo->addItem(QString());
    layer_count_combo->addItem(QString());
    left->addLayout(row(layer_count_label, 30, layer_count_combo, 6));
    sediment_depth_label = make<QLabel>(conversion_tab);
    sediment_depth_field = centred_field(conversion_tab);
    // Starts disabled; restore_project enables it only when the project has two layers.
    sediment_depth_field->setEnabled(false);
    left->addLayout(row(sediment_depth_label, 8, sediment_depth_field, 5));
    minimum_csv_label = make<QLabel>(conversion_tab);
    minimum_csv_button = make<QPushButton>(conversion_tab);
    left->addLayout(row(minimum_csv_label, 8, minimum_csv_button, 5));

    filter_checkbox = make<QCheckBox>(conversion_tab);
    // The filter starts off, and the cutoff, sampling rate and both filter buttons below start
    // disabled to match.
    filter_checkbox->setChecked(false);
    left->addWidget(filter_checkbox);
    auto* filter_grid = new QGridLayout();
    cutoff_label = make<QLabel>(conversion_tab);
    cutoff_field = centred_field(conversion_tab);
    cutoff_field->setEnabled(false);
    filter_button = make<QPushButton>(conversion_tab);
    filter_button->setEnabled(false);
    sampling_rate_label = make<QLabel>(conversion_tab);
    sampling_rate_field = centred_field(conversion_tab);
    sampling_rate_field->setEnabled(false);
    plot_flow_button = make<QPushButton>(conversion_tab);
    plot_flow_button->setEnabled(false);
    // Row 0 holds the cutoff label, its field and the Filter button; row 1 holds the sampling rate
    // label, its field and Plot Flow. Column stretches 10, 2 and 5 give the labels most of the
    // width.
    filter_grid->addWidget(cutoff_label, 0, 0);
    filter_grid->addWidget(cutoff_field, 0, 1);
    filter_grid->addWidget(filter_button, 0, 2);
    filter_grid->addWidget(sampling_rate_label, 1, 0);
    filter_grid->addWidget(sampling_rate_field, 1, 1);
    filter_grid->addWidget(plot_flow_button, 1, 2);
    filter_grid->setColumnStretch(0, 10);
    filter_grid->setColumnStretch(1, 2);
    filter_grid->setColumnStretch(2, 5);
    left->addLayout(filter_grid);
    adjust_flows_checkbox = make<QCheckBox>(conversion_tab);
    // Flow adjustment starts on.
    adjust_flows_checkbox->setChecked(true);
    left->addWidget(adjust_flows_checkbox);

    // Right column: outlet list, then start date, time step, multiplier, name.
    auto* right = new QVBoxLayout();
    right->setSpacing(6);
    boundaries_label = make<QLabel>(conversion_tab);
    right->addWidget(boundaries_label);
    boundary_list = make<QListWidget>(conversion_tab);
    // MultiSelection toggles an item on each click without modifier keys, so several downstream
    // outlets can be picked. restore_project selects items the same way.
    boundary_list->setSelectionMode(QAbstractItemView::MultiSelection);
    boundary_list->setFrameShadow(QFrame::Sunken);
    right->addWidget(boundary_list);
    start_date_label = make<QLabel>(conversion_tab);
    start_date_field = make<QDateTimeEdit>(conversion_tab);
    start_date_field->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A wall-clock time without zone: in local time a start inside a daylight-
    // saving gap is invalid and the editor falls back to its minimum date.
    // setDateTime converts to the editor's time zone setting, so give it UTC values too.
    start_date_field->setTimeSpec(Qt::UTC);
    start_date_field->setDateTime(QDateTime(QDate(2023, 1, 1), QTime(0, 0, 0), Qt::UTC));
    right->addLayout(row(start_date_label, 7, start_date_field, 3));
    time_step_label = make<QLabel>(conversion_tab);
    time_step_field = centred_field(conversion_tab);
    time_step_field->setEnabled(false);
    right->addLayout(row(time_step_label, 9, time_step_field, 4));
    // The conversion window beside the interval its steps follow; empty
    // fields convert every step.
    window_from_label = make<QLabel>(conversion_tab);
    window_from_field = centred_field(conversion_tab, "CONVERTFROM");
    window_to_label = make<QLabel>(conversion_tab);
    window_to_field = centred_field(conversion_tab, "CONVERTTO");
    auto* window_row = new QHBoxLayout();
    window_row->addWidget(window_from_label, 1);
    window_row->addWidget(window_from_field);
    window_row->addWidget(window_to_label);
    window_row->addWidget(window_to_field);
    right->addLayout(window_row);
    aggregation_label = make<QLabel>(conversion_tab);
    aggregation_multiplier_field = make<QLineEdit>(conversion_tab);
    right->addLayout(row(aggregation_label, 9, aggregation_multiplier_field, 4));
    hydrodynamic_name_label = make<QLabel>(conversion_tab);
    hydrodynamic_name_field = make<QLineEdit>(conversion_tab);
    right->addLayout(row(hydrodynamic_name_label, 9, hydrodynamic_name_field, 4));

    auto* columns = new QHBoxLayout();
    // 12 pixels between the two columns.
    columns->setSpacing(12);
    columns->addLayout(left);
    columns->addLayout(right);
    // The columns take stretch 1, and the expanding spacer below takes the remaining height.
    lower->addLayout(columns, 1);
    lower->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Expanding));
    conversion_tab_layout->addLayout(lower);
    conversion_tab_scroll = new QScrollArea();
    conversion_tab_scroll->setObjectName(QStringLiteral("tab_scroll"));
    conversion_tab_scroll->setFrameShape(QFrame::NoFrame);
    // The form is resized to fill the scroll area. Scroll bars appear only when the area is
    // smaller than the form needs.
    conversion_tab_scroll->setWidgetResizable(true);
    conversion_tab_scroll->setWidget(conversion_tab);

    // Below the scrolling form, always in view: the action buttons and the log pane.
    action_pane = new QWidget();
    action_pane->setObjectName(QStringLiteral("action_pane"));
    auto* action_layout = new QVBoxLayout(action_pane);
    // The lower block's indent, so the pane lines up with the settings above.
    action_layout->setContentsMargins(10, 5, 5, 5);
    action_layout->setSpacing(5);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    // Expanding spacers on both sides keep the three buttons centred.
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    run_button = make<QPushButton>(action_pane);
    open_output_folder_button = make<QPushButton>(action_pane);
    exit_button = make<QPushButton>(action_pane);
    buttons->addWidget(run_button);
    buttons->addWidget(open_output_folder_button);
    buttons->addWidget(exit_button);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    action_layout->addLayout(buttons);

    log_pane = make<QTextEdit>(action_pane, "SNAPSHOT");
    log_pane->setReadOnly(true);
    log_pane->setFrameShape(QFrame::StyledPanel);
    // A few lines stay readable however far the splitter is moved.
    log_pane->setMinimumHeight(log_pane->fontMetrics().lineSpacing() * 3 + 12);
    action_layout->addWidget(log_pane, 1);

    conversion_page = new QWidget(tabs);
    conversion_page->setObjectName(QStringLiteral("tab_page"));
    auto* page_layout = new QVBoxLayout(conversion_page);
    page_layout->setContentsMargins(0, 0, 0, 0);
    conversion_splitter = new QSplitter(Qt::Vertical, conversion_page);
    conversion_splitter->setObjectName(QStringLiteral("conversion_splitter"));
    // Neither the form nor the action pane can be dragged down to nothing.
    conversion_splitter->setChildrenCollapsible(false);
    conversion_splitter->addWidget(conversion_tab_scroll);
    conversion_splitter->addWidget(action_pane);
    page_layout->addWidget(conversion_splitter);
    // Added with an empty title. retranslateUi finds the page by indexOf and names it.
    tabs->addTab(conversion_page, QString());

    // Tab 2: the observation loader, the database writer and the table.
    observations_tab = new QWidget();
    observations_tab->setObjectName(QStringLiteral("tab_2"));
    auto* observations_tab_layout = new QVBoxLayout(observations_tab);
    observations_tab_layout->setContentsMargins(5, 5, 5, 5);
    observations_tab_layout->setSpacing(0);
    load_observations_button = make<QPushButton>(observations_tab, "Timeseries");
    observations_tab_layout->addWidget(load_observations_button);
    observations_tab_layout->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed));
    generate_database_button = make<QPushButton>(observations_tab, "Sqlitedatabase");
    observations_tab_layout->addWidget(generate_database_button);
    observations_tab_layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
    observation_table_view = new QTableWidget(observations_tab);
    observation_table_view->setObjectName(QStringLiteral("tableWidget"));
    // Four columns with no rows. A header item is created for each column, so retranslateUi can
    // set its text.
    observation_table_view->setColumnCount(4);
    observation_table_view->setRowCount(0);
    for (int column = 0; column < 4; ++column)
        observation_table_view->setHorizontalHeaderItem(column, new QTableWidgetItem());
    // The columns share the table's width equally.
    observation_table_view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    observations_tab_layout->addWidget(observation_table_view);
    tabs->addTab(observations_tab, QString());

    window->setCentralWidget(central_widget);

    menu_bar = new QMenuBar(window);
    // The initial geometry spans the window's initial width. setMenuBar then places the bar in the
    // window's layout.
    menu_bar->setGeometry(QRect(0, 0, 1404, 21));
    file_menu = new QMenu(menu_bar);
    file_menu->setObjectName(QStringLiteral("menuFile"));
    QFont menu_font;
    menu_font.setPointSize(10);
    // Only the File menu's point size is set; its other font attributes stay at the default.
    file_menu->setFont(menu_font);
    window->setMenuBar(menu_bar);
    status_bar = new QStatusBar(window);
    window->setStatusBar(status_bar);

    menu_bar->addAction(file_menu->menuAction());
    file_menu->addAction(open_action);
    file_menu->addAction(save_action);
    file_menu->addAction(make_cell_shapefile_action);
    file_menu->addAction(exit_action);

    // Last, because it sets texts on widgets created above.
    retranslateUi(window);
    // The conversion tab is the one shown first.
    tabs->setCurrentIndex(0);
}

void Ui_MainWindow::retranslateUi(QMainWindow* window)
{
    // Every text goes through QCoreApplication::translate with the context "MainWindow".
    auto tr = [](const char* text) { return QCoreApplication::translate("MainWindow", text); };
    window->setWindowTitle(tr("HEC-RAS 2D and WASP Vantrel"));
    open_action->setText(tr("Open"));
    save_action->setText(tr("Save"));
    exit_action->setText(tr("Exit"));
    make_cell_shapefile_action->setText(tr("Make Cell Shapefile from Plan..."));
    cell_shapefile_button->setText(tr("HEC-RAS 2D Grid (.shp)"));
    wasp_grid_button->setText(tr("WASP Grid (.shp)"));
    plan_button->setText(tr("HEC-RAS 2D Plan Output (.hdf)"));
    output_folder_button->setText(tr("Select Output Folder"));
    unit_label->setText(tr("HEC-RAS 2D Output Unit"));
    unit_combo->setItemText(0, tr("Standard"));
    unit_combo->setItemText(1, tr("English"));
    minimum_depth_label->setText(tr("Minimum Depth for Dry Segments (metres)"));
    // Default field values are set here too, so calling retranslateUi again resets those fields to
    // their defaults.
    minimum_depth_field->setText(tr("0.05"));
    minimum_volume_label->setText(tr("Minimum Volume for WASP Segments (cubic metres)"));
    minimum_volume_field->setText(tr("0.0"));
    layer_count_label->setText(tr("WASP Layers (1= Surface Water , 2= Surface Water and Sediment)"));
    layer_count_combo->setItemText(0, tr("1"));
    layer_count_combo->setItemText(1, tr("2"));
    sediment_depth_label->setText(tr("Initial Depth for Sediment Layer (map units)"));
    sediment_depth_field->setText(tr("0.1"));
    minimum_csv_label->setText(tr(" Input Minimum Depth and Volume for Segments (Optional)?"));
    minimum_csv_button->setText(tr("Load CSV"));
    filter_checkbox->setText(tr("Would You Like to  Filter HEC-RAS 2D Flow?"));
    cutoff_label->setText(tr("Cut of Frequency"));
    cutoff_field->setText(tr("0.8"));
    filter_button->setText(tr(" Filter"));
    sampling_rate_label->setText(tr("Sampling Rate "));
    sampling_rate_field->setText(tr("10"));
    plot_flow_button->setText(tr("Plot Flow"));
    adjust_flows_checkbox->setText(tr("Adjust Flows (Recommmended)"));
    boundaries_label->setText(tr("Select Downstream Flow Boundary or Boundaries"));
    start_date_label->setText(tr("Hydrodynamic Simulation Start Date"));
    time_step_label->setText(tr("HEC-RAS 2D Output Timestep (Second)"));
    window_from_label->setText(tr("Convert From (Optional)"));
    window_to_label->setText(tr("To"));
    // Wide enough for a whole date-time in the window's font.
    for (QLineEdit* field : {window_from_field, window_to_field}) {
        field->setPlaceholderText(tr("YYYY-MM-DD HH:MM"));
        const QFontMetrics metrics = field->fontMetrics();
        field->setMinimumWidth(std::max(metrics.horizontalAdvance(QStringLiteral("0000-00-00 00:00:00")),
                                        metrics.horizontalAdvance(field->placeholderText())) +
                               16);
    }
    aggregation_label->setText(tr("Temporal Aggregation Multiplier (Optional)"));
    aggregation_multiplier_field->setText(tr("1"));
    hydrodynamic_name_label->setText(tr("WASP Hydrodynamic Input Name"));
    hydrodynamic_name_field->setText(tr("Hydrodynamic"));
    run_button->setText(tr("Run Vantrel"));
    open_output_folder_button->setText(tr("Output Folder"));
    exit_button->setText(tr("Exit"));
    // Tabs are found by their page, so changing the tab order does not mix up the titles.
    tabs->setTabText(tabs->indexOf(conversion_page), tr("Vantrel"));
    load_observations_button->setText(tr("Load  Observation Timeseries (.csv)"));
    generate_database_button->setText(tr("Generate a Sqlite Database"));
    // The four headers are in column order and fill the header items that setupUi created.
    const char* const headers[] = {"Station_ID", "Date_Time", "PCode", "Result"};
    for (int column = 0; column < 4; ++column)
        observation_table_view->horizontalHeaderItem(column)->setText(tr(headers[column]));
    tabs->setTabText(tabs->indexOf(observations_tab), tr("WASP Boundaries"));
    file_menu->setTitle(tr("File"));
}

}  // namespace vantrel
