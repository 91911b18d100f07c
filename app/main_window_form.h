#pragma once
// The main window's form: every widget of both tabs, their texts, fonts,
// frames, initial states and the layout. It connects nothing, so building it
// runs no handler.
#include <QtCore/QtGlobal>

class QAction;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMainWindow;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QWidget;

namespace vantrel {

class Ui_MainWindow {
public:
    QAction* actionOpen;
    QAction* actionSave;
    QAction* actionExit;
    QAction* actionMakeCellShapefile;
    QWidget* centralwidget;
    QTabWidget* tabWidget;
    // The first tab's page: it scrolls `tab` when the screen is too small
    // for the form, so no row is squeezed below its size.
    QScrollArea* tab_scroll;
    QWidget* tab;
    QPushButton* HECRASGRID;
    QTextEdit* HECGRIDTEXT;
    QPushButton* WASPGRID;
    QTextEdit* WASPGRIDTEXT;
    QPushButton* HECRASPLAN;
    QTextEdit* HECRAS2DPLAN;
    QComboBox* flow_area_combo;  // the plan's 2D flow areas; the one converted is current
    QPushButton* VANTRELOUTPUT;
    QTextEdit* VANTRELOUTPUTTEXT;
    QLabel* HECRASUNIT;
    QComboBox* UNITCOMBO;
    QLabel* minimum_depth_label;
    QLineEdit* MINVL;
    QLabel* minimum_volume_label;
    QLineEdit* MAXVL;
    QLabel* layer_count_label;
    QComboBox* SEDIMENTCOMBO;
    QLabel* sediment_depth_label;
    QLineEdit* INITIALDEPTH;
    QLabel* minimum_csv_label;
    QPushButton* Specific_Volume_Depth;
    QCheckBox* FLOWCHECKBOX;
    QLabel* cutoff_label;
    QLineEdit* CUTOFF;
    QPushButton* FILTERFLOW;
    QLabel* sampling_rate_label;
    QLineEdit* SAMPLINGRATE;
    QPushButton* PLOTFLOW;
    QCheckBox* AdjustFlows;
    QLabel* boundaries_label;
    QListWidget* BOUNDARIES;
    QLabel* start_date_label;
    QDateTimeEdit* dateTimeEdit;
    QLabel* time_step_label;
    QLineEdit* HECRASTIMESTEP;
    QLabel* Aggregation_Label;
    QLineEdit* Aggregation_Multiplier;
    QLabel* hydrodynamic_name_label;
    QLineEdit* HYDROLINK;
    QPushButton* RUN;
    QPushButton* Output_Folder;
    QPushButton* EXIT;
    QTextEdit* SNAPSHOT;
    QWidget* tab_2;
    QPushButton* Timeseries;
    QPushButton* Sqlitedatabase;
    QTableWidget* tableWidget;
    QMenuBar* menubar;
    QMenu* menuFile;
    QStatusBar* statusbar;

    // Creates all widgets, layouts and menus, sets the texts, then makes the
    // first tab current.
    void setupUi(QMainWindow* window);
    // Sets every visible text through the translation facility ("MainWindow").
    void retranslateUi(QMainWindow* window);
};

}  // namespace vantrel
