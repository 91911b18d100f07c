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
    QWidget* centralwidget;
    QTabWidget* tabWidget;
    QWidget* tab;
    QPushButton* HECRASGRID;
    QTextEdit* HECGRIDTEXT;
    QPushButton* WASPGRID;
    QTextEdit* WASPGRIDTEXT;
    QPushButton* HECRASPLAN;
    QTextEdit* HECRAS2DPLAN;
    QPushButton* VANTRELOUTPUT;
    QTextEdit* VANTRELOUTPUTTEXT;
    QLabel* HECRASUNIT;
    QComboBox* UNITCOMBO;
    QLabel* HECRAS2D_6;
    QLineEdit* MINVL;
    QLabel* HECRAS2D_7;
    QLineEdit* MAXVL;
    QLabel* HECRAS2D_8;
    QComboBox* SEDIMENTCOMBO;
    QLabel* HECRAS2D_9;
    QLineEdit* INITIALDEPTH;
    QLabel* Depth_Volume_2;
    QPushButton* Specific_Volume_Depth;
    QCheckBox* FLOWCHECKBOX;
    QLabel* label_2;
    QLineEdit* CUTOFF;
    QPushButton* FILTERFLOW;
    QLabel* label;
    QLineEdit* SAMPLINGRATE;
    QPushButton* PLOTFLOW;
    QCheckBox* AdjustFlows;
    QLabel* HECRAS2D_5;
    QListWidget* BOUNDARIES;
    QLabel* HECRAS2D_11;
    QDateTimeEdit* dateTimeEdit;
    QLabel* HECRAS2D_10;
    QLineEdit* HECRASTIMESTEP;
    QLabel* Aggregation_Label;
    QLineEdit* Aggregation_Multiplier;
    QLabel* HECRAS2D_12;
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
    void setupUi(QMainWindow* MainWindow);
    // Sets every visible text through the translation facility ("MainWindow").
    void retranslateUi(QMainWindow* MainWindow);
};

}  // namespace vantrel
