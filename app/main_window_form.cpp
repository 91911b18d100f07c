#include "app/main_window_form.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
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
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace vantrel {

namespace {

const char* const kPathBoxStyle = "background-color: rgb(222, 222, 222);";

QFont arial(int points)
{
    QFont font;
    font.setFamily(QStringLiteral("Arial"));
    font.setPointSize(points);
    return font;
}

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
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Ignored);
    box->setStyleSheet(QString::fromLatin1(kPathBoxStyle));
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
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    return button;
}

QHBoxLayout* row(QWidget* left, int left_stretch, QWidget* right, int right_stretch)
{
    auto* layout = new QHBoxLayout();
    layout->addWidget(left, left_stretch);
    layout->addWidget(right, right_stretch);
    return layout;
}

QLineEdit* centred_field(QWidget* parent, const char* name = nullptr)
{
    auto* field = make<QLineEdit>(parent, name);
    field->setAlignment(Qt::AlignCenter);
    return field;
}

}  // namespace

void Ui_MainWindow::setupUi(QMainWindow* window)
{
    if (window->objectName().isEmpty())
        window->setObjectName(QStringLiteral("HEC-RAS 2D to WASP Vantrel"));
    window->resize(1404, 928);

    actionOpen = new QAction(window);
    actionOpen->setObjectName(QStringLiteral("actionOpen"));
    actionOpen->setFont(arial(8));
    actionSave = new QAction(window);
    actionSave->setObjectName(QStringLiteral("actionSave"));
    actionExit = new QAction(window);
    actionExit->setObjectName(QStringLiteral("actionExit"));
    actionMakeCellShapefile = new QAction(window);
    actionMakeCellShapefile->setObjectName(QStringLiteral("actionMakeCellShapefile"));

    centralwidget = new QWidget(window);
    centralwidget->setObjectName(QStringLiteral("centralwidget"));
    auto* central_layout = new QVBoxLayout(centralwidget);
    central_layout->setContentsMargins(5, 5, 5, 5);
    central_layout->setSpacing(5);

    tabWidget = new QTabWidget(centralwidget);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    tabWidget->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    tabWidget->setFont(arial(10));
    central_layout->addWidget(tabWidget);

    // Tab 1: the upper block of choosers, a 10-pixel gap, the lower block.
    tab = new QWidget();
    tab->setObjectName(QStringLiteral("tab"));
    auto* tab_layout = new QVBoxLayout(tab);
    tab_layout->setContentsMargins(5, 5, 5, 5);
    tab_layout->setSpacing(5);

    auto* upper = new QVBoxLayout();
    upper->setContentsMargins(0, 20, 0, 0);
    HECRASGRID = chooser_button(tab, "HECRASGRID");
    HECGRIDTEXT = path_box(tab, "HECGRIDTEXT", false);
    upper->addLayout(row(HECRASGRID, 40, HECGRIDTEXT, 100));
    WASPGRID = chooser_button(tab, "WASPGRID");
    WASPGRIDTEXT = path_box(tab, "WASPGRIDTEXT", false);
    upper->addLayout(row(WASPGRID, 40, WASPGRIDTEXT, 100));
    HECRASPLAN = chooser_button(tab, "HECRASPLAN");
    HECRAS2DPLAN = path_box(tab, "HECRAS2DPLAN", false);
    flow_area_combo = make<QComboBox>(tab, "flow_area_combo");
    flow_area_combo->setToolTip(QCoreApplication::translate("MainWindow", "2D flow area converted"));
    QHBoxLayout* plan_row = row(HECRASPLAN, 40, HECRAS2DPLAN, 100);
    plan_row->addWidget(flow_area_combo, 25);
    upper->addLayout(plan_row);
    upper->addLayout(new QHBoxLayout());
    VANTRELOUTPUT = chooser_button(tab, "VANTRELOUTPUT");
    VANTRELOUTPUTTEXT = path_box(tab, "VANTRELOUTPUTTEXT", true);
    upper->addLayout(row(VANTRELOUTPUT, 40, VANTRELOUTPUTTEXT, 100));
    tab_layout->addLayout(upper);
    tab_layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));

    auto* lower = new QVBoxLayout();
    lower->setContentsMargins(5, 0, 0, 0);

    // Left column: settings rows, label beside field.
    // The columns' own row spacing, not the 12 pixels between the columns
    // they would inherit: a laptop screen needs the height.
    auto* left = new QVBoxLayout();
    left->setSpacing(6);
    HECRASUNIT = make<QLabel>(tab, "HECRASUNIT");
    UNITCOMBO = make<QComboBox>(tab, "UNITCOMBO");
    UNITCOMBO->addItem(QString());
    UNITCOMBO->addItem(QString());
    left->addLayout(row(HECRASUNIT, 8, UNITCOMBO, 5));
    minimum_depth_label = make<QLabel>(tab);
    MINVL = centred_field(tab);
    left->addLayout(row(minimum_depth_label, 8, MINVL, 5));
    minimum_volume_label = make<QLabel>(tab);
    MAXVL = centred_field(tab);
    left->addLayout(row(minimum_volume_label, 8, MAXVL, 5));
    layer_count_label = make<QLabel>(tab);
    SEDIMENTCOMBO = make<QComboBox>(tab);
    SEDIMENTCOMBO->addItem(QString());
    SEDIMENTCOMBO->addItem(QString());
    left->addLayout(row(layer_count_label, 30, SEDIMENTCOMBO, 6));
    sediment_depth_label = make<QLabel>(tab);
    INITIALDEPTH = centred_field(tab);
    INITIALDEPTH->setEnabled(false);
    left->addLayout(row(sediment_depth_label, 8, INITIALDEPTH, 5));
    minimum_csv_label = make<QLabel>(tab);
    Specific_Volume_Depth = make<QPushButton>(tab);
    left->addLayout(row(minimum_csv_label, 8, Specific_Volume_Depth, 5));

    FLOWCHECKBOX = make<QCheckBox>(tab);
    FLOWCHECKBOX->setChecked(false);
    left->addWidget(FLOWCHECKBOX);
    auto* filter_grid = new QGridLayout();
    cutoff_label = make<QLabel>(tab);
    CUTOFF = centred_field(tab);
    CUTOFF->setEnabled(false);
    FILTERFLOW = make<QPushButton>(tab);
    FILTERFLOW->setEnabled(false);
    sampling_rate_label = make<QLabel>(tab);
    SAMPLINGRATE = centred_field(tab);
    SAMPLINGRATE->setEnabled(false);
    PLOTFLOW = make<QPushButton>(tab);
    PLOTFLOW->setEnabled(false);
    filter_grid->addWidget(cutoff_label, 0, 0);
    filter_grid->addWidget(CUTOFF, 0, 1);
    filter_grid->addWidget(FILTERFLOW, 0, 2);
    filter_grid->addWidget(sampling_rate_label, 1, 0);
    filter_grid->addWidget(SAMPLINGRATE, 1, 1);
    filter_grid->addWidget(PLOTFLOW, 1, 2);
    filter_grid->setColumnStretch(0, 10);
    filter_grid->setColumnStretch(1, 2);
    filter_grid->setColumnStretch(2, 5);
    left->addLayout(filter_grid);
    AdjustFlows = make<QCheckBox>(tab);
    AdjustFlows->setChecked(true);
    left->addWidget(AdjustFlows);

    // Right column: outlet list, then start date, time step, multiplier, name.
    auto* right = new QVBoxLayout();
    right->setSpacing(6);
    boundaries_label = make<QLabel>(tab);
    right->addWidget(boundaries_label);
    BOUNDARIES = make<QListWidget>(tab);
    BOUNDARIES->setSelectionMode(QAbstractItemView::MultiSelection);
    BOUNDARIES->setFrameShadow(QFrame::Sunken);
    right->addWidget(BOUNDARIES);
    start_date_label = make<QLabel>(tab);
    dateTimeEdit = make<QDateTimeEdit>(tab);
    dateTimeEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    // A wall-clock time without zone: in local time a start inside a daylight-
    // saving gap is invalid and the editor falls back to its minimum date.
    // setDateTime converts to the editor's time zone setting, so give it UTC values too.
    dateTimeEdit->setTimeSpec(Qt::UTC);
    dateTimeEdit->setDateTime(QDateTime(QDate(2023, 1, 1), QTime(0, 0, 0), Qt::UTC));
    right->addLayout(row(start_date_label, 7, dateTimeEdit, 3));
    time_step_label = make<QLabel>(tab);
    HECRASTIMESTEP = centred_field(tab);
    HECRASTIMESTEP->setEnabled(false);
    right->addLayout(row(time_step_label, 9, HECRASTIMESTEP, 4));
    Aggregation_Label = make<QLabel>(tab);
    Aggregation_Multiplier = make<QLineEdit>(tab);
    right->addLayout(row(Aggregation_Label, 9, Aggregation_Multiplier, 4));
    hydrodynamic_name_label = make<QLabel>(tab);
    HYDROLINK = make<QLineEdit>(tab);
    right->addLayout(row(hydrodynamic_name_label, 9, HYDROLINK, 4));

    auto* columns = new QHBoxLayout();
    columns->setSpacing(12);
    columns->addLayout(left);
    columns->addLayout(right);
    lower->addLayout(columns, 1);
    lower->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    lower->setStretch(1, 3);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(10);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    RUN = make<QPushButton>(tab);
    Output_Folder = make<QPushButton>(tab);
    EXIT = make<QPushButton>(tab);
    buttons->addWidget(RUN);
    buttons->addWidget(Output_Folder);
    buttons->addWidget(EXIT);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    lower->addLayout(buttons, 1);

    SNAPSHOT = make<QTextEdit>(tab, "SNAPSHOT");
    SNAPSHOT->setReadOnly(true);
    SNAPSHOT->setFrameShape(QFrame::StyledPanel);
    // A few lines stay readable however small the screen; beyond that the
    // form scrolls rather than squeezing its rows.
    SNAPSHOT->setMinimumHeight(SNAPSHOT->fontMetrics().lineSpacing() * 3 + 12);
    lower->addWidget(SNAPSHOT, 20);
    tab_layout->addLayout(lower);
    tab_scroll = new QScrollArea(tabWidget);
    tab_scroll->setObjectName(QStringLiteral("tab_scroll"));
    tab_scroll->setFrameShape(QFrame::NoFrame);
    tab_scroll->setWidgetResizable(true);
    tab_scroll->setWidget(tab);
    tabWidget->addTab(tab_scroll, QString());

    // Tab 2: the observation loader, the database writer and the table.
    tab_2 = new QWidget();
    tab_2->setObjectName(QStringLiteral("tab_2"));
    auto* tab_2_layout = new QVBoxLayout(tab_2);
    tab_2_layout->setContentsMargins(5, 5, 5, 5);
    tab_2_layout->setSpacing(0);
    Timeseries = make<QPushButton>(tab_2, "Timeseries");
    tab_2_layout->addWidget(Timeseries);
    tab_2_layout->addItem(new QSpacerItem(20, 5, QSizePolicy::Minimum, QSizePolicy::Fixed));
    Sqlitedatabase = make<QPushButton>(tab_2, "Sqlitedatabase");
    tab_2_layout->addWidget(Sqlitedatabase);
    tab_2_layout->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed));
    tableWidget = new QTableWidget(tab_2);
    tableWidget->setObjectName(QStringLiteral("tableWidget"));
    tableWidget->setColumnCount(4);
    tableWidget->setRowCount(0);
    for (int column = 0; column < 4; ++column) tableWidget->setHorizontalHeaderItem(column, new QTableWidgetItem());
    tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    tab_2_layout->addWidget(tableWidget);
    tabWidget->addTab(tab_2, QString());

    window->setCentralWidget(centralwidget);

    menubar = new QMenuBar(window);
    menubar->setGeometry(QRect(0, 0, 1404, 21));
    menuFile = new QMenu(menubar);
    menuFile->setObjectName(QStringLiteral("menuFile"));
    QFont menu_font;
    menu_font.setPointSize(10);
    menuFile->setFont(menu_font);
    window->setMenuBar(menubar);
    statusbar = new QStatusBar(window);
    window->setStatusBar(statusbar);

    menubar->addAction(menuFile->menuAction());
    menuFile->addAction(actionOpen);
    menuFile->addAction(actionSave);
    menuFile->addAction(actionMakeCellShapefile);
    menuFile->addAction(actionExit);

    retranslateUi(window);
    tabWidget->setCurrentIndex(0);
}

