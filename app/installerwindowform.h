// The widgets of the installer window, built in code with the object names that the style
// sheets and connect-by-name rely on.
#pragma once

class QLabel;
class QMainWindow;
class QProgressBar;
class QString;
class QPushButton;
class QWidget;

class InstallerWindowForm
{
public:
    QWidget *centralwidget = nullptr;
    QPushButton *buttonCancel = nullptr;
    QLabel *logo = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *labelStatus = nullptr;

    void setupForm(QMainWindow *window);
    void retranslateForm(QMainWindow *window);

    // How much is done in words, as screen readers hear the progress bar (its description and
    // its value text; the look stays a bare bar); a change is told to them, a repeat is not.
    static void setProgressWords(QProgressBar *progressBar, const QString &words);
    static QString progressWords(const QProgressBar *progressBar);
};

// The window's style sheet; its named button rules style the message boxes too.
extern const char installerWindowStyleSheet[];
