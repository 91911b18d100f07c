#pragma once
// What the manual's screenshot programs share: the arguments WORK_DIR
// IMAGES_DIR, the sample project written into WORK_DIR and opened in the
// window as File > Open does, waiting for the window, saving a picture.
#include <QDir>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <functional>

namespace vantrel {

class MainWindow;

// Until neither the window nor its Results tab is busy (at most two minutes),
// then a moment to repaint; false on the time limit.
bool wait_until_idle(const MainWindow& window);
// images/name, or false with a message.
bool save_screenshot(const QPixmap& picture, const QDir& images, const QString& name);
// Marks the sample's outlet and runs it as the Run button does.
bool run_sample(MainWindow& window);

// The program's main: shoot takes the pictures from the window with the
// sample open (sized `size` unless empty) and returns the exit status.
int screenshot_main(int argc, char* argv[], const char* program, QSize size,
                    const std::function<int(MainWindow&, const QDir& images)>& shoot);

}  // namespace vantrel