void Ui_MainWindow::retranslateUi(QMainWindow* window)
{
    auto tr = [](const char* text) { return QCoreApplication::translate("MainWindow", text); };
    window->setWindowTitle(tr("HEC-RAS 2D and WASP Vantrel"));
    actionOpen->setText(tr("Open"));
    actionSave->setText(tr("Save"));
    actionExit->setText(tr("Exit"));
    actionMakeCellShapefile->setText(tr("Make Cell Shapefile from Plan..."));
    HECRASGRID->setText(tr("HEC-RAS 2D Grid (.shp)"));
    WASPGRID->setText(tr("WASP Grid (.shp)"));
    HECRASPLAN->setText(tr("HEC-RAS 2D Plan Output (.hdf)"));
    VANTRELOUTPUT->setText(tr("Select Output Folder"));
    HECRASUNIT->setText(tr("HEC-RAS 2D Output Unit"));
    UNITCOMBO->setItemText(0, tr("Standard"));
    UNITCOMBO->setItemText(1, tr("English"));
    minimum_depth_label->setText(tr("Minimum Depth for Dry Segments (meter/feet)"));
    MINVL->setText(tr("0.05"));
    minimum_volume_label->setText(tr("Minimum Volume for WASP Segments (cubic meter/cubic feet)"));
    MAXVL->setText(tr("0.0"));
    layer_count_label->setText(tr("WASP Layers (1= Surface Water , 2= Surface Water and Sediment)"));
    SEDIMENTCOMBO->setItemText(0, tr("1"));
    SEDIMENTCOMBO->setItemText(1, tr("2"));
    sediment_depth_label->setText(tr("Initial Depth for Sediment Layer (meter/feet)"));
    INITIALDEPTH->setText(tr("0.1"));
    minimum_csv_label->setText(tr(" Input Minimum Depth and Volume for Segments (Optional)?"));
    Specific_Volume_Depth->setText(tr("Load CSV"));
    FLOWCHECKBOX->setText(tr("Would You Like to  Filter HEC-RAS 2D Flow?"));
    cutoff_label->setText(tr("Cut of Frequency"));
    CUTOFF->setText(tr("0.8"));
    FILTERFLOW->setText(tr(" Filter"));
    sampling_rate_label->setText(tr("Sampling Rate "));
    SAMPLINGRATE->setText(tr("10"));
    PLOTFLOW->setText(tr("Plot Flow"));
    AdjustFlows->setText(tr("Adjust Flows (Recommmended)"));
    boundaries_label->setText(tr("Select Downstream Flow Boundary or Boundaries"));
    start_date_label->setText(tr("Hydrodynamic Simulation Start Date"));
    time_step_label->setText(tr("HEC-RAS 2D Output Timestep (Second)"));
    Aggregation_Label->setText(tr("Temporal Aggregation Multiplier (Optional)"));
    Aggregation_Multiplier->setText(tr("1"));
    hydrodynamic_name_label->setText(tr("WASP Hydrodynamic Input Name"));
    HYDROLINK->setText(tr("Hydrodynamic"));
    RUN->setText(tr("Run Vantrel"));
    Output_Folder->setText(tr("Output Folder"));
    EXIT->setText(tr("Exit"));
    tabWidget->setTabText(tabWidget->indexOf(tab_scroll), tr("Vantrel"));
    Timeseries->setText(tr("Load  Observation Timeseries (.csv)"));
    Sqlitedatabase->setText(tr("Generate a Sqlite Database"));
    const char* const headers[] = {"Station_ID", "Date_Time", "PCode", "Result"};
    for (int column = 0; column < 4; ++column) tableWidget->horizontalHeaderItem(column)->setText(tr(headers[column]));
    tabWidget->setTabText(tabWidget->indexOf(tab_2), tr("WASP Boundaries"));
    menuFile->setTitle(tr("File"));
}

}  // namespace vantrel
