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

    // What the progress bar's accessible value says (its look stays a bare bar), and the
    // value-change event that tells screen readers.
    static void setProgressWords(QProgressBar *progressBar, const QString &words);
    static QString progressWords(const QProgressBar *progressBar);
};

// The window's style sheet; its named button rules style the message boxes too.
extern const char installerWindowStyleSheet[];
