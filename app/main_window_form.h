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
class QSplitter;
class QStatusBar;
class QTabWidget;
class QTableWidget;
class QTextEdit;
class QWidget;

namespace vantrel {

class Ui_MainWindow {
public:
    QAction* open_action;
    QAction* save_action;
    QAction* exit_action;
    QAction* make_cell_shapefile_action;
    QWidget* central_widget;
    QTabWidget* tabs;
    // The first tab's page: a splitter between the form, which scrolls
    // (`conversion_tab_scroll`) when the screen is too small for it, so no row
    // is squeezed below its size, and the action pane (the Run, Output Folder
    // and Exit buttons above the log pane), always in view.
    QWidget* conversion_page;
    QSplitter* conversion_splitter;
    QScrollArea* conversion_tab_scroll;
    QWidget* conversion_tab;
    QWidget* action_pane;
    QPushButton* cell_shapefile_button;
    QTextEdit* cell_shapefile_path_box;
    QPushButton* wasp_grid_button;
    QTextEdit* wasp_grid_path_box;
    QPushButton* plan_button;
    QTextEdit* plan_path_box;
    QComboBox* flow_area_combo;  // the plan's 2D flow areas; the one converted is current
    QPushButton* output_folder_button;
    QTextEdit* output_folder_path_box;
    QLabel* unit_label;
    QComboBox* unit_combo;
    QLabel* minimum_depth_label;
    QLineEdit* minimum_depth_field;
    QLabel* minimum_volume_label;
    QLineEdit* minimum_volume_field;
    QLabel* layer_count_label;
    QComboBox* layer_count_combo;
    QLabel* sediment_depth_label;
    QLineEdit* sediment_depth_field;
    QLabel* minimum_csv_label;
    QPushButton* minimum_csv_button;
    QCheckBox* filter_checkbox;
    QLabel* cutoff_label;
    QLineEdit* cutoff_field;
    QPushButton* filter_button;
    QLabel* sampling_rate_label;
    QLineEdit* sampling_rate_field;
    QPushButton* plot_flow_button;
    QCheckBox* adjust_flows_checkbox;
    QLabel* boundaries_label;
    QListWidget* boundary_list;
    QLabel* start_date_label;
    QDateTimeEdit* start_date_field;
    QLabel* time_step_label;
    QLineEdit* time_step_field;
    QLabel* window_from_label;
    QLineEdit* window_from_field;
    QLabel* window_to_label;
    QLineEdit* window_to_field;
    QLabel* aggregation_label;
    QLineEdit* aggregation_multiplier_field;
    QLabel* hydrodynamic_name_label;
    QLineEdit* hydrodynamic_name_field;
    QPushButton* run_button;
    QPushButton* open_output_folder_button;
    QPushButton* exit_button;
    QTextEdit* log_pane;
    QWidget* observations_tab;
    QPushButton* load_observations_button;
    QPushButton* generate_database_button;
    QTableWidget* observation_table_view;
    QMenuBar* menu_bar;
    QMenu* file_menu;
    QStatusBar* status_bar;

    // Creates all widgets, layouts and menus, sets the texts, then makes the
    // first tab current.
    void setupUi(QMainWindow* window);
    // Sets every visible text through the translation facility ("MainWindow").
    void retranslateUi(QMainWindow* window);
};

}  // namespace vantrel
